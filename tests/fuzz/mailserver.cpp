// The mail clients talking to a hostile server: the input is everything the server says, from
// its greeting on (the first byte picks POP3 retrieval, POP3 listing or SMTP sending). When the
// server has said all, the connection counts as broken; only the clients' exceptions may end it.
#include <QCoreApplication>
#include <QIODevice>

#include "mail/msPOP.h"
#include "mail/msSMTP.h"
#include "platform/core/Exception.h"
#include "platform/net/NetBackend.h"
#include "platform/net/SocketErrors.h"

namespace {

QByteArray script;  // what the next connection's server says

class TScriptedSocket : public QIODevice, public kw::net::TStreamSocket {
 public:
  TScriptedSocket() : said_(script) { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
  QIODevice& Device() override { return *this; }
  void ConnectToHost(const QString&, quint16) override {
    connected_ = true;
    if (OnError) OnError(kw::net::scConnReset);  // every wait beyond what was said fails at once
  }
  bool IsConnected() const override { return connected_; }
  void DisconnectFromHost() override { connected_ = false; }
  void Abort() override { connected_ = false; }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return said_.size() - position_ + QIODevice::bytesAvailable(); }
  bool canReadLine() const override { return said_.indexOf('\n', position_) >= 0 || QIODevice::canReadLine(); }

 protected:
  qint64 readData(char* data, qint64 size) override {
    const qint64 n = std::min<qint64>(size, said_.size() - position_);
    std::copy_n(said_.constData() + position_, n, data);
    position_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64 size) override { return size; }

 private:
  QByteArray said_;
  qsizetype position_ = 0;
  bool connected_ = false;
};

class TScriptedBackend : public kw::net::TNetBackend {
 public:
  std::unique_ptr<kw::net::TStreamSocket> CreateStreamSocket() override { return std::make_unique<TScriptedSocket>(); }
  std::unique_ptr<kw::net::THttpSession> CreateHttpSession() override { abort(); }
  std::unique_ptr<kw::net::TInstanceServer> ListenForInstances(const QString&, std::function<void()>) override {
    abort();
  }
  bool AskInstanceToShow(const QString&) override { abort(); }
};

// Asks for the unique ids first, as the mail check does to skip what it already has.
class TIdsFirstPOP : public kw::mail::TmsPOP {
 protected:
  void StartRetrieval() override { UniqueIds(); }
};

void RetrieveAll(bool leaveOnServer) {
  TIdsFirstPOP pop;
  pop.Server = QStringLiteral("pop.example:110");
  pop.UserName = "zazie", pop.Password = "metro";
  pop.BatchSize = 2;
  pop.RetrieveAll(leaveOnServer);
}

void ListAndProcess() {
  kw::mail::TmsRemotePOP pop;
  pop.Server = QStringLiteral("pop.example:110");
  pop.UserName = "zazie", pop.Password = "metro";
  pop.OnUserMessageSave = [](QObject*, int, const QByteArray&) {};
  try {
    pop.UpdateInfo();
  } catch (const kw::Exception&) {
    pop.Disconnect();
  }
  for (int i = 0; i < pop.MailboxInfo().size(); ++i) pop.MailboxInfo()[i].Marks = quint8(i % 4);
  pop.ProcessMarked();
}

void Send() {
  kw::mail::TmsMessage message;
  message.Sender().SetAddress("zazie@example.org");
  message.Recipients().Add("gabriel@example.org", "Gabriel");
  message.CC().Add("marceline@example.org", {});
  message.SetSubject("Le metro");
  message.Body() << "Ligne une" << ".point" << "";
  kw::mail::TmsSMTP smtp;
  smtp.Server = QStringLiteral("smtp.example:25");
  smtp.MailMessage = &message;
  smtp.OnAddressRejected = [](QObject*, const QByteArray&, const QByteArray& reply, bool& proceed) {
    proceed = reply.size() % 2;
  };
  smtp.SendMail();
}

}  // namespace

// Takes the place of the network module.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
extern "C" kw::net::TNetBackend& KwNetBackend() {
  static TScriptedBackend backend;
  return backend;
}
#pragma clang diagnostic pop

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);  // the readers handle pending events while they work
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  script = QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  try {
    switch (data[0] % 3) {
      case 0: RetrieveAll(data[0] & 4); break;
      case 1: ListAndProcess(); break;
      default: Send(); break;
    }
  } catch (const kw::Exception&) {
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed sockets
  return 0;
}
