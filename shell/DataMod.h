#pragma once
// The data module: every table of the suite with its data source, the two search queries, and the
// long-lived non-visual parts (popup menus, timers). Created second at start-up; the tables open as
// it loads, through the database alias, and stay open for the whole run.

#include <QObject>
#include <memory>

#include "platform/core/Timer.h"
#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

class QAction;
class QActionGroup;
class QMenu;

class TDataMod : public QObject {
  Q_OBJECT
 public:
  // Opens every table and query on the alias; throws the database error when one cannot be opened.
  explicit TDataMod(QObject* owner = nullptr);
  ~TDataMod() override;

  kw::db::TTable EmailTbl, CbContTbl, CbNotesTbl, ClApptsTbl, ClTasksTbl, WebMarksTbl, ECatTbl, RefDocTbl, MlAcctTbl;
  kw::db::TDataSource EmailSrc{&EmailTbl}, CbContSrc{&CbContTbl}, CbNotesSrc{&CbNotesTbl}, ClApptsSrc{&ClApptsTbl},
      ClTasksSrc{&ClTasksTbl}, WebMarksSrc{&WebMarksTbl}, ECatSrc{&ECatTbl}, RefDocSrc{&RefDocTbl},
      MlAcctSrc{&MlAcctTbl};
  kw::db::TQuery ClQuery, WmQuery;

  kw::core::TTimer* TimerBackup;
  kw::core::TTimer* TimerCkMail;

  // The popup menu of the document editors.
  QMenu* WpMenu;
  QAction *Cut1, *Copy1, *Paste1, *SelectAll1, *Left1, *Center1, *Right1, *Bullet1, *Character1, *InsertFile1,
      *PGPpublickey1;

  // Word processing handlers of the popup menu and the backup timer.
  void Cut1Click();
  void Copy1Click();
  void Paste1Click();
  void DataModuleFormSelectAll1Click();
  void Left1Click();
  void Center1Click();
  void Right1Click();
  void Bullet1Click();
  void InsertFile1Click();
  void TimerBackupTimer();

  // Mail account handlers: a typed password is stored scrambled; the settings window's count follows.
  void MlAcctTblBeforePost();
  void MlAcctTblAfterPost();
  void MlAcctTblEditStarted();

  // Puts "RecordName = 'SetupRecord'" back on refdocs, as every refdocs user must when it ends.
  void FilterToSetupRecord();

 private:
  QString passwordAtEdit_;  // the account's password as it was when editing began
  void OpenTables();
  void BuildWpMenu();
};
