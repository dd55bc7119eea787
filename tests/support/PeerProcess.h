#pragma once
// Peer programs on loopback, each on a port no other program can hold while it runs, so test
// programs running at the same time never reach each other's peers; and a port nobody listens on.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace kw::test {

// A peer program stopped with SIGTERM when the object goes.
class PeerProcess {
 public:
  // The peer binds 127.0.0.1 port 0 itself and writes the port's number as its first line on
  // standard output.
  PeerProcess(const QString& program, const QStringList& args);
  // For a peer that can only be told its port: started on a port that was free, and again on
  // another while it fails, until its own process holds the port's listening socket.
  using ArgsForPort = std::function<QStringList(quint16 port)>;
  PeerProcess(const QString& program, const ArgsForPort& argsForPort);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool Running() const { return port_ != 0; }
  quint16 Port() const { return port_; }
  // "127.0.0.1:PORT"
  QString Host() const;
  // What the peer wrote on standard error.
  QByteArray Output() const;

 private:
  bool Start(const QString& program, const QStringList& args);
  quint16 ReadPort();
  bool ListensOn(quint16 port);
  void Stop();

  QTemporaryDir dir_;
  QProcess process_;
  quint16 port_ = 0;
};

// A port on 127.0.0.1 that nobody listens on while the object lives: a socket holds it bound but
// never listens, so connecting there is refused and no other program can take the port meanwhile.
class UnusedPort {
 public:
  UnusedPort();
  ~UnusedPort();
  UnusedPort(const UnusedPort&) = delete;
  UnusedPort& operator=(const UnusedPort&) = delete;

  quint16 Port() const { return port_; }
  // "127.0.0.1:PORT"
  QString Host() const;

 private:
  int socket_ = -1;
  quint16 port_ = 0;
};

}  // namespace kw::test
