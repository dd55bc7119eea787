// The mail list on folders of 5,000, 20,000 and 80,000 rows, side by side with a plain QTableView
// over a QSqlQueryModel reading the same SQLite file: time to the first painted screen, and time per
// page scrolled from the top to the bottom (each page painted before the next). Each side runs in a
// process of its own (this program started again with --side), the same rows high in the same
// window, in alternating rounds; medians and minima are printed.
// usage: bench_listview [rounds, default 5] [rows ...]
// Run it on a display or with QT_QPA_PLATFORM=offscreen.

#include <sqlite3.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench/BenchStats.h"
#include "controls/adblist.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Table.h"

namespace {

// Both sides get this window size, as the time per page means little unless the pages are alike.
constexpr int kWidth = 640, kHeight = 700;

void MakeFolder(const QString& file, int rows) {
  QFile schema(QStringLiteral(KW_SOURCE_DIR "/data/schema.sql"));
  if (!schema.open(QIODevice::ReadOnly)) std::exit(1);
  sqlite3* db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  // `arg` applies to the literal alone, before the two are joined, so a percent sign in the schema
  // is left as it is.
  const QByteArray sql = schema.readAll() + QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
      "INSERT INTO email (RecordNum, MailCategory, SenderName, SenderAddress, MailDate, MailTime, Subject) "
      "SELECT i, 'InBox', 'Sender', 'user' || (i % 997) || '@mail.test', date('2000-01-01', '+' || (i % 3000) || ' days'), "
      "time(i * 37 % 86400, 'unixepoch'), 'Subject ' || i FROM n;").arg(rows).toUtf8();
  char* error = nullptr;
  // Runs the schema and the insert as one string of statements and stops at the first that fails,
  // which ends the program before anything is measured.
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
      // False lets the event go on to the viewport, so the paint that is noticed here is also
      // carried out.
      return false;
    }
  } watch;
  // Installed before the window is shown, so that the first paint cannot be missed.
  viewport->installEventFilter(&watch);
  window.resize(kWidth, kHeight);
  window.show();
  while (!watch.painted) QApplication::processEvents();
  // The caller started the timer before it opened the folder, so this figure includes the opening
  // time.
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  viewport->removeEventFilter(&watch);
  return ms;
}

// Figures of one run, times in milliseconds. RunSide prints them in this order and RunChild reads
// them back in the same order, so a new field needs a change in both.
struct Result {
  double open = 0;  // of the first paint: reading the folder
  double firstPaint = 0;
  double perPage = 0;
  double rowsPerPage = 0;
  double megabytes = 0;  // peak resident size of the process
};

// Pages down with the scroll bar until it stops, painting each page; returns the pages.
template <class AtEnd>
int ScrollToBottom(QScrollBar* bar, QWidget* viewport, Result& result, AtEnd atEnd) {
  QElapsedTimer timer;
  timer.start();
  int pages = 0;
  // The end is tested before each step. A list that fits on one screen scrolls no page at all, and
  // the `max` below then keeps this division and the callers' from dividing by zero.
  while (!atEnd()) {
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // `repaint` paints at once. With `update`, Qt could merge several pages into one paint and the
    // time per page would come out too low.
    viewport->repaint();
    ++pages;
  }
  result.perPage = static_cast<double>(timer.nsecsElapsed()) / 1e6 / std::max(1, pages);
  return std::max(1, pages);
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in kilobytes, so this makes megabytes. It is the peak over the life of
  // the process, which is why each side needs a process of its own.
  return usage.ru_maxrss / 1024.0;
}

// Our side: a filtered table, a data source on it and the list view on that, with the columns and
// widths PlainTable uses. The clock starts before the table is set up and runs on to the first
// paint.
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
  // The end is judged by the table's current record, not by the scroll bar: paging goes on until
  // the last record is reached.
  const int pages = ScrollToBottom(list.RecordScrollBar(), list.View()->viewport(), result,
                                   [&] { return email.RecNo() >= email.RecordCount(); });
  // An average over the whole way down: 20,000 records in 800 pages are 25 rows a page.
  result.rowsPerPage = static_cast<double>(email.RecordCount()) / pages;
  list.SetDataSource(nullptr);
  return result;
}

