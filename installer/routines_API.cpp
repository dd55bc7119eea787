/*
 * Answers the installer's questions about the system with Linux folders, and turns a failed uname
 * or temporary-file creation into EAPIRoutines.
 */
#include "installer/routines_API.h"

#include "installer/exceptions_Brackwell.h"
#include "platform/files/OwnFolders.h"
#include "platform/files/TempFiles.h"

#include <QDir>
#include <QFile>
#include <stdexcept>
#include <sys/utsname.h>

namespace kw::installer {
int GetWindowsPlatform() {
  // Only the success of uname counts; the fields it fills are not read.
  utsname name{};
  if (uname(&name) != 0)
    throw EAPIRoutines(QStringLiteral("Could not get information about the current version of Windows"));
  return 2;
}

QString GetTempFile(bool keep) {
  try {
    const QString path = files::CreateTempFile(QStringLiteral("bat"), QStringLiteral(".tmp"));
    // Without `keep` the returned path names no file any more, so the caller has to create it.
    if (!keep) QFile::remove(path);
    return path;
  } catch (const std::runtime_error&) {
    throw EAPIRoutines(QStringLiteral("Cannot create a temporary file"));
  }
}

QString GetSystemFolder() {
  const QString home = files::OwnHomeFolder();
  // Checked before joining: an empty home would give /.local/lib at the root.
  if (home.isEmpty()) throw EAPIRoutines(QStringLiteral("Could not retrieve the system directroy from windows"));
  return home + QStringLiteral("/.local/lib");
}

QString GetWindowsFolder() { return files::OwnDataHome(); }

QString GetShortPath(const QString& path) { return path; }

}  // namespace kw::installer
