#pragma once
// What every fax status display shares: a display window, made and freed by the concrete display,
// and the window's position mode, 3-D look and visibility, stored here and passed on to it.

#include <QObject>
#include <QPointer>
#include <cstdint>

namespace kw::fax {

// Where a window is placed when it is shown.
enum TPosition : uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter,
};

class TFxDisplayHolder {
 public:
  virtual ~TFxDisplayHolder() = default;

  // The display window; none until the concrete display has made it.
  QObject* DisplayWindow() const { return window_; }
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position);
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool on);
  bool Visible() const;
  void SetVisible(bool on);

 protected:
  virtual void CreateDisplay() {}
  virtual void DestroyDisplay() {}
  // For the concrete constructor: makes the display and takes its settings as they are.
  void StartDisplay();
  // For the concrete CreateDisplay and DestroyDisplay.
  void SetDisplayWindow(QObject* window) { window_ = window; }

 private:
  QPointer<QObject> window_;
  TPosition position_ = poDesigned;
  bool ctl3D_ = true;
  bool visible_ = false;
};

// The names under which a display window carries the settings.
inline constexpr char kPositionProperty[] = "Position";
inline constexpr char kCtl3DProperty[] = "Ctl3D";

}  // namespace kw::fax
