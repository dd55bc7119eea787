/*
 * Runs one drag at a time between widgets of this program, without the platform's own drag and
 * drop. BeginDrag creates an object that filters the application's mouse and key events; a move
 * past the start distance begins the drag, further moves ask the widget below for its answer, and
 * a release, Esc or CancelDrag ends in Finish. Drop targets are found through a child object on
 * the widget, so no separate list of them is kept. gDrag points to the current drag, also while it
 * still waits for the start distance.
 */
#include "controls/DragDrop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <memory>

namespace kw::controls {
namespace {

// The drop target of a widget, kept as its child so that it goes with the widget.
class TDropTargetHook : public QObject {
 public:
  TDropTargetHook(QWidget* widget, TDropTarget target) : QObject(widget), target_(std::move(target)) {
    setObjectName(QStringLiteral("kwDropTarget"));
  }
  const TDropTarget& Target() const { return target_; }

 private:
  TDropTarget target_;
};

// Null when the widget has no hook of its own. Direct children alone are searched, or a target
// nested deeper would make its container look like one.
TDropTargetHook* HookOf(const QWidget* widget) {
  return widget->findChild<TDropTargetHook*>(QStringLiteral("kwDropTarget"), Qt::FindDirectChildrenOnly);
}

// The running drag: watches the application's mouse and key events until the drop or the cancel.
// A child of the source, so it ends with the source.
class TDragControl : public QObject {
 public:
  TDragControl(QWidget* source, bool immediate, QPoint pressGlobal, TDragSource events);
  ~TDragControl() override;
  bool Started() const { return started_; }
  QWidget* ImageWindow() const { return image_.get(); }
  void Finish(bool drop, QPoint global);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Start(QPoint global);
  void ShowImage(QPoint global);
  void Move(QPoint global);
  QWidget* TargetAt(QPoint global) const;

