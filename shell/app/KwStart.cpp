// The start of Kwoffice: the program reaches its tables through the database engine, a shared
// library that the engine's installation put into the shared engine folder and registered. This
// start loads the registered engine by its path, then the program body beside itself, into this
// one process, and runs the body with every argument. The body's own need of the engine is then
// met by the engine already loaded.

#include "platform/db/EngineLocation.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace {

constexpr char kProgramBody[] = "kwoffice-main.so";
constexpr char kProgramEntry[] = "KwOfficeMain";

std::string OwnFolder(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string self = n > 0 ? std::string(buffer, size_t(n)) : (realpath(argv0, buffer) ? buffer : argv0);
  const size_t slash = self.find_last_of('/');
  return slash == std::string::npos ? "." : self.substr(0, slash);
}

int CannotStart(const std::string& what, const char* why) {
  std::fprintf(stderr, "Kwoffice cannot start %s: %s\n", what.c_str(), why ? why : "unknown error");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const QString engine = kw::db::RegisteredEngineFolder();
  if (!engine.isEmpty()) {
    const QString library = engine + u'/' + QString::fromLatin1(kw::db::kEngineLibrary);
    if (!QFileInfo::exists(library)) {
      std::fprintf(stderr, "Kwoffice cannot start: the database engine %s is missing from %s. Install Ve Ruvevu again.\n",
                   kw::db::kEngineLibrary, qPrintable(engine));
      return 1;
    }
    // Never unloaded: the process ends with it.
    if (!dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_GLOBAL))
      return CannotStart(library.toStdString(), dlerror());
  }
  const std::string body = OwnFolder(argv[0]) + "/" + kProgramBody;
  void* program = dlopen(body.c_str(), RTLD_LAZY);
  if (!program) return CannotStart(body, dlerror());
  using TProgramEntry = int (*)(int, char**);
  const auto run = reinterpret_cast<TProgramEntry>(dlsym(program, kProgramEntry));
  if (!run) return CannotStart(body, dlerror());
  return run(argc, argv);
}
