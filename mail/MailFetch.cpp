#include "mail/MailFetch.h"

#include <QFile>
#include <algorithm>

#include "mail/DataModMail.h"
#include "mail/MailStore.h"
#include "mail/MailText.h"
#include "mail/msErrors.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/Table.h"

namespace kw::mail {
namespace {

// The envelope (sender and recipients) of the stored message `file` from its header block alone:
// the attachments are not read to send it.
void LoadEnvelope(TmsMessage& envelope, QIODevice& file) {
  TmsHeaders headers;
  for (;;) {
    QByteArray line = file.readLine();
    if (line.isEmpty()) break;
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) break;
    headers.append(line);
  }
  envelope.Clear();
  envelope.ReadHeaders(headers);
}

}  // namespace

QStringList SpamHits(const QString& text, const QStringList& list) {
  QStringList hits;
  for (const QString& line : list)
    if (!line.isEmpty() && text.contains(line, Qt::CaseSensitive)) hits.append(line);
  return hits;
}

void TMailFetch::Status(const QString& text) {
  if (data_.OnStatus) data_.OnStatus(text);
}

void TMailFetch::ThrowIfCanceled() const {
  if (Canceled && Canceled()) throw ECanceledError();
}

int TMailFetch::Fetch() {
  ++data_.Fetches;
  Status(QStringLiteral("Checking for Messages ..."));
  // Without a spam line there is nothing to examine: the headers of every message are not read.
  const auto anyLine = [](const QStringList& list) {
    return std::any_of(list.begin(), list.end(), [](const QString& line) { return !line.isEmpty(); });
  };
  if ((anyLine(SpamSubjects) || anyLine(SpamAddresses)) && !DeleteSpam()) {
    Status(QString());
    return 0;
  }
  ThrowIfCanceled();
  const int before = data_.MlmsPOP.RetrievedCount();
  data_.MlmsPOP.RetrieveAll(LeaveOnServer);
  return data_.MlmsPOP.RetrievedCount() - before;
}

bool TMailFetch::DeleteSpam() {
  TmsRemotePOP& remote = data_.MlRmtPOP;
  remote.UpdateInfo();
  TmsRemoteInfo& info = remote.MailboxInfo();
  if (info.isEmpty()) return false;
  Status(QStringLiteral("Examining Messages for Spam ..."));
  bool marked = false;
  for (int i = 0; i < info.size(); ++i) {
    auto announce = [&](const QStringList& hits, const QString& what) {
      for (const QString& hit : hits) {
        remote.MarkForDeletion(i);
        marked = true;
        Status(what + hit);
        if (Pause) Pause();
        ThrowIfCanceled();
      }
    };
    announce(SpamHits(FieldText(info[i].Headers, "Subject"), SpamSubjects),
             QStringLiteral("Deleting message with Subject containing:  "));
    announce(SpamHits(FieldText(info[i].Headers, "From"), SpamAddresses),
             QStringLiteral("Deleting message from address containing:  "));
  }
  ThrowIfCanceled();
  if (marked) remote.ProcessMarked();
  return true;
}

int TMailFetch::SendOutBox(const QString& smtpServer) {
  db::TTable outBox;
  OpenFolderTable(outBox, QStringLiteral("OutBox"));
  TmsSMTP& smtp = data_.MlSMTP;
  smtp.Server = smtpServer;
  // The envelope comes from a message of the sending's own: the shared one may be refilled (a
  // message shown, one added by hand) while the client waits for the server.
  TmsMessage envelope;
  TmsMessage* const shared = smtp.MailMessage;
  const auto finish = [&] {
    smtp.MailMessage = shared;
    smtp.StoredText = nullptr;
    data_.EmailTbl.Refresh();
  };
  smtp.MailMessage = &envelope;
  int sent = 0;
  try {
    while (!outBox.IsEmpty()) {
      outBox.First();
      const QString path = MessageFileName(outBox.FieldByName(QStringLiteral("RecordNum")).AsInteger());
      // The envelope and the text from one open file: both are of the same message.
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly))
        throw kw::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
      LoadEnvelope(envelope, file);
      smtp.StoredText = &file;
      smtp.SendMail();
      smtp.StoredText = nullptr;
      outBox.Edit();
      outBox.FieldByName(QStringLiteral("MailCategory")).SetAsString(QStringLiteral("Sent"));
      const QDateTime now = MailNow();
      outBox.FieldByName(QStringLiteral("MailDate")).SetValue(now.date());
      outBox.FieldByName(QStringLiteral("MailTime")).SetValue(now.time());
      outBox.Post();
      ++sent;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return sent;
}

}  // namespace kw::mail
