#pragma once
// Code that needs a large library (networking, printing) lives in a module beside the program and
// is loaded when it is first used, so that starting the program never waits for those libraries.

#include <QString>

namespace kw::core {

// The named entry function of the module file at `path`, loaded once and kept. Throws
// kw::Exception naming the file when it cannot be loaded or has no such entry.
void* ModuleEntry(const QString& path, const char* entry);

// The program's folder, where its modules are.
QString ModuleFolder();

// The backend a module's entry returns: linked into this program when `linked` is set (test
// programs link the backends in), else taken from the module file in the program's folder.
template <class TBackend>
TBackend& LinkedOrLoaded(TBackend& (*linked)(), const char* module, const char* entry) {
  if (linked) return linked();
  const QString path = ModuleFolder() + u'/' + QString::fromLatin1(module);
  return reinterpret_cast<TBackend& (*)()>(ModuleEntry(path, entry))();
}

}  // namespace kw::core
