#pragma once
// The keyboard's Num Lock and Caps Lock. On X11 they are read and switched through XKB; a windowing
// system that tells no client (Wayland, the offscreen platform) gives nullopt and switches nothing,
// and the caller keeps what it knew last. Tests put a reader and a writer of their own in place.

#include <functional>
#include <optional>

namespace kw::ui {

struct TLockState {
  bool numLock = true;
  bool capsLock = false;
};

std::optional<TLockState> ReadLockState();
// Locks or unlocks both keys as `state` has them; false when the windowing system allows no
// program to.
bool WriteLockState(const TLockState& state);

// Replace the reader and the writer; an empty function puts the system's back.
using TLockStateReader = std::function<std::optional<TLockState>()>;
void SetLockStateReader(TLockStateReader reader);
using TLockStateWriter = std::function<bool(const TLockState&)>;
void SetLockStateWriter(TLockStateWriter writer);

}  // namespace kw::ui
