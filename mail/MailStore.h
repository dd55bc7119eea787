#pragma once
// The mail store: every message is one row of table email (folder, sender, date, time, subject) and
// one file in the Mail folder, "jm" and its number in at least six digits, holding the message as
// MIME text. Numbers come from settings line 29, the number last handed out, and are never reused.
// Folders are the rows of table mailcats; "InBox", "OutBox", "Sent" and "Trash" are fixed.
// Errors: the database's errors, kw::Exception for files, EConvertError for a bad line 29.

#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QSet>
#include <QString>
#include <QTime>
#include <functional>
#include <vector>

#include "mail/msMsg.h"
#include "platform/db/Table.h"

class TSettingsLines;

namespace kw::mail {

// AppDir + "Mail/jm" + the number in at least six digits.
QString MessageFileName(int number);
// The message file of `number` while its row is not yet committed: the name with ".new".
QString UnfinishedFileName(int number);

struct TMailRow {
  QString Category;
  QString SenderName;
  QString SenderAddress;
  QDate MailDate;
  QTime MailTime;
  QString Subject;
};

// The time rows are stored with: local time, whole seconds. Sent, filed and received mail all
// keep local times, so they sort together by when it happened.
QDateTime MailNow();

// The InBox row of a received message: sender, subject ("(no subject)" when empty), date and time
// from its "Date" header (30 December 1899 00:00 when unreadable).
TMailRow ReceivedRow(const TmsMessage& message);

// A message whose file is written and whose row is still to be committed.
struct TNewMessage {
  int Number = 0;
  TMailRow Row;
  QByteArray ServerId;  // the POP3 server's unique id of a fetched message; empty for the others
};

// Writes `text` as the unfinished file of the first number from `from` on that no row, message
// file or unfinished file uses, created exclusively (a counter set back never overwrites a
// message). Returns the number. The file is not yet synced.
int CreateMessageFile(int from, const QByteArray& text);
// The same with the text of `text` from its start, copied in blocks.
int CreateMessageFile(int from, QIODevice& text);

// Writes message files as CreateMessageFile does, one number after the other, for a fetch of many:
// the numbers of the rows are read once, the files are looked at for each number.
class TMessageFileWriter {
 public:
  explicit TMessageFileWriter(int from);
  int Create(const QByteArray& text);  // the number written
  int Create(QIODevice& text);         // the same, from the start of `text` in blocks
  int Next() const { return next_; }

 private:
  // `write` puts the text into the new file's open descriptor; it throws files::EFileWriteError.
  int Create(const std::function<void(int fd, const QString& path)>& write);
  int next_;
  std::vector<int> rowsAhead_;  // the record numbers from `from` on, in falling order
};

// Commits written messages: syncs their files and the folder once, then appends their rows, notes
// their server ids under `account` and moves settings line 29 up to the highest number, all in one
// transaction, and only then gives the files their names. On failure nothing of them is stored
// and their files are gone.
void CommitMessages(db::TTable& email, TSettingsLines& settings, const QList<TNewMessage>& messages,
                    const QString& account = {});

// Stores one message: number, file and row as CommitMessages does. Returns the number.
int StoreMessage(db::TTable& email, TSettingsLines& settings, const TMailRow& row, const QByteArray& text);
int StoreMessage(db::TTable& email, TSettingsLines& settings, const TMailRow& row, QIODevice& text);

// The server ids of `account` noted by earlier fetches; `onServer` (the ids the server lists now,
// when it lists them) drops the notes of messages that are gone from it.
QSet<QByteArray> StoredServerIds(const QString& account, const QSet<QByteArray>* onServer);
// Drops every server id noted for `account`, and for each account whose name begins with it and a
// blank (the mailboxes of an account record).
void ForgetServerIds(const QString& account);
// The accounts with notes whose names begin with `prefix`.
QStringList NotedAccounts(const QString& prefix);
// Moves the notes of account `from` to account `to`.
void MoveServerIds(const QString& from, const QString& to);

// Makes the store whole again after a cut (a killed program, a crash, a full disk): an unfinished
// file whose row was committed gets its name, one without a row is removed (its fetch never
// committed, so the server still has the message), and a message file without a row is adopted as
// an InBox row; one that cannot be read is left where it is, with a warning, for the next start.
// An unfinished file whose name is held by what leads to no file (a link to nothing) is given a
// free number, its row with it; that entry is left as it is. Makes RecordNum unique where the table
// allows it. Returns how many files it adopted or gave a number.
int RecoverStore();

// Puts the current row of `email` into `folder` (edit, set, post).
void MoveMessage(db::TDataSet& email, const QString& folder);

// Opens `table` on table email of the database alias, holding the rows of `folder` only: a cursor
// of its own, which no filter another window sets can redirect.
void OpenFolderTable(db::TTable& table, const QString& folder);

// Deletes every message of "Trash", file and row, on a table of its own, so no filter another
// window set can redirect it. `status` hears each message's sender before it goes. A file already
// gone is skipped. Returns how many rows went.
int EmptyTrash(const std::function<void(const QString& sender)>& status);

bool IsFixedFolder(const QString& name);  // exact names
// Whether `mailcats` has a folder of that name, compared without case (the table's cursor moves).
bool FolderExists(db::TDataSet& mailcats, const QString& name);
// Why a new folder name cannot be used, or empty: folder names are stored in MailCategory (12
// characters) and written inside quotes in the mail list's filter.
QString FolderNameProblem(const QString& name);
// Deletes the mailcats row of folder `name` with a query of its own.
void DeleteFolder(const QString& name);

}  // namespace kw::mail
