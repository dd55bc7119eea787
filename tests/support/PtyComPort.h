#pragma once
// A pseudo-terminal in place of a serial port: the program opens its near end as COMn (named by
// $KW_COMn, the ports' locks in a folder of the test's own, $KW_LOCK_DIR); the test plays the
// modem at its far end.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace kw::test {

class TPtyComPort {
 public:
  explicit TPtyComPort(int comNumber = 1);
  // Closes the far end and gives both variables back what they held before.
  ~TPtyComPort();
  TPtyComPort(const TPtyComPort&) = delete;
  TPtyComPort& operator=(const TPtyComPort&) = delete;

  // False when no pseudo-terminal could be had; the test then fails.
  bool Ready() const { return master_ >= 0; }
  // The modem's end: reading and writing, without blocking.
  int Master() const { return master_; }
  // The port's end, as the program opens it.
  const QString& Path() const { return path_; }
  // Closes the modem's end now: the line is gone for the port.
  void HangUp();

 private:
  QTemporaryDir lockDir_;
  QByteArray comVariable_;
  QByteArray oldCom_, oldLockDir_;
  bool hadCom_, hadLockDir_;
  int master_ = -1;
  QString path_;
};

}  // namespace kw::test
