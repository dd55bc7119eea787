#include "installer/routines_API.h"

#include "installer/exceptions_Brackwell.h"
#include "platform/files/TempFiles.h"

#include <QDir>
#include <QFile>
#include <stdexcept>
#include <sys/utsname.h>

namespace kw::installer {
namespace {

QString HomeFolder() {
  const QString home = qEnvironmentVariable("HOME");
  return home.isEmpty() ? QString() : QDir::cleanPath(home);
}

}  // namespace

int GetWindowsPlatform() {
  utsname name{};
  if (uname(&name) != 0)
    throw EAPIRoutines(QStringLiteral("Could not get information about the current version of Windows"));
  return 2;
}

QString GetTempFile(bool keep) {
  try {
    const QString path = files::CreateTempFile(QStringLiteral("bat"), QStringLiteral(".tmp"));
    if (!keep) QFile::remove(path);
    return path;
  } catch (const std::runtime_error&) {
    throw EAPIRoutines(QStringLiteral("Cannot create a temporary file"));
  }
}

QString GetSystemFolder() {
  const QString home = HomeFolder();
  if (home.isEmpty()) throw EAPIRoutines(QStringLiteral("Could not retrieve the system directroy from windows"));
  return home + QStringLiteral("/.local/lib");
}

QString GetWindowsFolder() {
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  if (!data.isEmpty() && QDir::isAbsolutePath(data)) return QDir::cleanPath(data);
  const QString home = HomeFolder();
  if (home.isEmpty()) throw EAPIRoutines(QStringLiteral("Could not retrieve the windows directory from windows"));
  return home + QStringLiteral("/.local/share");
}

QString GetShortPath(const QString& path) { return path; }

}  // namespace kw::installer
