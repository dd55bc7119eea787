// The start of Kwoffice: the program reaches its tables through the database engine, a shared
// library that the engine's installation put into the shared engine folder and registered. This
// start finds that folder, lets the dynamic loader look there first, and runs the program beside it
// in its own place (same process), with every argument.

#include "platform/db/EngineLocation.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace {

constexpr char kProgram[] = "kwoffice-main";

std::string OwnFolder(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string self = n > 0 ? std::string(buffer, size_t(n)) : (realpath(argv0, buffer) ? buffer : argv0);
  const size_t slash = self.find_last_of('/');
  return slash == std::string::npos ? "." : self.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  const QString engine = kw::db::RegisteredEngineFolder();
  if (!engine.isEmpty()) {
    if (!QFileInfo::exists(engine + u'/' + QString::fromLatin1(kw::db::kEngineLibrary))) {
      std::fprintf(stderr, "Kwoffice cannot start: the database engine %s is missing from %s. Install Ve Ruvevu again.\n",
                   kw::db::kEngineLibrary, qPrintable(engine));
      return 1;
    }
    QByteArray path = QFile::encodeName(engine);
    const QByteArray old = qgetenv("LD_LIBRARY_PATH");
    if (!old.isEmpty()) path += ':' + old;
    setenv("LD_LIBRARY_PATH", path.constData(), 1);
  }
  const std::string program = OwnFolder(argv[0]) + "/" + kProgram;
  execv(program.c_str(), argv);
  std::fprintf(stderr, "Kwoffice cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 1;
}
