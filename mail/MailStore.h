#pragma once
// The mail store: every message is one row of table email (folder, sender, date, time, subject) and
// one file in the Mail folder, "jm" and its number in at least six digits, holding the message as
// MIME text. Numbers come from settings line 29, the number last handed out, and are never reused.
// Folders are the rows of table mailcats; "InBox", "OutBox", "Sent" and "Trash" are fixed.
// Errors: the database's errors, kw::Exception for files, EConvertError for a bad line 29.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>

#include "platform/db/Table.h"

class TSettingsLines;

namespace kw::mail {

// AppDir + "Mail/jm" + the number in at least six digits.
QString MessageFileName(int number);

// Takes the next message number: line 29 plus one, written back and posted at once.
int NextMessageNumber(TSettingsLines& settings);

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

// Stores one message: takes its number, writes its file whole and to disk (a file that cannot be
// written throws before any row exists), then appends and posts its row on `email`. Returns the number.
int StoreMessage(db::TTable& email, TSettingsLines& settings, const TMailRow& row, const QByteArray& text);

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
