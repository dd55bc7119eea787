#include "mail/MailStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "mail/MailText.h"
#include "mail/msDecoder.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Query.h"
#include "platform/db/SettingsLines.h"
#include "platform/files/AtomicReplace.h"
#include "platform/files/FileNames.h"
#include "platform/files/OrdinaryFile.h"

namespace kw::mail {

namespace {

QString MailFolder() { return DataDir() + QStringLiteral("Mail"); }

[[noreturn]] void FileError(const QString& what, const QString& path, int error) {
  throw kw::Exception(QStringLiteral("Cannot %1 \"%2\": %3").arg(what, path, files::WriteFailureReason(error)));
}

// A query on the suite's database.
class TSuiteQuery : public db::TQuery {
 public:
  explicit TSuiteQuery(const QString& sql) {
    SetDatabaseName(QString::fromLatin1(kDatabaseAlias));
    SetSQL({sql});
  }
};

void Execute(const QString& sql) { TSuiteQuery(sql).ExecSQL(); }

// One transaction on the suite's database, rolled back unless committed.
class TTransaction {
 public:
  TTransaction() { Execute(QStringLiteral("BEGIN IMMEDIATE")); }
  ~TTransaction() {
    if (committed_) return;
    try {
      Execute(QStringLiteral("ROLLBACK"));
    } catch (const std::exception&) {
      // the connection ends the transaction when it closes
    }
  }
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;
  void Commit() {
    Execute(QStringLiteral("COMMIT"));
    committed_ = true;
  }

 private:
  bool committed_ = false;
};

// The fetch notes each message's server id beside its row, so a fetch cut before the server
// deleted the message deletes it next time instead of storing it again.
void EnsureServerIdTable() {
  Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS mailuidls (Account VARCHAR(120), UIDL VARCHAR(72))"));
  Execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS \"mailuidls.AccountUIDL\" ON mailuidls (Account, UIDL)"));
}

// Appends rows to table email through one statement on the table's connection, each value as the
// table's field takes it (text cut to the field's size): a data set's append reads every row back
// and counts its view again. The table's view is refreshed by whoever committed.
class TRowAppender {
 public:
  explicit TRowAppender(db::TTable& email)
      : email_(email),
        database_(db::TDatabase::Open(db::DatabaseFileOf(QString::fromLatin1(kDatabaseAlias)))),
        insert_(*database_, QStringLiteral("INSERT INTO email (RecordNum, MailCategory, SenderName, SenderAddress, "
                                           "MailDate, MailTime, Subject) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")) {}

  void Append(int number, const TMailRow& row) {
    const std::pair<const char*, QVariant> values[] = {
        {"RecordNum", number},          {"MailCategory", row.Category}, {"SenderName", row.SenderName},
        {"SenderAddress", row.SenderAddress}, {"MailDate", row.MailDate},   {"MailTime", row.MailTime},
        {"Subject", row.Subject}};
    int column = 1;
    for (const auto& [name, value] : values) {
      const db::TField& field = email_.FieldByName(QString::fromLatin1(name));
      insert_.Bind(column++, db::ToStorage(field.DataType(), field.Convert(value)));
    }
    insert_.Step();
    insert_.Reset();
  }

 private:
  db::TTable& email_;
  std::shared_ptr<db::TDatabase> database_;
  db::TStatement insert_;
};

// The record numbers of the mail table from `from` on, in order.
std::vector<int> RecordNumbersFrom(int from) {
  const std::shared_ptr<db::TDatabase> database =
      db::TDatabase::Open(db::DatabaseFileOf(QString::fromLatin1(kDatabaseAlias)));
  db::TStatement select(*database, QStringLiteral("SELECT RecordNum FROM email WHERE RecordNum >= ?1 ORDER BY RecordNum"));
  select.Bind(1, from);
  std::vector<int> numbers;
  while (select.Step()) numbers.push_back(static_cast<int>(select.ColumnInt64(0)));
  return numbers;
}

// One sync of the folder's file system makes every file written into it durable, names
// included: a sync per file would cost a disk flush each.
void SyncMailFolder() {
  const QByteArray folder = QFile::encodeName(MailFolder());
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) FileError(QStringLiteral("open the folder"), MailFolder(), errno);
  const int result = ::syncfs(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0) FileError(QStringLiteral("write to disk in"), MailFolder(), error);
}

