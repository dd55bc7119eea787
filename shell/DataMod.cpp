/*
 * Builds the suite's shared data layer: two timers, the Words, Mail, Fax and Tray parts, and nine
 * tables with two search queries on one database alias. The constructor makes Words and Mail while
 * the tables are still closed, runs OpenTables, then makes Fax and Tray. OpenTables walks kTables
 * in order, then adds the links, filters and handlers that need the tables. Callbacks that need
 * the main or settings window look it up when they run, since it may not exist yet.
 */
#include "shell/DataMod.h"

#include "fax/ui/DataModFax.h"
#include "mail/DataModMail.h"
#include "mail/ui/DialUp.h"
#include "mail/ui/PgpActions.h"
#include "pim/CalendarTab.h"
#include "pim/ReferenceTab.h"
#include "shell/DataModTray.h"
#include "shell/Globals.h"
#include "shell/MnForm.h"
#include "shell/SetupForm.h"
#include "words/DataModWords.h"
#include "words/WordsTab.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

TDataMod::TDataMod(QObject* owner) : QObject(owner) {
  // Timed work never starts inside a long action (a fetch, a replace, a PGP run): a turn that
  // falls due meanwhile runs once after it.
  TimerBackup = new kw::core::TTimer(this);
  TimerBackup->SetWaitsForLongActions(true);
  TimerBackup->SetInterval(0);
  TimerBackup->OnTimer = [this] { TimerBackupTimer(); };
  TimerCkMail = new kw::core::TTimer(this);
  TimerCkMail->SetWaitsForLongActions(true);
  TimerCkMail->SetInterval(0);
  // The editor is looked up at each call, so Words can exist before the main window and gets null
  // until there is one.
  Words = std::make_unique<TDataModWords>([] { return MnForm ? MnForm->Words->RichEdit : nullptr; });
  Words->InsertPgpPublicKey = [](kw::words::TkwRichEdit& editor) { kw::mail::InsertOwnPublicKey(editor); };
  Mail = std::make_unique<TDataModMail>(TMailTables{EmailTbl, ECatTbl, MlAcctTbl, MlAcctSrc, &CbContSrc});
  // Set only once Mail exists, because the handler dereferences it.
  TimerCkMail->OnTimer = [this] { TimerCkMailTimer(*Mail, *TimerCkMail); };
  Mail->OnCaption = [](const QString& caption) {
    if (MnForm) MnForm->setWindowTitle(caption);
  };
  OpenTables();
  Fax = std::make_unique<kw::fax::TDataModFax>(CbContTbl, CbContSrc);
  // Read afresh at each call, so a changed setting counts at once. A combo box with nothing
  // selected has index -1: the port then becomes 0, and the tone flag stays true, as index 1 alone
  // makes it false.
  Fax->Settings = [] {
    if (!SetupForm) return kw::fax::TFaxSettings{};
    return kw::fax::TFaxSettings{std::max(0, SetupForm->SetupComboBoxComPort->currentIndex()),
                                 SetupForm->SetupComboBoxTone->currentIndex() != 1, SetupForm->EditFaxSender->text(),
                                 SetupForm->EditFaxNumber->text(), SetupForm->EditFaxCoverPage->text()};
  };
  Fax->MainWindow = []() -> QWidget* { return MnForm; };
  // The timers are not enabled in this constructor; this callback, run by a click on the tray
  // icon, does it.
  Tray = std::make_unique<TDataModTray>([this] {
    TimerBackup->SetEnabled(true);
    TimerCkMail->SetEnabled(true);
  });
}

// Defined here because the header only declares the classes the unique_ptrs hold. Members go in
// reverse order, so the four parts are destroyed before the data sources and tables.
TDataMod::~TDataMod() = default;

// DataMod is looked up when the handler runs, not when it is made: the tray menu asks for these
// handlers while TDataMod is still being constructed.
std::function<void()> FaxHandler(void (kw::fax::TDataModFax::*handler)()) {
  return [handler] {
    if (DataMod && DataMod->Fax) (DataMod->Fax.get()->*handler)();
  };
}

namespace {

// The tables in the order they open, each with the index it opens in.
const struct {
  // A pointer to member, so this static list can serve whichever TDataMod opens its tables.
  kw::db::TTable TDataMod::*table;
  const char* name;
  const char* index;
} kTables[] = {{&TDataMod::EmailTbl, "email", "mltime.idx"}, {&TDataMod::CbContTbl, "contacts", "lastname.idx"},
               {&TDataMod::CbNotesTbl, "cbnotes", ""},        {&TDataMod::ClApptsTbl, "calappts", "datetimeidx"},
               {&TDataMod::ClTasksTbl, "caltasks", ""},       {&TDataMod::WebMarksTbl, "webmarks", "wmcategory"},
               {&TDataMod::ECatTbl, "mailcats", ""},          {&TDataMod::RefDocTbl, "refdocs", ""},
               {&TDataMod::MlAcctTbl, "mailaccts", ""}};

}  // namespace

