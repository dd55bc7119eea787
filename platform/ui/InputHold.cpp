#include "platform/ui/InputHold.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QTimer>
#include <algorithm>


namespace kw::ui {
namespace {

std::vector<TInputHold*>& ActiveHolds() {
  static std::vector<TInputHold*> holds;
  return holds;
}

// Windows asked to close while held; closed when the last hold ends.
std::vector<QPointer<QWidget>>& CloseLater() {
  static std::vector<QPointer<QWidget>> windows;
  return windows;
}

// Controls that take input under every hold (see AllowAlways).
std::vector<QPointer<QWidget>>& AlwaysAllowed() {
  static std::vector<QPointer<QWidget>> widgets;
  return widgets;
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

// The widget an input event works on: shortcuts and actions act for the widget they belong to.
QWidget* TargetOf(QObject* receiver) {
  if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget;
  // The window system's window passes the event on to the widget under it, judged there: held
  // here, a click on Cancel would never reach it.
  if (receiver->isWindowType()) return nullptr;
  if (auto* shortcut = qobject_cast<QShortcut*>(receiver)) return qobject_cast<QWidget*>(shortcut->parent());
  // An action's shortcut fires for whatever window is active.
  return QApplication::activeWindow();
}

bool Contains(const std::vector<QPointer<QWidget>>& widgets, const QWidget* widget) {
  return std::any_of(widgets.begin(), widgets.end(), [&](const QPointer<QWidget>& held) {
    return held && (held == widget || held->isAncestorOf(widget));
  });
}

}  // namespace

class TInputHoldFilter : public QObject {
 public:
  static TInputHoldFilter& Instance() {
    static auto* filter = new TInputHoldFilter;
    return *filter;
  }

  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (ActiveHolds().empty()) return false;
    if (event->type() == QEvent::Close) return HoldClose(receiver, event);
    if (event->type() == QEvent::Show) {
      CloseHeldPopup(receiver);
      return false;
    }
    if (!IsUserInput(event->type())) return false;
    QWidget* target = TargetOf(receiver);
    if (!target || !(IsHeldWindow(target->window()) || IsHeldPopup(target->window())) || IsCancel(target)) return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) EscapePressed();
    return true;
  }

  static void EscapePressed() {
    if (QAbstractButton* cancel = FirstCancelButton()) {
      cancel->click();
      return;
    }
    RunCancels([](const TInputHold& hold) { return hold.escapeCancels_; });
  }

  // Copied first: a cancel handler may end a hold, which changes the list.
  template <class Which>
  static void RunCancels(Which which) {
    std::vector<std::function<void()>> cancels;
    for (const TInputHold* hold : ActiveHolds())
      if (hold->onClose_ && which(*hold)) cancels.push_back(hold->onClose_);
    for (const auto& cancel : cancels) cancel();
  }

  // A menu that pops up meanwhile belongs to the window it opened from; one of no window (the
  // tray icon's) could start any action, so it is held too (and so closed, below).
  static bool IsHeldPopup(const QWidget* window) {
    if (window->windowType() != Qt::Popup) return false;
    const QWidget* opener = window->parentWidget();
    return !opener || (IsHeldWindow(opener->window()) && !IsCancel(opener));
  }

  static bool IsCancel(const QWidget* widget) {
    if (Contains(AlwaysAllowed(), widget)) return true;
    return std::any_of(ActiveHolds().begin(), ActiveHolds().end(), [&](const TInputHold* hold) {
      return Contains(hold->cancel_, widget);
    });
  }

  static bool IsHeldWindow(const QWidget* window) {
    return std::any_of(ActiveHolds().begin(), ActiveHolds().end(),
                       [&](const TInputHold* hold) { return window && Contains(hold->held_, window); });
  }

  static QAbstractButton* FirstCancelButton() {
    for (TInputHold* hold : ActiveHolds())
      for (const QPointer<QWidget>& widget : hold->cancel_) {
        auto* button = qobject_cast<QAbstractButton*>(widget.data());
        if (button && button->isEnabled() && button->isVisible()) return button;
      }
    return nullptr;
  }

  // A menu grabs the pointer and keyboard of the whole screen; held, it could be neither used nor
  // closed, so one that would be held is closed instead.
  static void CloseHeldPopup(QObject* receiver) {
    auto* popup = qobject_cast<QWidget*>(receiver);
    if (!popup || !popup->isWindow() || !IsHeldPopup(popup)) return;
    // From the event loop: the popup is half shown while its Show event runs.
    QTimer::singleShot(0, popup, [popup] { ClosePopup(*popup); });
  }

  static void ClosePopup(QWidget& popup) {
    if (!popup.close()) popup.hide();
  }

  static void CloseOpenPopups() {
    // Each close takes the popup off the stack; one that would not go is hidden, so this ends.
    while (QWidget* popup = QApplication::activePopupWidget()) {
      ClosePopup(*popup);
      if (popup == QApplication::activePopupWidget()) break;
    }
  }

 private:
  bool HoldClose(QObject* receiver, QEvent* event) {
    auto* window = qobject_cast<QWidget*>(receiver);
    // A window given whole as a Cancel control handles its own close.
    if (!window || !window->isWindow() || !IsHeldWindow(window) || IsCancel(window)) return false;
    event->ignore();
    if (!Contains(CloseLater(), window)) CloseLater().emplace_back(window);
    RunCancels([window](const TInputHold& hold) { return Contains(hold.held_, window); });
    return true;
  }
};

TInputHold::TInputHold(std::vector<QWidget*> cancel, std::function<void()> onClose)
    : onClose_(std::move(onClose)) {
  // A menu open now belongs to a window about to be held.
  TInputHoldFilter::CloseOpenPopups();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->windowType() != Qt::Popup) held_.emplace_back(window);
  for (QWidget* widget : cancel) Allow(widget);
  if (ActiveHolds().empty()) qApp->installEventFilter(&TInputHoldFilter::Instance());
  ActiveHolds().push_back(this);
}

TInputHold::~TInputHold() {
  ActiveHolds().erase(std::find(ActiveHolds().begin(), ActiveHolds().end(), this));
  if (!ActiveHolds().empty()) return;
  qApp->removeEventFilter(&TInputHoldFilter::Instance());
  // From the event loop, so the action's own frame has unwound before its window closes.
  for (const QPointer<QWidget>& window : std::exchange(CloseLater(), {}))
    if (window) QTimer::singleShot(0, window, [window] { window->close(); });
}

void TInputHold::Allow(QWidget* widget) {
  if (widget) cancel_.emplace_back(widget);
}

void TInputHold::AllowAlways(QWidget* widget) {
  auto& widgets = AlwaysAllowed();
  widgets.erase(std::remove(widgets.begin(), widgets.end(), nullptr), widgets.end());
  if (widget) widgets.emplace_back(widget);
}

bool TInputHold::Active() { return !ActiveHolds().empty(); }

void TInputHold::Drain() {
  // A window hidden just before is taken off the screen now, and input the window system took
  // until then (a key on it while it was still shown) is fetched, so the holds judge it too.
  QGuiApplication::sync();
  // One turn of the loop may serve only some of its sources; this one goes on until none has
  // anything left, bounded so a source that never runs dry cannot keep it going.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
}

bool TInputHold::Holds(const QWidget* widget) {
  return widget && TInputHoldFilter::IsHeldWindow(widget->window()) && !TInputHoldFilter::IsCancel(widget);
}

}  // namespace kw::ui