// Gives an unfinished file its name, never over an existing file.
bool FinishMessageFile(int number) {
  return ::renameat2(AT_FDCWD, QFile::encodeName(UnfinishedFileName(number)).constData(), AT_FDCWD,
                     QFile::encodeName(MessageFileName(number)).constData(), RENAME_NOREPLACE) == 0;
}

}  // namespace

QString MessageFileName(int number) {
  return DataDir() + QStringLiteral("Mail/jm") + QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
}

QString UnfinishedFileName(int number) { return MessageFileName(number) + QStringLiteral(".new"); }

QDateTime MailNow() {
  QDateTime now = QDateTime::currentDateTime();
  now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
  return now;
}

TMailRow ReceivedRow(const TmsMessage& message) {
  TMailRow row;
  row.Category = QStringLiteral("InBox");
  SenderText(message, row.SenderName, row.SenderAddress);
  row.Subject = FieldText(message.Headers(), "Subject");
  if (row.Subject.isEmpty()) row.Subject = QStringLiteral("(no subject)");
  const QDateTime date = MailDateToLocal(message.Headers().GetField("Date"));
  row.MailDate = date.isValid() ? date.date() : QDate(1899, 12, 30);
  row.MailTime = date.isValid() ? date.time() : QTime(0, 0);
  return row;
}

TMessageFileWriter::TMessageFileWriter(int from) : next_(std::max(from, 1)), rowsAhead_(RecordNumbersFrom(next_)) {
  std::reverse(rowsAhead_.begin(), rowsAhead_.end());
}

int TMessageFileWriter::Create(const QByteArray& text) {
  return Create([&text](int fd, const QString& path) { files::WriteAll(fd, text, path); });
}

int TMessageFileWriter::Create(QIODevice& text) {
  return Create([&text](int fd, const QString& path) {
    // In blocks: a message with large attachments is never held whole.
    if (!text.seek(0)) throw files::EFileWriteError(path, text.errorString());
    constexpr qint64 kBlock = qint64(1) << 16;
    for (QByteArray block; !(block = text.read(kBlock)).isEmpty();) files::WriteAll(fd, block, path);
    if (!text.atEnd()) throw files::EFileWriteError(path, QStringLiteral("the message could not be read: ") + text.errorString());
  });
}

int TMessageFileWriter::Create(const std::function<void(int fd, const QString& path)>& write) {
  for (;; ++next_) {
    while (!rowsAhead_.empty() && rowsAhead_.back() < next_) rowsAhead_.pop_back();
    if (!rowsAhead_.empty() && rowsAhead_.back() == next_) continue;
    // Any entry under the name takes it, a link to nothing as well: the file could not be given
    // that name after its row is committed, and would show as missing.
    struct stat entry{};
    if (::lstat(QFile::encodeName(MessageFileName(next_)).constData(), &entry) == 0) continue;
    const QString path = UnfinishedFileName(next_);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      FileError(QStringLiteral("create"), path, errno);
    }
    try {
      write(fd, path);
    } catch (const files::EFileWriteError& error) {
      ::close(fd);
      QFile::remove(path);
      throw kw::Exception(QString::fromUtf8(error.what()));
    }
    if (::close(fd) != 0) {
      const int error = errno;
      QFile::remove(path);
      FileError(QStringLiteral("write"), path, error);
    }
    return next_++;
  }
}

int CreateMessageFile(int from, const QByteArray& text) { return TMessageFileWriter(from).Create(text); }

int CreateMessageFile(int from, QIODevice& text) { return TMessageFileWriter(from).Create(text); }

