#pragma once
// The keyboard's Num Lock and Caps Lock. On X11 they are read through XKB; a windowing system that
// tells no client (Wayland, the offscreen platform) gives nullopt, and the caller keeps what it
// knew last. Tests put a reader of their own in place.

#include <functional>
#include <optional>

namespace kw::ui {

struct TLockState {
  bool numLock = true;
  bool capsLock = false;
};

std::optional<TLockState> ReadLockState();

// Replaces the reader; an empty function puts the system's back.
using TLockStateReader = std::function<std::optional<TLockState>()>;
void SetLockStateReader(TLockStateReader reader);

}  // namespace kw::ui
