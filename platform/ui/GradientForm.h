#pragma once
// Base of the suite's windows. Their captions were drawn as a colour gradient by the old platform;
// here the desktop's window manager draws every caption, so the base keeps the role and the name:
// a dialog window whose modal result follows the class library's numbers (mrOk, mrCancel, ...).

#include <QDialog>

namespace kw::ui {

class TGradientForm : public QDialog {
  Q_OBJECT
 public:
  explicit TGradientForm(QWidget* owner = nullptr) : QDialog(owner) {}

  int ModalResult() const { return result(); }
  // Ends a modal showing with `result` (mrOk, mrCancel, ...), as assigning ModalResult does.
  void SetModalResult(int result) { done(result); }
  // Widens a window narrower than its caption and the frame's buttons, so the caption shows whole;
  // a window that cannot grow stays as it is. Done on showing, and before a window is placed.
  void FitCaption();

 protected:
  // On showing: FitCaption.
  bool event(QEvent* event) override;
};

// The width a window needs for `caption` in the title bar beside the frame's icon and buttons.
int CaptionWidth(const QWidget& window, const QString& caption);

}  // namespace kw::ui