void CommitMessages(db::TTable& email, TSettingsLines& settings, const QList<TNewMessage>& messages,
                    const QString& account) {
  if (messages.isEmpty()) return;
  try {
    SyncMailFolder();
    if (!account.isEmpty()) EnsureServerIdTable();
    TTransaction transaction;
    TRowAppender rows(email);
    std::optional<db::TStatement> note;
    if (!account.isEmpty())
      note.emplace(*db::TDatabase::Open(db::DatabaseFileOf(QString::fromLatin1(kDatabaseAlias))),
                   QStringLiteral("INSERT OR IGNORE INTO mailuidls (Account, UIDL) VALUES (?1, ?2)"));
    int highest = 0;
    for (const TNewMessage& message : messages) {
      rows.Append(message.Number, message.Row);
      highest = std::max(highest, message.Number);
      if (!note || message.ServerId.isEmpty()) continue;
      note->Bind(1, account);
      note->Bind(2, QString::fromLatin1(message.ServerId));
      note->Step();
      note->Reset();
    }
    settings.Update([highest](TSettingsLines& lines) {
      lines.SetLine(29, QString::number(std::max(highest, lines.IntegerLine(29, 0))));
    });
    transaction.Commit();
  } catch (...) {
    for (const TNewMessage& message : messages) QFile::remove(UnfinishedFileName(message.Number));
    email.Refresh();
    throw;
  }
  email.Refresh();
  // A name not given now is given at the next start (RecoverStore).
  for (const TNewMessage& message : messages) FinishMessageFile(message.Number);
}

int StoreMessage(db::TTable& email, TSettingsLines& settings, const TMailRow& row, const QByteArray& text) {
  QBuffer buffer;
  buffer.setData(text);
  buffer.open(QIODevice::ReadOnly);
  return StoreMessage(email, settings, row, buffer);
}

int StoreMessage(db::TTable& email, TSettingsLines& settings, const TMailRow& row, QIODevice& text) {
  const TNewMessage message{CreateMessageFile(settings.LineAsInteger(29) + 1, text), row, {}};
  CommitMessages(email, settings, {message});
  return message.Number;
}

QSet<QByteArray> StoredServerIds(const QString& account, const QSet<QByteArray>* onServer) {
  EnsureServerIdTable();
  TSuiteQuery query(QStringLiteral("SELECT UIDL FROM mailuidls WHERE Account = :a"));
  query.ParamByName(QStringLiteral("a")).SetAsString(account);
  query.Open();
  QSet<QByteArray> ids;
  for (query.First(); !query.Eof(); query.Next()) ids.insert(query.FieldByName(QStringLiteral("UIDL")).AsString().toLatin1());
  query.Close();
  if (!onServer) return ids;
  const QSet<QByteArray> gone = ids - *onServer;
  if (gone.isEmpty()) return ids;
  TTransaction transaction;
  TSuiteQuery drop(QStringLiteral("DELETE FROM mailuidls WHERE Account = :a AND UIDL = :u"));
  for (const QByteArray& id : gone) {
    drop.ParamByName(QStringLiteral("a")).SetAsString(account);
    drop.ParamByName(QStringLiteral("u")).SetAsString(QString::fromLatin1(id));
    drop.ExecSQL();
  }
  transaction.Commit();
  return ids - gone;
}

void ForgetServerIds(const QString& account) {
  EnsureServerIdTable();
  TSuiteQuery drop(QStringLiteral("DELETE FROM mailuidls WHERE Account = :a OR substr(Account, 1, length(:p)) = :q"));
  drop.ParamByName(QStringLiteral("a")).SetAsString(account);
  for (const char* name : {"p", "q"}) drop.ParamByName(QLatin1String(name)).SetAsString(account + QLatin1Char(' '));
  drop.ExecSQL();
}

QStringList NotedAccounts(const QString& prefix) {
  EnsureServerIdTable();
  TSuiteQuery query(QStringLiteral("SELECT DISTINCT Account FROM mailuidls WHERE substr(Account, 1, length(:p)) = :q"));
  for (const char* name : {"p", "q"}) query.ParamByName(QLatin1String(name)).SetAsString(prefix);
  query.Open();
  QStringList accounts;
  for (query.First(); !query.Eof(); query.Next()) accounts.append(query.FieldByName(QStringLiteral("Account")).AsString());
  query.Close();
  return accounts;
}

void MoveServerIds(const QString& from, const QString& to) {
  EnsureServerIdTable();
  TSuiteQuery move(QStringLiteral("UPDATE OR IGNORE mailuidls SET Account = :t WHERE Account = :f"));
  move.ParamByName(QStringLiteral("t")).SetAsString(to);
  move.ParamByName(QStringLiteral("f")).SetAsString(from);
  move.ExecSQL();
}

