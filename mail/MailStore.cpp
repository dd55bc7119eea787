#include "mail/MailStore.h"

#include <QFile>

#include "platform/core/SuiteGlobals.h"
#include "platform/db/Query.h"
#include "platform/db/SettingsLines.h"
#include "platform/files/AtomicReplace.h"

namespace kw::mail {

QString MessageFileName(int number) {
  return AppDir() + QStringLiteral("Mail/jm") + QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
}

int NextMessageNumber(TSettingsLines& settings) {
  int number = 0;
  settings.Update([&](TSettingsLines& lines) {
    number = lines.LineAsInteger(29) + 1;
    lines.SetLine(29, QString::number(number));
  });
  return number;
}

QDateTime MailNow() {
  QDateTime now = QDateTime::currentDateTime();
  now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
  return now;
}

int StoreMessage(db::TTable& email, TSettingsLines& settings, const TMailRow& row, const QByteArray& text) {
  const int number = NextMessageNumber(settings);
  try {
    files::WriteFileAtomically(MessageFileName(number), text);
  } catch (const std::exception& error) {
    throw kw::Exception(QString::fromUtf8(error.what()));
  }
  email.Append();
  try {
    email.FieldByName(QStringLiteral("RecordNum")).SetAsInteger(number);
    email.FieldByName(QStringLiteral("MailCategory")).SetAsString(row.Category);
    if (!row.SenderName.isEmpty()) email.FieldByName(QStringLiteral("SenderName")).SetAsString(row.SenderName);
    email.FieldByName(QStringLiteral("SenderAddress")).SetAsString(row.SenderAddress);
    email.FieldByName(QStringLiteral("MailDate")).SetValue(row.MailDate);
    email.FieldByName(QStringLiteral("MailTime")).SetValue(row.MailTime);
    email.FieldByName(QStringLiteral("Subject")).SetAsString(row.Subject);
    email.Post();
  } catch (...) {
    email.Cancel();
    throw;
  }
  return number;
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
