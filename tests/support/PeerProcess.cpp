#include "tests/support/PeerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kw::test {

namespace {

// How long a peer may take to start on a machine busy with other work.
constexpr int kStartMs = 60000;
// How many ports a peer that is told its port is tried on.
constexpr int kPortAttempts = 20;

QString LoopbackHost(quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); }

// The inodes of the sockets listening on 127.0.0.1:`port`, as /proc/net/tcp lists them.
QList<QByteArray> ListeningInodes(quint16 port) {
  QFile table(QStringLiteral("/proc/net/tcp"));
  if (!table.open(QIODevice::ReadOnly)) return {};
  const QByteArray local = QByteArray::number(htonl(INADDR_LOOPBACK), 16).rightJustified(8, '0').toUpper() + ':' +
                           QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
  QList<QByteArray> inodes;
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() > 9 && fields[1] == local && fields[3] == "0A") inodes.append(fields[9]);
  }
  return inodes;
}

}  // namespace

PeerProcess::PeerProcess(const QString& program, const QStringList& args) {
  if (Start(program, args)) port_ = ReadPort();
  if (!port_)
    ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString()
                  << " did not say its port: " << Output().toStdString();
}

PeerProcess::PeerProcess(const QString& program, const ArgsForPort& argsForPort) {
  for (int attempt = 0; attempt < kPortAttempts && !port_; ++attempt) {
    // A port free a moment ago; another program may take it first, and then this one tries again.
    const quint16 candidate = UnusedPort().Port();
    if (!Start(program, argsForPort(candidate))) break;
    if (ListensOn(candidate)) port_ = candidate;
    else Stop();
  }
  if (!port_) ADD_FAILURE() << program.toStdString() << " did not listen: " << Output().toStdString();
}

PeerProcess::~PeerProcess() { Stop(); }

QString PeerProcess::Host() const { return LoopbackHost(port_); }

QByteArray PeerProcess::Output() const {
  QFile log(dir_.filePath(QStringLiteral("stderr")));
  return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

bool PeerProcess::Start(const QString& program, const QStringList& args) {
  process_.setStandardErrorFile(dir_.filePath(QStringLiteral("stderr")), QIODevice::Append);
  process_.start(program, args);
  if (process_.waitForStarted(kStartMs)) return true;
  ADD_FAILURE() << "cannot start " << program.toStdString() << ": " << process_.errorString().toStdString();
  return false;
}

quint16 PeerProcess::ReadPort() {
  const QDeadlineTimer deadline(kStartMs);
  while (!process_.canReadLine() && process_.waitForReadyRead(int(deadline.remainingTime()))) {
  }
  // Only the first line is the port; the peer may write more later, which nobody reads.
  process_.setReadChannel(QProcess::StandardOutput);
  bool ok = false;
  const uint port = process_.canReadLine() ? process_.readLine().trimmed().toUInt(&ok) : 0;
  process_.closeReadChannel(QProcess::StandardOutput);
  return ok && port > 0 && port <= 0xFFFF ? quint16(port) : 0;
}

bool PeerProcess::ListensOn(quint16 port) {
  const QDeadlineTimer deadline(kStartMs);
  while (!deadline.hasExpired()) {
    // The process that bound the socket holds it: the peer itself, not one that was there first.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(process_.processId()));
    for (const QByteArray& inode : ListeningInodes(port))
      for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget().endsWith(QStringLiteral("socket:[%1]").arg(QString::fromLatin1(inode)))) return true;
    // Ends early when the peer gives up, as it does on a port already taken.
    if (process_.waitForFinished(100) || process_.state() == QProcess::NotRunning) return false;
  }
  return false;
}

void PeerProcess::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(10000);
  }
}

UnusedPort::UnusedPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Without SO_REUSEADDR: no other socket can bind the port while this one holds it.
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot hold a port on 127.0.0.1";
    return;
  }
  port_ = ntohs(address.sin_port);
}

UnusedPort::~UnusedPort() {
  if (socket_ >= 0) ::close(socket_);
}

QString UnusedPort::Host() const { return LoopbackHost(port_); }

}  // namespace kw::test