namespace {

// The numbers of the message files in `folder`, finished and unfinished, in no order: read from
// the folder's entries alone, as it may hold years of mail.
struct TMessageFiles {
  std::vector<int> finished;
  std::vector<int> unfinished;
};

TMessageFiles ListMessageFiles(const QString& folder) {
  TMessageFiles files;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()), ::closedir);
  if (!dir) return files;  // a folder that cannot be read has nothing to put in order
  while (const dirent* entry = ::readdir(dir.get())) {
    if (std::strncmp(entry->d_name, "jm", 2) != 0) continue;
    if (entry->d_type != DT_REG) {
      // A link or a file system that does not tell: only what leads to a plain file counts.
      struct stat st{};
      if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
      if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    const QString name = QFile::decodeName(entry->d_name);
    const bool unfinished = name.endsWith(QLatin1String(".new"));
    bool ok = false;
    const int number = name.mid(2, unfinished ? name.size() - 6 : -1).toInt(&ok);
    // Only the store's own names: another file ("jm5", "jm0000042") names no message file, and
    // adopting it would end the start's repair for every other one.
    if (!ok || name != QFileInfo(unfinished ? UnfinishedFileName(number) : MessageFileName(number)).fileName()) continue;
    (unfinished ? files.unfinished : files.finished).push_back(number);
  }
  return files;
}

// The InBox row of the message file `number`, made from its header block alone, read to a bound:
// reading a body lets window events in, which would meet the adopted rows uncommitted, and a
// start that adopts years of mail must not read them whole.
TMailRow AdoptedRow(int number) {
  constexpr qint64 kFirstRead = qint64(1) << 16;
  constexpr qint64 kHeaderBlockLimit = qint64(1) << 20;
  for (qint64 bound = kFirstRead;; bound = kHeaderBlockLimit) {
    bool longer = false;
    TLineStream lines(files::ReadOrdinaryFile(MessageFileName(number), bound, &longer));
    TmsHeaders headers;
    QByteArray line;
    for (line = lines.ReadLine(); !lines.Eof() && !line.isEmpty(); line = lines.ReadLine()) headers.append(line);
    // The block ended, or the file did, or the bound is reached: a longer block is cut there.
    if (!lines.Eof() || !longer || bound == kHeaderBlockLimit) {
      TmsMessage message;
      message.ReadHeaders(headers);
      return ReceivedRow(message);
    }
  }
}

// The record numbers of the mail table, in order.
std::vector<int> StoredRecordNumbers() {
  const std::shared_ptr<db::TDatabase> database =
      db::TDatabase::Open(db::DatabaseFileOf(QString::fromLatin1(kDatabaseAlias)));
  db::TStatement select(*database,
                        QStringLiteral("SELECT RecordNum FROM email WHERE RecordNum IS NOT NULL ORDER BY RecordNum"));
  std::vector<int> numbers;
  while (select.Step()) numbers.push_back(static_cast<int>(select.ColumnInt64(0)));
  return numbers;
}

// Whether `path` leads to a plain file, through links too.
bool LeadsToFile(const QString& path) {
  struct stat st{};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives the unfinished file of `number` the first number past `highest` whose names nothing takes,
// never over an entry. Returns that number; none when the file cannot be moved (it then stays).
std::optional<int> MoveToFreeNumber(int number, int highest) {
  const QByteArray from = QFile::encodeName(UnfinishedFileName(number));
  for (int free = highest + 1; free < std::numeric_limits<int>::max(); ++free) {
    if (files::NameTaken(MessageFileName(free)) || files::NameTaken(UnfinishedFileName(free))) continue;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(MessageFileName(free)).constData(),
                    RENAME_NOREPLACE) == 0)
      return free;
    if (errno != EEXIST) break;
  }
  qWarning("Message file not adopted: %s", from.constData());
  return std::nullopt;
}

// Points the rows of message `from` at message `to`: its file is there now.
void MoveRow(int from, int to) {
  TSuiteQuery move(QStringLiteral("UPDATE email SET RecordNum = :t WHERE RecordNum = :f"));
  move.ParamByName(QStringLiteral("t")).SetAsInteger(to);
  move.ParamByName(QStringLiteral("f")).SetAsInteger(from);
  move.ExecSQL();
}

}  // namespace

