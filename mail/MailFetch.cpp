#include "mail/MailFetch.h"

#include <QFile>

#include "mail/DataModMail.h"
#include "mail/MailStore.h"
#include "mail/MailText.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/Table.h"

namespace kw::mail {

QStringList SpamHits(const QString& text, const QStringList& list) {
  QStringList hits;
  for (const QString& line : list)
    if (!line.isEmpty() && text.contains(line, Qt::CaseSensitive)) hits.append(line);
  return hits;
}

int TMailFetch::Fetch() {
  TmsRemotePOP& remote = data_.MlRmtPOP;
  auto status = [this](const QString& text) { if (data_.OnStatus) data_.OnStatus(text); };
  status(QStringLiteral("Checking for Messages ..."));
  remote.UpdateInfo();
  TmsRemoteInfo& info = remote.MailboxInfo();
  if (info.isEmpty()) {
    status(QString());
    return 0;
  }
  status(QStringLiteral("Examining Messages for Spam ..."));
  bool marked = false;
  for (int i = 0; i < info.size(); ++i) {
    auto announce = [&](const QStringList& hits, const QString& what) {
      for (const QString& hit : hits) {
        remote.MarkForDeletion(i);
        marked = true;
        status(what + hit);
        if (Pause) Pause();
      }
    };
    announce(SpamHits(FieldText(info[i].Headers, "Subject"), SpamSubjects),
             QStringLiteral("Deleting message with Subject containing:  "));
    announce(SpamHits(FieldText(info[i].Headers, "From"), SpamAddresses),
             QStringLiteral("Deleting message from address containing:  "));
  }
  if (marked) remote.ProcessMarked();
  const int before = data_.MlmsPOP.Messages().Count();
  data_.MlmsPOP.RetrieveAll(LeaveOnServer);
  return data_.MlmsPOP.Messages().Count() - before;
}

int TMailFetch::SendOutBox(const QString& smtpServer) {
  db::TTable outBox;
  OpenFolderTable(outBox, QStringLiteral("OutBox"));
  TmsSMTP& smtp = data_.MlSMTP;
  smtp.Server = smtpServer;
  int sent = 0;
  try {
    while (!outBox.IsEmpty()) {
      outBox.First();
      const QString path = MessageFileName(outBox.FieldByName(QStringLiteral("RecordNum")).AsInteger());
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly))
        throw kw::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
      smtp.StoredText = file.readAll();
      data_.MlmsMsg.LoadFromFile(path);
      smtp.MailMessage = &data_.MlmsMsg;
      smtp.SendMail();
      outBox.Edit();
      outBox.FieldByName(QStringLiteral("MailCategory")).SetAsString(QStringLiteral("Sent"));
      const QDateTime now = MailNow();
      outBox.FieldByName(QStringLiteral("MailDate")).SetValue(now.date());
      outBox.FieldByName(QStringLiteral("MailTime")).SetValue(now.time());
      outBox.Post();
      ++sent;
    }
  } catch (...) {
    smtp.StoredText.clear();
    data_.EmailTbl.Refresh();
    throw;
  }
  smtp.StoredText.clear();
  data_.EmailTbl.Refresh();
  return sent;
}

}  // namespace kw::mail
