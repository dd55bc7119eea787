#pragma once
// The data module's mail part: the handlers of the mail account table. A password typed into an
// account is stored scrambled.

#include <QObject>
#include <QString>

namespace kw::db {
class TTable;
}

class TDataModMail : public QObject {
  Q_OBJECT
 public:
  // Hooks the handlers into `accounts` (the data module's mail account table), which outlives this.
  explicit TDataModMail(kw::db::TTable& accounts, QObject* owner = nullptr);

  void MlAcctTblEditStarted();
  void MlAcctTblBeforePost();

 private:
  kw::db::TTable& MlAcctTbl;
  QString passwordAtEdit_;  // the account's password as it was when editing began
};