QStringList TDataMod::TableNames() {
  QStringList names;
  for (const auto& t : kTables) names << QString::fromLatin1(t.name);
  return names;
}

void TDataMod::OpenTables() {
  const QString alias = QString::fromLatin1(kDatabaseAlias);
  for (const auto& t : kTables) {
    kw::db::TTable& table = this->*t.table;
    table.SetDatabaseName(alias);
    table.SetTableName(QString::fromLatin1(t.name));
    // Opened in its index's order, on that order's first row: ordered after opening, the table
    // would count where its first record by number stands, a walk through most of the mail.
    table.SetIndexName(QString::fromLatin1(t.index));
    table.Open();
  }
  // The notes follow the current contact.
  CbNotesTbl.SetIndexFieldNames(QStringLiteral("RecordNumber"));
  // Both sides are joined on RecordNumber: with contact 12 current, the notes numbered 12 show.
  CbNotesTbl.SetMasterSource(&CbContSrc);
  CbNotesTbl.SetMasterFields(QStringLiteral("RecordNumber"));
  ClApptsTbl.SetOnFilterRecord([this](kw::db::TDataSet& dataSet, bool& accept) { ClApptsTblFilterRecord(dataSet, accept); });
  ClApptsTbl.SetFiltered(true);
  MlAcctSrc.SetAutoEdit(false);
  // A deletion changes the account count just as a post does, so both share the handler.
  MlAcctTbl.AfterPost = [this](kw::db::TDataSet&) { MlAcctTblAfterPost(); };
  MlAcctTbl.AfterDelete = [this](kw::db::TDataSet&) { MlAcctTblAfterPost(); };
  FilterToSetupRecord();

  ClQuery.SetDatabaseName(alias);
  // The column is put in upper case, so the pattern must be too: %DENTIST% finds "Dentist at 9".
  // The backslash lets a search take % or _ literally. The starting pattern % matches any text
  // that is not NULL.
  ClQuery.SetSQL({QStringLiteral("SELECT * FROM calappts"), QStringLiteral("WHERE UPPER(Appt) LIKE :searchstring ESCAPE '\\';")});
  ClQuery.ParamByName(QStringLiteral("searchstring")).SetValue(QStringLiteral("%"));
  ClQuery.Open();
  WmQuery.SetDatabaseName(alias);
  WmQuery.SetSQL({QStringLiteral("SELECT * FROM webmarks"), QStringLiteral("WHERE ("),
                  QStringLiteral("  UPPER(Name) LIKE :searchstring ESCAPE '\\' OR"), QStringLiteral("  UPPER(URL) LIKE :searchstring ESCAPE '\\' OR"),
                  QStringLiteral("  UPPER(Category) LIKE :searchstring ESCAPE '\\' OR"),
                  QStringLiteral("  UPPER(Notes) LIKE :searchstring ESCAPE '\\');")});
  // The name occurs four times and each occurrence is a parameter of its own. A search must set
  // all four: one left at % would let rows through whatever the others say.
  for (int i = 0; i < 4; ++i) WmQuery.Params(i).SetValue(QStringLiteral("%"));
  WmQuery.Open();
}

void TDataMod::FilterToSetupRecord() { TRefDocFilter::SetupRecordOnly(RefDocTbl); }

void TDataMod::ClApptsTblFilterRecord(kw::db::TDataSet& dataSet, bool& accept) const {
  // Without a main window, accept keeps the value the caller gave it.
  if (!MnForm) return;
  // Until the Calendar tab is built it would show today.
  const QDate shown = MnForm->Calendar ? MnForm->Calendar->CalendarDate() : QDate::currentDate();
  // The shown day itself is included: with 10 May shown, 9 May is dropped and 10 May stays.
  accept = dataSet.FieldByName(QStringLiteral("CalDate")).AsDate() >= shown;
}

void TDataMod::TimerBackupTimer() {
  if (MnForm) MnForm->Words->SaveBackups();
}

void TDataMod::MlAcctTblAfterPost() {
  // Until its pages are built the settings window shows nothing to update.
  if (SetupForm && SetupForm->LblNumEmlAccts) SetupForm->LblNumEmlAccts->setText(QString::number(MlAcctTbl.RecordCount()));
}
