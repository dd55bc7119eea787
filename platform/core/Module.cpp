#include "platform/core/Module.h"

#include <QCoreApplication>
#include <QFile>
#include <dlfcn.h>

#include "platform/core/Exception.h"

namespace kw::core {

void* ModuleEntry(const QString& path, const char* entry) {
  // Never unloaded: what it made may live as long as the program.
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw kw::Exception(QStringLiteral("Cannot load %1: %2").arg(path, QString::fromLocal8Bit(dlerror())));
  void* function = dlsym(handle, entry);
  if (!function) throw kw::Exception(QStringLiteral("%1 has no entry %2").arg(path, QString::fromLatin1(entry)));
  return function;
}

QString ModuleFolder() { return QCoreApplication::applicationDirPath(); }

}  // namespace kw::core