// The side to compare with. It reads the same four fields of the same rows, in an inner block so
// that the table, the model and the connection are gone before the connection is removed by name;
// Qt warns that a connection is still in use otherwise.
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
    // Rows as high as the mail list's, and no row numbers: the same rows on a page.
    table.verticalHeader()->hide();
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->setDefaultSectionSize(table.fontMetrics().height() + 4);
    const int widths[] = {150, 180, 60, 60};
    for (int i = 0; i < 4; ++i) table.setColumnWidth(i, widths[i]);
    result.firstPaint = FirstPaint(table, table.viewport(), timer);
    QScrollBar* bar = table.verticalScrollBar();
    // The query model fetches its rows in parts, and the bar's maximum grows with them. The bottom
    // is real only when the bar is at its end and nothing is left to fetch; rowCount, used next,
    // then covers the whole folder.
    const int pages =
        ScrollToBottom(bar, table.viewport(), result, [&] { return bar->value() >= bar->maximum() && !model.canFetchMore(); });
    result.rowsPerPage = static_cast<double>(model.rowCount()) / pages;
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench"));
  return result;
}

// The child process: argv[2] names the side and argv[3] the database file. Only the plain side
// uses the file; ours finds the folder through the alias, with the environment inherited from
// main.
int RunSide(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString side = QString::fromLocal8Bit(argv[2]);
  const Result result = side == QLatin1String("ours") ? MailList() : PlainTable(QString::fromLocal8Bit(argv[3]));
  std::printf("%f %f %f %f %f\n", result.open, result.firstPaint, result.perPage, result.rowsPerPage, PeakMegabytes());
  return 0;
}

Result RunChild(const QString& side, const QString& file) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--side"), side, file});
  // Waits without a time limit, since large folders may take long. A child that fails ends the
  // whole run, so no median is taken from incomplete rounds.
  if (!child.waitForFinished(-1) || child.exitCode() != 0) qFatal("the %s side failed", qPrintable(side));
  Result result;
  if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lf %lf %lf", &result.open, &result.firstPaint,
                  &result.perPage, &result.rowsPerPage, &result.megabytes) != 5)
    qFatal("the %s side printed no figures", qPrintable(side));
  return result;
}

using Series = std::vector<Result>;

// `member` picks the field to print, so one function serves every row of the report. The ratio is
// our median over the plain one: 12 ms against 16 ms prints 0.75, and below 1 means ours needs
// less.
void PrintRow(const char* name, const Series& ours, const Series& plain, double Result::*member, const char* unit) {
  kw::bench::TSeries o, p;
  for (const Result& run : ours) o.Add(run.*member);
  for (const Result& run : plain) p.Add(run.*member);
  const double om = o.Median(), on = o.Min(), pm = p.Median(), pn = p.Min();
  std::printf("  %-34s %9.2f %9.2f %-3s %9.2f %9.2f %-3s ratio %.2f\n", name, om, on, unit, pm, pn, unit, om / pm);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the application object below: RunSide makes a QApplication for its widgets,
  // and a process may have only one application object.
  if (argc >= 4 && QByteArray(argv[1]) == "--side") return RunSide(argc, argv);
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {5000, 20000, 80000};
  std::printf("window %d x %d, each side in a process of its own, %d alternating rounds: median and minimum\n", kWidth,
              kHeight, rounds);
  std::printf("  %-34s %9s %9s     %9s %9s\n", "", "ours med", "min", "peer med", "min");
  for (const int rows : sizes) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kwoffice.db"));
    MakeFolder(file, rows);
    // Set before the children start, because they inherit the environment. The alias names the
    // directory only, while the plain side is given the full path of the file in it.
    qputenv("KW_DBENGINE_CONFIG", dir.filePath(QStringLiteral("engine.cfg")).toUtf8());
    kw::db::TEngineConfig().SetAlias(QStringLiteral("Zazizo"), dir.path());
    Series ours, plain;
    for (int round = 0; round < rounds; ++round) {
      // Taking turns at going first keeps a file cache warmed by one side, or a slow drift of the
      // machine, from favouring the same side each time.
      if (round % 2 == 0) {
        ours.push_back(RunChild(QStringLiteral("ours"), file));
        plain.push_back(RunChild(QStringLiteral("plain"), file));
      } else {
        plain.push_back(RunChild(QStringLiteral("plain"), file));
        ours.push_back(RunChild(QStringLiteral("ours"), file));
      }
    }
    std::printf("folder of %d rows: TDBListView over TTable | QTableView over QSqlQueryModel\n", rows);
    PrintRow("open to the first painted screen", ours, plain, &Result::firstPaint, "ms");
    PrintRow("  of which opening the folder", ours, plain, &Result::open, "ms");
    PrintRow("per page scrolled (painted)", ours, plain, &Result::perPage, "ms");
    PrintRow("rows a page", ours, plain, &Result::rowsPerPage, "");
    PrintRow("peak memory of the process", ours, plain, &Result::megabytes, "MB");
  }
  return 0;
}
