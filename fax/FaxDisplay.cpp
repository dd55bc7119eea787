#include "fax/FaxDisplay.h"

#include <QVariant>

namespace kw::fax {

void TFxDisplayHolder::SetPosition(TPosition position) {
  position_ = position;
  if (window_) window_->setProperty(kPositionProperty, int(position));
}

void TFxDisplayHolder::SetCtl3D(bool on) {
  ctl3D_ = on;
  if (window_) window_->setProperty(kCtl3DProperty, on);
}

// The window shows and hides itself as transfers come and go: its own state is the one to tell.
bool TFxDisplayHolder::Visible() const { return window_ ? window_->property("visible").toBool() : visible_; }

void TFxDisplayHolder::SetVisible(bool on) {
  visible_ = on;
  if (window_) window_->setProperty("visible", on);
}

void TFxDisplayHolder::StartDisplay() {
  CreateDisplay();
  if (!window_) return;
  if (const QVariant position = window_->property(kPositionProperty); position.isValid())
    position_ = TPosition(position.toInt());
  if (const QVariant ctl3D = window_->property(kCtl3DProperty); ctl3D.isValid()) ctl3D_ = ctl3D.toBool();
  visible_ = window_->property("visible").toBool();
}

}  // namespace kw::fax
