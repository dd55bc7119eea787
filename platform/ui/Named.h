#pragma once
// Windows find their controls by object name: the tests, the language list and the saved state.

#include <QString>
#include <utility>

namespace kw::ui {

// A new object of type T built from `args` (its parent among them) and named `name`.
template <class T, class... Args>
T* Named(const char* name, Args&&... args) {
  auto* object = new T(std::forward<Args>(args)...);
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

}  // namespace kw::ui
