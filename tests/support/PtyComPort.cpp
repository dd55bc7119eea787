/*
 * Opens a pseudo-terminal and tells the program under test its path and a lock folder through
 * environment variables. The old values are read in the initialiser list, before the constructor's
 * body overwrites them, and the destructor puts them back. A failed set-up leaves master_ at -1.
 */
#include "tests/support/PtyComPort.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QFile>
#include <QtGlobal>
#include <utility>

namespace kw::test {

namespace {

void Restore(const char* name, bool had, const QByteArray& value) {
  // An unset and an empty variable both read back as an empty array, so the flag decides between
  // setting and unsetting.
  if (had)
    qputenv(name, value);
  else
    qunsetenv(name);
}

}  // namespace

TPtyComPort::TPtyComPort(int comNumber)
    : comVariable_("KW_COM" + QByteArray::number(comNumber)),
      oldCom_(qgetenv(comVariable_.constData())),
      oldLockDir_(qgetenv("KW_LOCK_DIR")),
      hadCom_(qEnvironmentVariableIsSet(comVariable_.constData())),
      hadLockDir_(qEnvironmentVariableIsSet("KW_LOCK_DIR")) {
  qputenv("KW_LOCK_DIR", QFile::encodeName(lockDir_.path()));
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0) return;
  const char* name = ::grantpt(master_) == 0 && ::unlockpt(master_) == 0 ? ::ptsname(master_) : nullptr;
  if (!name || !lockDir_.isValid()) {
    ::close(std::exchange(master_, -1));
    return;
  }
  path_ = QFile::decodeName(name);
  qputenv(comVariable_.constData(), name);
}

void TPtyComPort::HangUp() {
  // The exchange leaves -1 behind, so the destructor does not close the descriptor again after an
  // earlier HangUp.
  if (master_ >= 0) ::close(std::exchange(master_, -1));
}

TPtyComPort::~TPtyComPort() {
  HangUp();
  Restore(comVariable_.constData(), hadCom_, oldCom_);
  Restore("KW_LOCK_DIR", hadLockDir_, oldLockDir_);
}

}  // namespace kw::test
