#pragma once
// Components find their partners (port, status display, log) among the objects of their owner, as
// a form's components find each other when none was linked by hand.

#include <QObject>

namespace kw::fax {

// The first object of type T under `owner` that `wanted` accepts, depth first.
template <class T, class Wanted>
T* FindOnOwner(const QObject* owner, const Wanted& wanted) {
  if (!owner) return nullptr;
  for (QObject* child : owner->children()) {
    if (auto* found = dynamic_cast<T*>(child); found && wanted(*found)) return found;
    if (T* found = FindOnOwner<T>(child, wanted)) return found;
  }
  return nullptr;
}

}  // namespace kw::fax
