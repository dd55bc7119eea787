#pragma once
// One setup of a product at a time in one installation (a user's own, or the system's): an advisory
// lock on a file beside the registry the run writes. The kernel lets it go when its holder ends,
// however it ends, so a killed setup never leaves it held; its last holder removes the file.

#include <QString>
#include <memory>
#include <utility>

namespace kw::installer {

class TInstallRunLock {
 public:
  ~TInstallRunLock();
  TInstallRunLock(const TInstallRunLock&) = delete;
  TInstallRunLock& operator=(const TInstallRunLock&) = delete;

  // Throws IException when another setup or uninstall of the product holds it, or when the lock
  // file cannot be made.
  static std::unique_ptr<TInstallRunLock> Acquire(const QString& productName);
  // Product names differ only in case name one installation, as its uninstall key does.
  static QString LockFile(const QString& productName);

 private:
  TInstallRunLock(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  QString path_;
};

}  // namespace kw::installer
