// The mail list on a folder of 20,000 rows, side by side with a plain QTableView over a
// QSqlQueryModel reading the same SQLite file: time to the first painted screen, and time per page
// scrolled from the top to the bottom (each page painted before the next).
// Run it on a display or with QT_QPA_PLATFORM=offscreen.

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

#include "controls/adblist.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Table.h"

namespace {

constexpr int kRows = 20000;
constexpr int kWidth = 640, kHeight = 700;

void MakeFolder(const QString& file) {
  QFile schema(QStringLiteral(KW_SOURCE_DIR "/data/schema.sql"));
  if (!schema.open(QIODevice::ReadOnly)) std::exit(1);
  sqlite3* db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  const QByteArray sql = schema.readAll() + QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
      "INSERT INTO email (RecordNum, MailCategory, SenderName, SenderAddress, MailDate, MailTime, Subject) "
      "SELECT i, 'InBox', 'Sender', 'user' || (i % 997) || '@mail.test', date('2000-01-01', '+' || (i % 3000) || ' days'), "
      "time(i * 37 % 86400, 'unixepoch'), 'Subject ' || i FROM n;").arg(kRows).toUtf8();
  char* error = nullptr;
  if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", error);
    std::exit(1);
  }
  sqlite3_close(db);
}

// Shows the window and waits for its first paint; returns milliseconds since `timer` started.
double FirstPaint(QWidget& window, QWidget* viewport, QElapsedTimer& timer) {
  struct Watch : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted = true;
      return false;
    }
  } watch;
  viewport->installEventFilter(&watch);
  window.resize(kWidth, kHeight);
  window.show();
  while (!watch.painted) QApplication::processEvents();
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  viewport->removeEventFilter(&watch);
  return ms;
}

struct Result {
  double open = 0;  // of the first paint: reading the folder
  double firstPaint = 0;
  double perPage = 0;
  int pages = 0;
};

// Pages down with the scroll bar until it stops, painting each page.
template <class AtEnd>
void ScrollToBottom(QScrollBar* bar, QWidget* viewport, Result& result, AtEnd atEnd) {
  QElapsedTimer timer;
  timer.start();
  while (!atEnd()) {
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    viewport->repaint();
    ++result.pages;
  }
  result.perPage = static_cast<double>(timer.nsecsElapsed()) / 1e6 / std::max(1, result.pages);
}

Result MailList() {
  Result result;
  QElapsedTimer timer;
  timer.start();
  kw::db::TTable email;
  email.SetDatabaseName(QStringLiteral("Zazizo"));
  email.SetTableName(QStringLiteral("email"));
  email.SetIndexName(QStringLiteral("mltime.idx"));
  email.SetFilter(QStringLiteral("MailCategory = 'InBox'"));
  email.SetFiltered(true);
  email.Open();
  result.open = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  kw::db::TDataSource source(&email);
  kw::controls::TDBListView list;
  list.SetViewStyle(kw::controls::vsReport);
  list.SetReadOnly(true);
  list.SetRowSelect(true);
  const char* fields[] = {"SenderAddress", "Subject", "MailDate", "MailTime"};
  const int widths[] = {150, 180, 60, 60};
  for (int i = 0; i < 4; ++i) {
    kw::controls::TDBListColumn& column = list.DBColumns().Add();
    column.SetDataField(QString::fromLatin1(fields[i]));
    column.SetWidth(widths[i]);
  }
  list.SetDataSource(&source);
  result.firstPaint = FirstPaint(list, list.View()->viewport(), timer);
  ScrollToBottom(list.RecordScrollBar(), list.View()->viewport(), result,
                 [&] { return email.RecNo() >= email.RecordCount(); });
  list.SetDataSource(nullptr);
  return result;
}

Result PlainTable(const QString& file) {
  Result result;
  QElapsedTimer timer;
  timer.start();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(file);
    db.open();
    QSqlQueryModel model;
    model.setQuery(QStringLiteral("SELECT SenderAddress, Subject, MailDate, MailTime FROM email WHERE MailCategory = 'InBox' "
                                  "ORDER BY MailDate DESC, MailTime DESC"),
                   db);
    result.open = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    QTableView table;
    table.setModel(&model);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    result.firstPaint = FirstPaint(table, table.viewport(), timer);
    QScrollBar* bar = table.verticalScrollBar();
    ScrollToBottom(bar, table.viewport(), result, [&] {
      return bar->value() >= bar->maximum() && !model.canFetchMore();
    });
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench"));
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("kwoffice.db"));
  MakeFolder(file);
  qputenv("KW_DBENGINE_CONFIG", dir.filePath(QStringLiteral("engine.cfg")).toUtf8());
  kw::db::TEngineConfig().SetAlias(QStringLiteral("Zazizo"), dir.path());

  const Result plain = PlainTable(file);
  const Result ours = MailList();
  std::printf("folder of %d rows, window %d x %d\n", kRows, kWidth, kHeight);
  std::printf("%-38s %14s %14s\n", "", "TDBListView", "QSqlQueryModel");
  std::printf("%-38s %11.1f ms %11.1f ms\n", "open to the first painted screen", ours.firstPaint, plain.firstPaint);
  std::printf("%-38s %11.1f ms %11.1f ms\n", "  of which opening the folder", ours.open, plain.open);
  std::printf("%-38s %14d %14d\n", "pages scrolled to the bottom", ours.pages, plain.pages);
  std::printf("%-38s %11.3f ms %11.3f ms\n", "per page scrolled (painted)", ours.perPage, plain.perPage);
  return 0;
}
