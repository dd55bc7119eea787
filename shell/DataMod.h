#pragma once
// The data module: every table of the suite with its data source, the two search queries, the timers,
// and per subsystem one object with that subsystem's long-lived components and handlers. Created second
// at start-up; the tables open as it loads, through the database alias, and stay open for the whole run.

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/core/Timer.h"
#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "pim/dialerPlus.h"

namespace kw::fax {
class TDataModFax;
}
class TDataModMail;
class TDataModTray;
class TDataModWords;

// A handler of the data module's fax part, run when the data module is there.
std::function<void()> FaxHandler(void (kw::fax::TDataModFax::*handler)());

class TDataMod : public QObject {
  Q_OBJECT
 public:
  // Opens every table and query on the alias; throws the database error when one cannot be opened.
  explicit TDataMod(QObject* owner = nullptr);
  ~TDataMod() override;

  // The tables it opens on the alias.
  static QStringList TableNames();

  kw::db::TTable EmailTbl, CbContTbl, CbNotesTbl, ClApptsTbl, ClTasksTbl, WebMarksTbl, ECatTbl, RefDocTbl, MlAcctTbl;
  kw::db::TDataSource EmailSrc{&EmailTbl}, CbContSrc{&CbContTbl}, CbNotesSrc{&CbNotesTbl}, ClApptsSrc{&ClApptsTbl},
      ClTasksSrc{&ClTasksTbl}, WebMarksSrc{&WebMarksTbl}, ECatSrc{&ECatTbl}, RefDocSrc{&RefDocTbl},
      MlAcctSrc{&MlAcctTbl};
  kw::db::TQuery ClQuery, WmQuery;
  // Direct dialling on COM1 in English until the Contacts tab sets it for a call.
  TDialer Dialer1;

  kw::core::TTimer* TimerBackup;
  kw::core::TTimer* TimerCkMail;

  // The subsystems' parts.
  std::unique_ptr<TDataModWords> Words;
  std::unique_ptr<TDataModMail> Mail;
  std::unique_ptr<kw::fax::TDataModFax> Fax;
  std::unique_ptr<TDataModTray> Tray;

  // Saves the changed documents as crash backups.
  void TimerBackupTimer();
  // The settings window's account count follows the mail account table.
  void MlAcctTblAfterPost();

  // The appointments from the main window's calendar day on.
  void ClApptsTblFilterRecord(kw::db::TDataSet& dataSet, bool& accept) const;

  // Puts "RecordName = 'SetupRecord'" back on refdocs, as every refdocs user must when it ends.
  void FilterToSetupRecord();

 private:
  void OpenTables();
};
