/*
 * Gives each mail test a running Email tab over a throwaway copy of the database, and puts the
 * process back afterwards. SetUp points the engine alias and the program folder at the temporary
 * directory, opens the tables there, then builds settings, data module and window, in that order
 * because each needs the ones before it. The environment, AppDir() and SettingsMemo are shared by
 * the whole process, so TearDown resets them. The helpers drive the tab, or read the results from
 * outside it.
 */
#include "tests/mail/MailTabFixture.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QFile>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <ctime>

#include "mail/MailStore.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/EngineConfig.h"
#include "tests/support/TestSupport.h"

namespace kw::mail::test {

void MailTabFixture::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  ASSERT_TRUE(kw::test::HaveProgram(QStringLiteral("sqlite3"))) << "the sqlite3 program is missing";
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Data")));
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Mail")));
  const QString db = dir_.filePath(QStringLiteral("Data/kwoffice.db"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KW_APPDIR "Data/kwoffice.db"), db));
  // QFile::copy carries the source's permissions over, so a read-only original would give a copy
  // the tests cannot write to.
  QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
  savedTimeZone_ = qgetenv("TZ");
  SetTimeZone("UTC0");
  savedConfig_ = qgetenv("KW_DBENGINE_CONFIG");
  // Set before the alias below, so that the alias goes to the test's own engine.cfg; the tables
  // then find their folder through it when they open.
  qputenv("KW_DBENGINE_CONFIG", dir_.filePath(QStringLiteral("engine.cfg")).toUtf8());
  db::TEngineConfig().SetAlias(QStringLiteral("Zazizo"), dir_.filePath(QStringLiteral("Data")));
  savedAppDir_ = AppDir();
  AppDir() = dir_.path() + QLatin1Char('/');

  const struct {
    db::TTable* table;
    const char* name;
    const char* index;
  } tables[] = {{&email_, "email", "mltime.idx"}, {&folders_, "mailcats", ""}, {&accounts_, "mailaccts", ""},
                {&refdocs_, "refdocs", ""}};
  for (const auto& t : tables) {
    t.table->SetDatabaseName(QStringLiteral("Zazizo"));
    t.table->SetTableName(QString::fromLatin1(t.name));
    t.table->SetIndexName(QString::fromLatin1(t.index));
    t.table->Open();
  }
  // Narrows refdocs_ to the settings record before settings_ is built on its data source.
  refdocs_.SetFilter(QStringLiteral("RecordName = 'SetupRecord'"));
  refdocs_.SetFiltered(true);
  accountSrc_.SetAutoEdit(false);
  settings_ = std::make_unique<TSettingsLines>(&refdocSrc_);
  SettingsMemo = settings_.get();
  data_ = std::make_unique<TDataModMail>(TMailTables{email_, folders_, accounts_, accountSrc_});
  window_ = std::make_unique<QWidget>();
  auto* pages = new TExtPageControl(window_.get());
  (new QVBoxLayout(window_.get()))->addWidget(pages);
  TTabSheet* sheet = pages->AddPage(QStringLiteral("Email"));
  replyEditor_ = std::make_unique<words::TkwRichEdit>();
  tab_ = new TEmailTab(sheet,
                       {[this] { return data_.get(); }, [this] { return &emailSrc_; },
                        [this] { return replyEditor_.get(); }, [this] { ++droppedDocuments_; },
                        [this](const QString& address) { addedContacts_.append(address); }},
                       window_.get());
  tab_->SpamPauseMs = 0;
  window_->resize(900, 600);
  window_->show();
  tab_->FormShow();
}

void MailTabFixture::TearDown() {
  // The window goes first: the tab's callbacks reach into data_ and replyEditor_.
  window_.reset();
  replyEditor_.reset();
  data_.reset();
  SettingsMemo = nullptr;
  settings_.reset();
  AppDir() = savedAppDir_;
  // An empty saved value means TZ was unset or empty; both end up unset.
  if (savedTimeZone_.isEmpty()) qunsetenv("TZ");
  else qputenv("TZ", savedTimeZone_);
  ::tzset();
  if (savedConfig_.isEmpty()) qunsetenv("KW_DBENGINE_CONFIG");
  else qputenv("KW_DBENGINE_CONFIG", savedConfig_);
  EXPECT_TRUE(dialogs_.Unexpected().isEmpty()) << dialogs_.Unexpected().join(QLatin1Char('\n')).toStdString();
}

// A separate process reads the file, so it sees only what is committed. Trimming drops the closing
// line break, but also blanks at either end of the result.
QString MailTabFixture::Sql(const QString& sql) const {
  const auto result = kw::test::RunProgram(QStringLiteral("sqlite3"),
                                           {QStringLiteral("-batch"), dir_.filePath(QStringLiteral("Data/kwoffice.db")), sql});
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  return QString::fromUtf8(result.out).trimmed();
}

int MailTabFixture::AddMessage(const QString& folder, const QString& sender, const QString& subject, const QByteArray& text) {
  // Counts across all tests in the process, so the time depends on what ran earlier: the first
  // message gets 08:01, the 60th 08:00 and the 61st 08:01 again.
  static int minute = 0;
  ++minute;
  TMailRow row{folder, QString(), sender, QDate(2024, 5, 1), QTime(8, minute % 60), subject};
  const int number = StoreMessage(email_, *settings_, row, text);
  email_.Refresh();
  return number;
}

void MailTabFixture::SelectFolder(const QString& name) {
  // Without MatchRecursive only top-level nodes are searched.
  const QList<QTreeWidgetItem*> found = tab_->MlTreeView->findItems(name, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << name.toStdString();
  // Setting the current item again emits no change signal, so the handler is called directly.
  if (tab_->MlTreeView->currentItem() == found[0]) tab_->MlTreeViewChange();
  else tab_->MlTreeView->setCurrentItem(found[0]);
  WaitForMessageRead();
}

void MailTabFixture::WaitForMessageRead() {
  while (tab_->MessageReading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void MailTabFixture::AnswerTyped(const QString& text) {
  // Call this before the step that opens the dialog; the text is captured by value because the
  // handler runs later.
  dialogs_.OnModal([text](QDialog& dialog) {
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("Edit")), text);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
    return dialog.result();
  });
}

QStringList MailTabFixture::MailFiles() const { return QDir(dir_.filePath(QStringLiteral("Mail"))).entryList(QDir::Files, QDir::Name); }

// The C library may keep the old zone until tzset() is called. The saved zone stays untouched, so
// a test may switch several times.
void MailTabFixture::SetTimeZone(const char* tz) {
  qputenv("TZ", tz);
  ::tzset();
}

void MailTabFixture::SetSetting(int line, const QString& text) {
  settings_->Update([&](TSettingsLines& lines) { lines.SetLine(line, text); });
}

}  // namespace kw::mail::test
