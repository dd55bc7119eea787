#pragma once
// The lock keys on one X display, for the program's own display and for tests on a display of
// their own.

#include <optional>

#include "platform/ui/LockKeys.h"

typedef struct _XDisplay Display;

namespace kw::ui {

// The lock indicators of `display`; nullopt when its keymap names none.
std::optional<TLockState> ReadX11LockState(Display* display);
// Locks or unlocks Num Lock and Caps Lock on `display`; false when its keymap has no Num Lock.
bool WriteX11LockState(Display* display, const TLockState& state);

}  // namespace kw::ui
