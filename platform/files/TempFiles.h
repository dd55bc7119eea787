#pragma once
// Temporary files made safely: each is created with O_EXCL (never an existing file or link) with
// mode 0600 inside a private folder (0700) that the process makes once and removes at exit.

#include <QString>

class QFile;

namespace kw::files {

// The process's private temporary folder, ending without "/". Throws std::runtime_error when it
// cannot be made.
QString PrivateTempFolder();

// Creates a new empty file named prefix + random + suffix in `folder` (default: the private folder)
// with O_EXCL, and returns its path. Throws std::runtime_error on failure.
QString CreateTempFile(const QString& prefix = QStringLiteral("kw"), const QString& suffix = QStringLiteral(".tmp"),
                       const QString& folder = {});

// A temporary file removed when the object goes, unless Release() was called.
class TempFile {
 public:
  explicit TempFile(const QString& prefix = QStringLiteral("kw"), const QString& suffix = QStringLiteral(".tmp"),
                    const QString& folder = {});
  // The same, with `output` opened for writing on the very file that was made.
  TempFile(QFile& output, const QString& prefix, const QString& suffix, const QString& folder);
  // The same, with the file's descriptor kept open for writing: Handle() until CloseHandle().
  struct KeepOpen {};
  TempFile(KeepOpen, const QString& prefix, const QString& suffix, const QString& folder);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const QString& Path() const { return path_; }
  QString Release();
  int Handle() const { return fd_; }
  // Closes the descriptor; false (errno set) when the close reports a failed write.
  bool CloseHandle();

 private:
  QString path_;
  int fd_ = -1;
};

}  // namespace kw::files