int RecoverStore() {
  const QString folderPath = MailFolder();
  if (!QDir(folderPath).exists()) return 0;
  const TMessageFiles files = ListMessageFiles(folderPath);
  const std::vector<int> rows = StoredRecordNumbers();
  const auto hasRow = [&rows](int number) { return std::binary_search(rows.begin(), rows.end(), number); };
  int adopted = 0;
  int highest = rows.empty() ? 0 : rows.back();
  for (const std::vector<int>* numbers : {&files.finished, &files.unfinished})
    for (int number : *numbers) highest = std::max(highest, number);
  for (int number : files.unfinished) {
    if (!hasRow(number)) {
      QFile::remove(UnfinishedFileName(number));
      continue;
    }
    if (FinishMessageFile(number) || errno != EEXIST || LeadsToFile(MessageFileName(number))) continue;
    // The name is held by what is no message (a link to nothing): the row's message would show as
    // missing. It takes a number of its own; the entry in its way is not the store's to remove.
    if (const std::optional<int> moved = MoveToFreeNumber(number, highest)) {
      MoveRow(number, *moved);
      highest = *moved;
      ++adopted;
    }
  }
  QList<int> orphans;
  for (int number : files.finished)
    if (!hasRow(number)) orphans.append(number);
  std::sort(orphans.begin(), orphans.end());
  if (!orphans.isEmpty()) {
    db::TTable email;
    email.SetDatabaseName(QString::fromLatin1(kDatabaseAlias));
    email.SetTableName(QStringLiteral("email"));
    email.Open();
    TTransaction transaction;
    TRowAppender rows(email);
    for (int number : orphans) {
      TMailRow row;
      try {
        row = AdoptedRow(number);
      } catch (const files::EFileError& error) {
        // One file that cannot be read (another user's, removed meanwhile) keeps none of the
        // others out; it stays as it is and is tried again at the next start.
        qWarning("Message file not adopted: %s", error.what());
        continue;
      }
      rows.Append(number, row);
      ++adopted;
    }
    transaction.Commit();
  }
  try {
    Execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS \"email.RecordNum\" ON email (RecordNum)"));
  } catch (const db::EDBEngineError&) {
    // rows sharing a number from before: new numbers stay unique all the same (CreateMessageFile)
  }
  return adopted;
}

void MoveMessage(db::TDataSet& email, const QString& folder) {
  email.Edit();
  try {
    email.FieldByName(QStringLiteral("MailCategory")).SetAsString(folder);
    email.Post();
  } catch (...) {
    email.Cancel();
    throw;
  }
}

void OpenFolderTable(db::TTable& table, const QString& folder) {
  table.SetDatabaseName(QString::fromLatin1(kDatabaseAlias));
  table.SetTableName(QStringLiteral("email"));
  table.SetFilter(QStringLiteral("MailCategory = '%1'").arg(folder));
  table.SetFiltered(true);
  table.Open();
}

int EmptyTrash(const std::function<void(const QString& sender)>& status) {
  db::TTable trash;
  OpenFolderTable(trash, QStringLiteral("Trash"));
  int deleted = 0;
  while (!trash.IsEmpty()) {
    trash.First();
    if (status) status(trash.FieldByName(QStringLiteral("SenderAddress")).AsString());
    const QString file = MessageFileName(trash.FieldByName(QStringLiteral("RecordNum")).AsInteger());
    if (QFile::exists(file) && !QFile::remove(file))
      throw kw::Exception(QStringLiteral("Cannot delete file \"%1\"").arg(file));
    trash.Delete();
    ++deleted;
  }
  return deleted;
}

bool IsFixedFolder(const QString& name) {
  return name == QLatin1String("InBox") || name == QLatin1String("OutBox") || name == QLatin1String("Sent") ||
         name == QLatin1String("Trash");
}

bool FolderExists(db::TDataSet& mailcats, const QString& name) {
  return mailcats.Locate(QStringLiteral("CategoryName"), name, db::loCaseInsensitive);
}

QString FolderNameProblem(const QString& name) {
  if (name.size() > 12) return QStringLiteral("A folder name has at most 12 characters");
  if (name.contains(QLatin1Char('\''))) return QStringLiteral("A folder name cannot hold a quote (')");
  return {};
}

void DeleteFolder(const QString& name) {
  db::TQuery query;
  query.SetDatabaseName(QString::fromLatin1(kDatabaseAlias));
  query.SetSQL({QStringLiteral("Delete from mailcats Where CategoryName = :Mcat")});
  query.ParamByName(QStringLiteral("Mcat")).SetAsString(name);
  query.ExecSQL();
}

}  // namespace kw::mail
