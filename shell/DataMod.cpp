#include "shell/DataMod.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "shell/Globals.h"

TDataMod::TDataMod(QObject* owner) : QObject(owner) {
  TimerBackup = new kw::core::TTimer(this);
  TimerBackup->SetInterval(0);
  TimerBackup->OnTimer = [this] { TimerBackupTimer(); };
  TimerCkMail = new kw::core::TTimer(this);
  TimerCkMail->SetInterval(0);
  BuildWpMenu();
  OpenTables();
}

TDataMod::~TDataMod() { delete WpMenu; }

void TDataMod::OpenTables() {
  const QString alias = QString::fromLatin1(kDatabaseAlias);
  const struct {
    kw::db::TTable* table;
    const char* name;
    const char* index;
  } tables[] = {{&EmailTbl, "email", "mltime.idx"}, {&CbContTbl, "contacts", "lastname.idx"},
                {&CbNotesTbl, "cbnotes", ""},        {&ClApptsTbl, "calappts", "datetimeidx"},
                {&ClTasksTbl, "caltasks", ""},       {&WebMarksTbl, "webmarks", "wmcategory"},
                {&ECatTbl, "mailcats", ""},          {&RefDocTbl, "refdocs", ""},
                {&MlAcctTbl, "mailaccts", ""}};
  for (const auto& t : tables) {
    t.table->SetDatabaseName(alias);
    t.table->SetTableName(QString::fromLatin1(t.name));
    t.table->Open();
    if (*t.index) t.table->SetIndexName(QString::fromLatin1(t.index));
  }
  // The notes follow the current contact.
  CbNotesTbl.SetIndexFieldNames(QStringLiteral("RecordNumber"));
  CbNotesTbl.SetMasterSource(&CbContSrc);
  CbNotesTbl.SetMasterFields(QStringLiteral("RecordNumber"));
  MlAcctSrc.SetAutoEdit(false);
  MlAcctTbl.AfterEdit = [this](kw::db::TDataSet&) { MlAcctTblEditStarted(); };
  MlAcctTbl.AfterInsert = [this](kw::db::TDataSet&) { MlAcctTblEditStarted(); };
  MlAcctTbl.BeforePost = [this](kw::db::TDataSet&) { MlAcctTblBeforePost(); };
  MlAcctTbl.AfterPost = [this](kw::db::TDataSet&) { MlAcctTblAfterPost(); };
  MlAcctTbl.AfterDelete = [this](kw::db::TDataSet&) { MlAcctTblAfterPost(); };
  FilterToSetupRecord();

  ClQuery.SetDatabaseName(alias);
  ClQuery.SetSQL({QStringLiteral("SELECT * FROM calappts"), QStringLiteral("WHERE UPPER(Appt) LIKE :searchstring;")});
  ClQuery.ParamByName(QStringLiteral("searchstring")).SetValue(QStringLiteral("%"));
  ClQuery.Open();
  WmQuery.SetDatabaseName(alias);
  WmQuery.SetSQL({QStringLiteral("SELECT * FROM webmarks"), QStringLiteral("WHERE ("),
                  QStringLiteral("  UPPER(Name) LIKE  :searchstring OR"), QStringLiteral("  UPPER(URL) LIKE :searchstring OR"),
                  QStringLiteral("  UPPER(Category) LIKE :searchstring OR"),
                  QStringLiteral("  UPPER(Notes) LIKE :searchstring);")});
  for (int i = 0; i < 4; ++i) WmQuery.Params(i).SetValue(QStringLiteral("%"));
  WmQuery.Open();
}

void TDataMod::FilterToSetupRecord() {
  RefDocTbl.SetFilter(QStringLiteral("RecordName = 'SetupRecord'"));
  RefDocTbl.SetFiltered(true);
}

void TDataMod::BuildWpMenu() {
  WpMenu = new QMenu;
  WpMenu->setObjectName(QStringLiteral("WpMenu"));
  const auto item = [this](QMenu* menu, const char* name, const char* caption, void (TDataMod::*handler)()) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    if (handler)
      connect(action, &QAction::triggered, this, handler);
    else
      action->setEnabled(false);  // its feature comes with its own window
    return action;
  };
  Cut1 = item(WpMenu, "Cut1", "Cut", &TDataMod::Cut1Click);
  Copy1 = item(WpMenu, "Copy1", "Copy", &TDataMod::Copy1Click);
  Paste1 = item(WpMenu, "Paste1", "Paste", &TDataMod::Paste1Click);
  SelectAll1 = item(WpMenu, "SelectAll1", "Select All", &TDataMod::DataModuleFormSelectAll1Click);
  WpMenu->addSeparator();
  QMenu* format = WpMenu->addMenu(QStringLiteral("Format"));
  format->setObjectName(QStringLiteral("Format1"));
  auto* group = new QActionGroup(WpMenu);
  Left1 = item(format, "Left1", "Left", &TDataMod::Left1Click);
  Center1 = item(format, "Center1", "Center", &TDataMod::Center1Click);
  Right1 = item(format, "Right1", "Right", &TDataMod::Right1Click);
  Bullet1 = item(format, "Bullet1", "Bullet", &TDataMod::Bullet1Click);
  for (QAction* a : {Left1, Center1, Right1, Bullet1}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  Left1->setChecked(true);
  WpMenu->addSeparator();
  QMenu* insert = WpMenu->addMenu(QStringLiteral("Insert"));
  insert->setObjectName(QStringLiteral("Insert1"));
  Character1 = item(insert, "Character1", "Character", nullptr);
  InsertFile1 = item(insert, "InsertFile1", "File", &TDataMod::InsertFile1Click);
  PGPpublickey1 = item(insert, "PGPpublickey1", "PGP public key", nullptr);
}
