#include "platform/ui/LockKeys.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "platform/ui/LockKeysX11.h"

namespace kw::ui {
namespace {

Display* ProgramDisplay() {
#if QT_CONFIG(xcb)
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
#else
  return nullptr;
#endif
}

// The reader and writer tests put in place; empty: the system's.
struct TLockHooks {
  TLockStateReader reader;
  TLockStateWriter writer;
};

TLockHooks& Hooks() {
  static TLockHooks hooks;
  return hooks;
}

}  // namespace

std::optional<TLockState> ReadX11LockState(Display* display) {
  // By name: which indicator bit is which depends on the keymap.
  const auto on = [display](const char* name) -> std::optional<bool> {
    Bool state = False;
    if (!XkbGetNamedIndicator(display, XInternAtom(display, name, False), nullptr, &state, nullptr, nullptr))
      return std::nullopt;
    return state != False;
  };
  const std::optional<bool> num = on("Num Lock"), caps = on("Caps Lock");
  if (!num || !caps) return std::nullopt;
  return TLockState{*num, *caps};
}

bool WriteX11LockState(Display* display, const TLockState& state) {
  // Caps Lock is the core Lock modifier; Num Lock is whichever modifier the keymap gives its key.
  const unsigned numMask = XkbKeysymToModifiers(display, XK_Num_Lock);
  if (numMask == 0) return false;
  const unsigned affect = numMask | LockMask;
  const unsigned values = (state.numLock ? numMask : 0) | (state.capsLock ? LockMask : 0);
  if (!XkbLockModifiers(display, XkbUseCoreKbd, affect, values)) return false;
  XSync(display, False);
  return true;
}

std::optional<TLockState> ReadLockState() {
  if (Hooks().reader) return Hooks().reader();
  Display* display = ProgramDisplay();
  return display ? ReadX11LockState(display) : std::nullopt;
}

bool WriteLockState(const TLockState& state) {
  if (Hooks().writer) return Hooks().writer(state);
  Display* display = ProgramDisplay();
  return display && WriteX11LockState(display, state);
}

void SetLockStateReader(TLockStateReader reader) { Hooks().reader = std::move(reader); }

void SetLockStateWriter(TLockStateWriter writer) { Hooks().writer = std::move(writer); }

}  // namespace kw::ui
