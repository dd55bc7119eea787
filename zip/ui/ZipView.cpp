#include "zip/ui/ZipView.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include "platform/core/Exception.h"
#include "platform/files/TempFiles.h"

namespace kw::zip {

TZipViewFolder::TZipViewFolder() = default;
TZipViewFolder::~TZipViewFolder() = default;

QString TZipViewFolder::Path() {
  if (!dir_) {
    // QTemporaryDir makes its folder with mode 0700.
    auto dir = std::make_unique<QTemporaryDir>(kw::files::PrivateTempFolder() + QStringLiteral("/zipview-XXXXXX"));
    if (!dir->isValid()) throw kw::Exception(QStringLiteral("Cannot make a folder for viewing: %1").arg(dir->errorString()));
    dir_ = std::move(dir);
  }
  return dir_->path();
}

QString TZipViewFolder::CopyOf(const QString& entryName) const {
  const QString copy = copies_.value(entryName);
  return !copy.isEmpty() && QFileInfo::exists(copy) ? copy : QString();
}

void TZipViewFolder::Remember(const QString& entryName, const QString& copy) {
  QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
  copies_.insert(entryName, copy);
}

void TZipViewFolder::Clear() {
  copies_.clear();
  dir_.reset();
}

bool IsProgramOrScript(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray head = file.read(4);
    if (head.startsWith("#!") || head.startsWith("\x7f" "ELF") || head.startsWith("MZ")) return true;
  }
  static const char* const Runnable[] = {
      "application/x-executable",     "application/x-sharedlib",         "application/x-pie-executable",
      "application/x-shellscript",    "application/x-desktop",           "application/x-ms-dos-executable",
      "application/x-msdownload",     "application/x-msi",               "application/x-ms-shortcut",
      "application/x-java-archive",   "application/x-java-jnlp-file",    "application/x-appimage",
      "application/x-executable-script", "application/x-perl",           "text/x-python",
      "text/x-python3",               "application/x-ruby",              "application/x-php",
      "application/javascript",       "text/javascript",                 "application/x-bat",
      "text/x-csh",                   "application/x-csh",               "application/x-powershell",
      "text/vbscript",                "application/x-cd-image",          "application/vnd.appimage",
  };
  const QMimeDatabase db;
  const QMimeType byName = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  const QMimeType byBoth = db.mimeTypeForFile(path);
  for (const char* type : Runnable) {
    const QString name = QString::fromLatin1(type);
    if (byName.inherits(name) || byBoth.inherits(name)) return true;
  }
  static const QStringList Suffixes{"sh", "bash", "zsh", "ksh", "csh", "py", "pl", "rb", "php", "exe", "com", "bat",
                                    "cmd", "msi", "scr", "pif", "vbs", "ps1", "jar", "run", "appimage", "desktop"};
  return Suffixes.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

}  // namespace kw::zip
