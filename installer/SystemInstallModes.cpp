/*
 * For effective user 0 alone, swaps the umask, which the whole process shares, until destruction.
 */
#include "installer/SystemInstallModes.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kw::installer {

TSystemInstallModes::TSystemInstallModes() {
  if (::geteuid() != 0) return;
  saved_ = ::umask(022);
  set_ = true;
}

TSystemInstallModes::~TSystemInstallModes() {
  if (set_) ::umask(saved_);
}

}  // namespace kw::installer
