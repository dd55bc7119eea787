#include "platform/ui/LockKeys.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#endif

namespace kw::ui {
namespace {

std::optional<TLockState> SystemLockState() {
#if QT_CONFIG(xcb)
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return std::nullopt;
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
#else
  return std::nullopt;
#endif
}

TLockStateReader& Reader() {
  static TLockStateReader reader;
  return reader;
}

}  // namespace

std::optional<TLockState> ReadLockState() { return Reader() ? Reader()() : SystemLockState(); }

void SetLockStateReader(TLockStateReader reader) { Reader() = std::move(reader); }

}  // namespace kw::ui