  QWidget* source_;
  TDragSource events_;
  QPoint pressGlobal_;
  bool started_ = false;
  QPointer<QWidget> target_;
  // The last answer of target_'s OnDragOver; without such a handler it stays false and nothing can
  // be dropped there.
  bool accepted_ = false;
  std::unique_ptr<QLabel> image_;
  QPoint hotSpot_;
};

TDragControl* gDrag = nullptr;

TDragControl::TDragControl(QWidget* source, bool immediate, QPoint pressGlobal, TDragSource events)
    : QObject(source), source_(source), events_(std::move(events)), pressGlobal_(pressGlobal) {
  gDrag = this;
  qApp->installEventFilter(this);
  if (immediate) Start(pressGlobal);
}

TDragControl::~TDragControl() {
  if (gDrag == this) gDrag = nullptr;
  // Undoes the setOverrideCursor of Start; Qt stacks these cursors, so the two calls must stay
  // paired.
  if (started_) QApplication::restoreOverrideCursor();
}

void TDragControl::Start(QPoint global) {
  // Set before the handler runs, so Dragging() already answers true inside OnStartDrag.
  started_ = true;
  QApplication::setOverrideCursor(Qt::ForbiddenCursor);
  if (events_.OnStartDrag) events_.OnStartDrag();
  ShowImage(global);
}

// A see-through window that lets the mouse through to the targets below it.
void TDragControl::ShowImage(QPoint global) {
  if (!events_.DragImage) return;
  const TDragImage drag = events_.DragImage();
  if (drag.image.isNull()) return;
  image_ = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                                                 Qt::WindowDoesNotAcceptFocus);
  image_->setObjectName(QStringLiteral("kwDragImage"));
  image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  image_->setAttribute(Qt::WA_ShowWithoutActivating);
  image_->setPixmap(drag.image);
  image_->resize(drag.image.size());
  image_->setWindowOpacity(0.6);
  hotSpot_ = drag.hotSpot;
  image_->move(global - hotSpot_);
  image_->show();
}

// Climbs from the widget under the mouse to the nearest one with a hook, so a label inside a
// target panel yields the panel. When the application finds no widget there, or finds the image
// window, the source's own window is searched by geometry instead.
QWidget* TDragControl::TargetAt(QPoint global) const {
  QWidget* widget = QApplication::widgetAt(global);
  if (widget && image_ && widget->window() == image_.get()) widget = nullptr;
  if (!widget) {
    QWidget* top = source_->window();
    widget = top->rect().contains(top->mapFromGlobal(global)) ? top->childAt(top->mapFromGlobal(global)) : nullptr;
    if (!widget && top->rect().contains(top->mapFromGlobal(global))) widget = top;
  }
  for (; widget; widget = widget->parentWidget())
    if (HookOf(widget)) return widget;
  return nullptr;
}

void TDragControl::Move(QPoint global) {
  if (image_) image_->move(global - hotSpot_);
  QWidget* target = TargetAt(global);
  // A target deleted during the drag has turned target_ null and gets no leave call; otherwise the
  // old target hears leave before the new one hears enter.
  if (target != target_) {
    if (target_ && HookOf(target_)->Target().OnDragOver)
      HookOf(target_)->Target().OnDragOver(source_, target_->mapFromGlobal(global), dsDragLeave);
    target_ = target;
    accepted_ = false;
    if (target_ && HookOf(target_)->Target().OnDragOver)
      accepted_ = HookOf(target_)->Target().OnDragOver(source_, target_->mapFromGlobal(global), dsDragEnter);
  } else if (target_ && HookOf(target_)->Target().OnDragOver) {
    accepted_ = HookOf(target_)->Target().OnDragOver(source_, target_->mapFromGlobal(global), dsDragMove);
  }
  QApplication::changeOverrideCursor(accepted_ ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void TDragControl::Finish(bool drop, QPoint global) {
  qApp->removeEventFilter(this);
  // Guarded, because OnDragDrop may delete the target; OnEndDrag then receives null.
  QPointer<QWidget> target = target_;
  const bool dropped = drop && started_ && target && accepted_;
  QPoint pos = target ? target->mapFromGlobal(global) : QPoint();
  if (started_ && target && !dropped && HookOf(target)->Target().OnDragOver)
    HookOf(target)->Target().OnDragOver(source_, pos, dsDragLeave);
  if (dropped && HookOf(target)->Target().OnDragDrop) HookOf(target)->Target().OnDragDrop(source_, pos);
  // From here on the object just waits for its deletion. With the handlers moved out and gDrag
  // cleared, OnEndDrag can begin another drag without finishing this one a second time.
  const TDragSource events = std::move(events_);
  const bool started = started_;
  image_.reset();
  deleteLater();
  gDrag = nullptr;
  if (started && events.OnEndDrag) events.OnEndDrag(dropped ? target.data() : nullptr, dropped ? pos : QPoint());
}

bool TDragControl::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint global = mouse->globalPosition().toPoint();
      if (!started_) {
        if (!(mouse->buttons() & Qt::LeftButton)) return false;
        // With a start distance of 10, a move from (100, 100) to (104, 105) adds up to 9 and still
        // goes to the source; (105, 105) gives 10 and starts the drag.
        if ((global - pressGlobal_).manhattanLength() < QApplication::startDragDistance()) return false;
        Start(global);
      }
      Move(global);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return started_;
      const bool started = started_;
      Finish(true, mouse->globalPosition().toPoint());
      return started;  // a release before the drag started is the source's own click
    }
    case QEvent::KeyPress:
      if (started_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Finish(false, QCursor::pos());
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

void SetDropTarget(QWidget* widget, TDropTarget target) {
  delete HookOf(widget);
  new TDropTargetHook(widget, std::move(target));
}

void BeginDrag(QWidget* source, bool immediate, QPoint pressGlobal, TDragSource events) {
  // An earlier drag is finished first, so two drags never filter events together; its source hears
  // OnEndDrag only if that drag had started.
  CancelDrag();
  new TDragControl(source, immediate, pressGlobal, std::move(events));
}

bool Dragging() { return gDrag && gDrag->Started(); }

QWidget* DragImageWindow() { return gDrag ? gDrag->ImageWindow() : nullptr; }

void CancelDrag() {
  if (gDrag) gDrag->Finish(false, QCursor::pos());
}

}  // namespace kw::controls
