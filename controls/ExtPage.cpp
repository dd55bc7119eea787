/*
 * Draws and runs a row of tabs on any side of a page area, either over a stack of sheets or over
 * one shared client widget. The Qt tab bar supplies layout and hit testing, while its owner
 * supplies sizes, painting and selection. Clicks, arrow keys and accelerators all go through the
 * owner's SelectVisibleTab; in both controls a change of selection by the setters runs in Change,
 * where OnChanging can refuse it. Two numberings meet here: the position of a tab in the bar, and
 * the index behind captions, hints and glyphs, which IndexOfVisibleTab gives. Changes that affect
 * sizes end in RefreshTabs, which waits while an update lock is held.
 */
#include "controls/ExtPage.h"

#include "platform/ui/Application.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleOptionFocusRect>
#include <QTabBar>
#include <QToolTip>
#include <algorithm>

// The native row of tabs, drawn by its owner.
class TExtTabBar : public QTabBar {
 public:
  explicit TExtTabBar(TExtTabsBase* owner) : QTabBar(owner), owner_(owner) {
    setMouseTracking(true);
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
    setFocusPolicy(Qt::TabFocus);  // reached by Tab, as a tab control is; a click leaves the focus where it is
  }

 protected:
  // Measures the caption plus padding and glyph, then lets a fixed width or height above zero
  // override its side. A 40 x 14 caption becomes 56 x 22; a 16 x 16 glyph on its left with spacing
  // 4 makes that 76 x 24, and above it 56 x 42.
  QSize tabSizeHint(int index) const override {
    const QSize fixed = owner_->BaseTabSize();
    const bool vertical = owner_->TabPosition() == tabPosLeft || owner_->TabPosition() == tabPosRight;
    QSize text = CaptionSize(owner_->CaptionOf(owner_->IndexOfVisibleTab(index))) + QSize(16, 8);
    if (!owner_->TabGlyphs().Images().empty()) {
      const QSize glyph = owner_->TabGlyphs().Images().front().size();
      if (owner_->TabGlyphs().Position() == glPosLeft)
        text = QSize(text.width() + glyph.width() + owner_->TabGlyphs().Spacing(), std::max(text.height(), glyph.height() + 8));
      else
        text = QSize(std::max(text.width(), glyph.width() + 16), text.height() + glyph.height() + owner_->TabGlyphs().Spacing());
    }
    // The base size is width x height as the base control sees it; side tabs lie along the height.
    QSize size(fixed.width() > 0 ? fixed.width() : (vertical ? text.height() : text.width()),
               fixed.height() > 0 ? fixed.height() : (vertical ? text.width() : text.height()));
    // For side tabs ApplyPosition stores height x width, so a tab height of 35 and width of 70
    // arrive as 35 x 70 and turn into a tab 70 wide and 35 high.
    return vertical ? size.transposed() : size;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    owner_->PaintOutside(painter);
    // The bar always has a current tab; while the active sheet's tab is hidden none is selected.
    const int current = owner_->SelectedVisibleTab();
    for (int i = 0; i < count(); ++i) {
      const bool active = i == current;
      const QRect r = tabRect(i);
      QRect bg = r, fg = r;
      // Only the foreground rectangle moves, the background keeps the tab's place. On each of the
      // four sides the active caption ends up 2 pixels further from the page than the others: on
      // top, for example, it goes up by 1 while the others go down by 1.
      if (active && owner_->TabStyle() == tabStDefault) {
        switch (owner_->TabPosition()) {
          case tabPosLeft: fg.translate(-2, 0); break;
          case tabPosRight: fg.translate(2, 0); break;
          case tabPosTop: fg.translate(0, -1); break;
          case tabPosBottom: break;
        }
      } else if (owner_->TabStyle() == tabStDefault) {
        if (owner_->TabPosition() == tabPosTop) fg.translate(0, 1);
        if (owner_->TabPosition() == tabPosBottom) fg.translate(0, -2);
      }
      const bool button = owner_->TabStyle() == tabStButton;
      if (button) {
        // A row of push buttons, the selected one pressed in.
        qDrawShadePanel(&painter, r.adjusted(1, 1, -1, -1), palette(), active, 2);
        bg = r.adjusted(3, 3, -3, -3);
        fg = active ? bg.translated(1, 1) : bg;
      }
      const int index = owner_->IndexOfVisibleTab(i);
      TOwnerDrawState state = active ? odSelected : 0;
      if (!owner_->IndexEnabled(index)) state |= odDisabled;
      if (active && hasFocus()) state |= odFocus;
      owner_->DoDrawTab(painter, i, active, fg, bg, state);
      // Drawn after the tab's content, so an OnDrawTab handler cannot paint over it.
      if (state & odFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = bg.adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
      }
      if (button) continue;
      painter.setPen(palette().color(QPalette::Mid));
      painter.setBrush(Qt::NoBrush);
      // One pixel less each way, because drawRect's outline reaches one pixel beyond the width and
      // height it is given.
      painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    const int tab = tabAt(event->position().toPoint());
    if (tab < 0 || event->button() != Qt::LeftButton) return QTabBar::mousePressEvent(event);
    // Selection goes through the owner, which asks OnChanging and refuses disabled sheets.
    if (owner_->IndexEnabled(owner_->IndexOfVisibleTab(tab))) owner_->SelectVisibleTab(tab);
    // The base class is not called for a left press, or it would switch the tab by itself and pass
    // over the owner's checks.
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    owner_->SetHotTab(tabAt(event->position().toPoint()));
    QTabBar::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  // Ignored, so that the wheel goes on to the parent instead of switching tabs.
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
  void focusInEvent(QFocusEvent* event) override {
    QTabBar::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QTabBar::focusOutEvent(event);
    update();
  }
  // The arrows step to the neighbouring tab, Home and End to the first and last, passing over the
  // tabs of disabled sheets; the selection goes through the owner, as a click does.
  void keyPressEvent(QKeyEvent* event) override {
    const int current = owner_->SelectedVisibleTab();
    int step = 0, from = current;
    switch (event->key()) {
      case Qt::Key_Left: case Qt::Key_Up: step = -1; break;
      case Qt::Key_Right: case Qt::Key_Down: step = 1; break;
      case Qt::Key_Home: step = 1, from = -1; break;
      case Qt::Key_End: step = -1, from = count(); break;
      default: return QTabBar::keyPressEvent(event);
    }
    event->accept();
    // Arrows with Ctrl or Alt are accepted but change nothing.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return;
    // Stops at the ends without wrapping round. With tab 1 current and tab 2 disabled, Right tries
    // 2, skips it and selects 3; End starts at count() and so tries the last tab first.
    for (int tab = from + step; tab >= 0 && tab < count(); tab += step) {
      if (!owner_->IndexEnabled(owner_->IndexOfVisibleTab(tab))) continue;
      if (tab != current) owner_->SelectVisibleTab(tab);
      return;
    }
  }
  void leaveEvent(QEvent* event) override {
    owner_->SetHotTab(-1);
    QTabBar::leaveEvent(event);
  }

  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      const int tab = tabAt(help->pos());
      const QString hint = owner_->HintOf(tab);
      if (tab < 0 || hint.isEmpty()) {
        QToolTip::hideText();
        // An ignored tooltip event is offered to the parent widget, which may have a hint of its
        // own.
        event->ignore();
        return true;
      }
      // Just below the tab's lower left corner.
      const QRect r = tabRect(tab);
      QToolTip::showText(mapToGlobal(QPoint(r.left() + 3, r.bottom() + 1)), kw::ui::PlainToolTip(hint), this);
      return true;
    }
    return QTabBar::event(event);
  }

 private:
  // Measuring a caption shapes its text, and the bar asks for every tab's size at each change of
  // any tab: each caption is measured once per font.
  QSize CaptionSize(const QString& caption) const {
    const QFont& font = owner_->SizingFont();
    if (font != measuredFont_) {
      captionSizes_.clear();
      measuredFont_ = font;
    }
    auto found = captionSizes_.constFind(caption);
    if (found == captionSizes_.cend())
      found = captionSizes_.insert(caption, QFontMetrics(font).size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption));
    return *found;
  }

  TExtTabsBase* owner_;
  // These two are mutable because the cache is filled from tabSizeHint, which is const.
  mutable QFont measuredFont_;
  mutable QHash<QString, QSize> captionSizes_;
};

// ---- TExtGlyphs / TExtHottrack ----

void TExtGlyphs::SetGlyph(const QPixmap& glyph) {
  glyph_ = glyph;
  Rebuild();
}

void TExtGlyphs::SetNumGlyphs(int count) {
  if (count == numGlyphs_) return;
  numGlyphs_ = std::max(0, count);
  Rebuild();
}

void TExtGlyphs::SetPosition(TExtGlyphPosition position) {
  if (position == position_) return;
  position_ = position;
  owner_->RefreshTabs();
}

void TExtGlyphs::SetSpacing(int spacing) {
  if (spacing == spacing_) return;
  spacing_ = spacing;
  owner_->RefreshTabs();
}

void TExtGlyphs::SetTransparentColor(const QColor& color) {
  if (color == transparentColor_) return;
  transparentColor_ = color;
  Rebuild();
}

// Cuts the strip into numGlyphs_ images of equal width and drops the remainder: 64 pixels for 3
// glyphs give three images 21 wide. A strip narrower than the number of glyphs gives a width of 0
// and no images.
void TExtGlyphs::Rebuild() {
  images_.clear();
  if (numGlyphs_ > 0 && !glyph_.isNull()) {
    // The mask goes on a copy; glyph_ keeps its pixels, so a later change of the transparent
    // colour starts from the full picture.
    QPixmap strip = glyph_;
    strip.setMask(strip.createMaskFromColor(transparentColor_, Qt::MaskInColor));
    const int width = strip.width() / numGlyphs_;
    for (int i = 0; i < numGlyphs_ && width > 0; ++i) images_.push_back(strip.copy(i * width, 0, width, strip.height()));
  }
  owner_->RefreshTabs();
}

void TExtHottrack::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // Hot tracking changes colours alone, so a repaint is enough and no tab is measured again.
  owner_->update();
}

void TExtHottrack::SetTabActiveColor(const QColor& color) {
  activeColor_ = color;
  owner_->update();
}

void TExtHottrack::SetTabInactiveColor(const QColor& color) {
  inactiveColor_ = color;
  owner_->update();
}

// ---- TExtTabsBase ----

TExtTabsBase::TExtTabsBase(QWidget* parent)
    : QWidget(parent), bar_(new TExtTabBar(this)), layout_(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->addWidget(bar_);
  // The colours and fonts are read from the widget once, here, as starting values for the setters.
  color_ = palette().color(QPalette::Window);  // the parent's, as the window around shows it
  activeColor_ = palette().color(QPalette::Button);
  hottrack_.activeColor_ = hottrack_.inactiveColor_ = palette().color(QPalette::Highlight);
  activeFont_ = inactiveFont_ = font();
}

TExtTabsBase::~TExtTabsBase() = default;

// What the bar leaves free, or the whole control while the bar is hidden. QRect's bottom and right
// are inclusive: a bar 25 high at the top has its bottom at 24, so the page begins at 25.
QRect TExtTabsBase::PageArea() const {
  QRect page = rect();
  if (bar_->isHidden()) return page;
  const QRect row = bar_->geometry();
  switch (tabPosition_) {
    case tabPosTop: page.setTop(row.bottom() + 1); break;
    case tabPosBottom: page.setBottom(row.top() - 1); break;
    case tabPosLeft: page.setLeft(row.right() + 1); break;
    case tabPosRight: page.setRight(row.left() - 1); break;
  }
  return page;
}

void TExtTabsBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect page = PageArea();
  painter.fillRect(page, color_);
  if (!OnDrawBkgndInside) return;
  const int tab = SelectedVisibleTab();
  OnDrawBkgndInside(this, painter, tab < 0 ? -1 : IndexOfVisibleTab(tab), page);
}

// Called by the bar with its own painter, before the tabs are drawn. The handler may paint only
// where no tab lies.
void TExtTabsBase::PaintOutside(QPainter& painter) {
  const QBrush parent = parentWidget() ? parentWidget()->palette().window() : palette().window();
  painter.fillRect(bar_->rect(), parent);
  if (!OnDrawBkgndOutside) return;
  QRegion outside(bar_->rect());
  for (int i = 0; i < bar_->count(); ++i) outside -= bar_->tabRect(i);
  painter.save();
  // The clip is set while the painter still uses the bar's coordinates, in which the region was
  // built; after the translation it would land in the wrong place.
  painter.setClipRegion(outside);
  painter.translate(-bar_->pos());  // the event speaks in the control's coordinates
  painter.setBackground(parent);
  OnDrawBkgndOutside(this, painter, outside.translated(bar_->pos()));
  painter.restore();
}

void TExtTabsBase::SetColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void TExtTabsBase::SetTabActiveColor(const QColor& color) {
  if (color == activeColor_) return;
  activeColor_ = color;
  bar_->update();
}

void TExtTabsBase::SetTabInactiveColor(const QColor& color) {
  if (color == inactiveColor_) return;
  inactiveColor_ = color;
  bar_->update();
}

void TExtTabsBase::SetTabActiveFont(const QFont& font) {
  activeFont_ = font;
  RefreshTabs();
}

void TExtTabsBase::SetTabInactiveFont(const QFont& font) {
  inactiveFont_ = font;
  RefreshTabs();
}

// The taller of the two fonts measures every tab, so tabs keep their size when the selection
// moves. Fonts set in points report no pixel size, and their metrics are used instead.
const QFont& TExtTabsBase::SizingFont() const {
  const auto height = [](const QFont& f) { return f.pixelSize() > 0 ? f.pixelSize() : QFontMetrics(f).height(); };
  return height(activeFont_) > height(inactiveFont_) ? activeFont_ : inactiveFont_;
}

void TExtTabsBase::SetTabHeight(int height) {
  if (height == tabHeight_) return;
  tabHeight_ = height;
  ApplyPosition();
}

void TExtTabsBase::SetTabWidth(int width) {
  if (width == tabWidth_) return;
  tabWidth_ = width;
  ApplyPosition();
}

void TExtTabsBase::SetTabHints(const QStringList& hints) { tabHints_ = hints; }

void TExtTabsBase::SetTabPosition(TExtTabPosition position) {
  if (position == tabPosition_) return;
  // Holds back the refresh inside ApplyPosition, so the tabs are measured once, when the lock is
  // released with all fields set.
  BeginTabUpdate();
  const auto vertical = [](TExtTabPosition p) { return p == tabPosLeft || p == tabPosRight; };
  // A size of 0 means measured from the caption. Moving to a side from the top or bottom replaces
  // zeros with fixed sizes, which then stay when the tabs move back.
  if (vertical(position) && !vertical(tabPosition_)) {
    if (tabHeight_ == 0) tabHeight_ = 35;
    if (tabWidth_ == 0) tabWidth_ = 70;
  }
  tabPosition_ = position;
  // Button style exists only on top: a move elsewhere drops the style, just as SetTabStyle moves
  // the tabs to the top when buttons are chosen.
  if (position != tabPosTop && tabStyle_ == tabStButton) tabStyle_ = tabStDefault;
  ApplyPosition();
  EndTabUpdate();
}

void TExtTabsBase::SetTabStyle(TExtTabStyle style) {
  if (style == tabStyle_) return;
  tabStyle_ = style;
  if (style == tabStButton && tabPosition_ != tabPosTop) {
    tabPosition_ = tabPosTop;
    ApplyPosition();
  }
  bar_->update();
}

void TExtTabsBase::SetTabWordWrap(bool wrap) {
  if (wrap == wordWrap_) return;
  wordWrap_ = wrap;
  bar_->update();
}

// Turns the position into a bar shape, a layout direction and a base size. The bar is the first
// item in the layout, so the direction alone decides on which side of the page it lies.
void TExtTabsBase::ApplyPosition() {
  const bool vertical = tabPosition_ == tabPosLeft || tabPosition_ == tabPosRight;
  baseTabSize_ = vertical ? QSize(tabHeight_, tabWidth_) : QSize(tabWidth_, tabHeight_);
  // Both tables are indexed by the position value, so their entries must keep the order of
  // TExtTabPosition: left, right, top, bottom.
  static const QTabBar::Shape kShapes[] = {QTabBar::RoundedWest, QTabBar::RoundedEast, QTabBar::RoundedNorth,
                                           QTabBar::RoundedSouth};
  static const QBoxLayout::Direction kDirections[] = {QBoxLayout::LeftToRight, QBoxLayout::RightToLeft,
                                                     QBoxLayout::TopToBottom, QBoxLayout::BottomToTop};
  bar_->setShape(kShapes[tabPosition_]);
  layout_->setDirection(kDirections[tabPosition_]);
  RefreshTabs();
}

void TExtTabsBase::RefreshTabs() {
  if (updateLock_ > 0) return;
  TabsChanged();
  // Make the bar measure its tabs again.
  bar_->setIconSize(bar_->iconSize());
  bar_->updateGeometry();
  bar_->update();
}

void TExtTabsBase::BeginTabUpdate() { ++updateLock_; }

// Locks nest, and only the release of the outermost one refreshes. A call without a matching begin
// does not take the counter below zero, but it still refreshes.
void TExtTabsBase::EndTabUpdate() {
  if (updateLock_ > 0) --updateLock_;
  if (updateLock_ == 0) RefreshTabs();
}

void TExtTabsBase::SetBarTabs(const QStringList& captions, int current) {
  // The bar's signals are blocked because it changes its current tab by itself when tabs are added
  // or removed, which is no selection by the user.
  const QSignalBlocker block(bar_);
  while (bar_->count() > captions.size()) bar_->removeTab(bar_->count() - 1);
  for (int i = 0; i < captions.size(); ++i) {
    QString plain = captions[i];
    // Strips the accelerator marks but keeps a doubled one as a plain character: "Save && E&xit"
    // becomes "Save & Exit". Character 1 holds the place of the pair while the single marks are
    // removed.
    plain.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace(QChar(1), QChar('&'));
    // Each text set lays a shown bar out again: a language switch leaves most of them as they are.
    if (i < bar_->count()) {
      if (bar_->tabText(i) != plain) bar_->setTabText(i, plain);
    } else
      bar_->addTab(plain);
  }
  // With current at -1 the bar keeps its own current tab; painting and keys ask SelectedVisibleTab
  // instead.
  if (current >= 0 && current < bar_->count()) bar_->setCurrentIndex(current);
  UpdateAccelerators();
}

// Runs a change of selection between its two events. A refusal in OnChanging leaves everything as
// it was and returns false; OnChange comes after apply, so its handler already sees the new state.
bool TExtTabsBase::Change(const std::function<void()>& apply) {
  bool allow = true;
  if (OnChanging) OnChanging(allow);
  if (!allow) return false;
  apply();
  if (OnChange) OnChange();
  return true;
}

int TExtTabsBase::TabIndexAtPos(const QPoint& point) const { return bar_->tabAt(bar_->mapFrom(this, point)); }

// In the control's coordinates, like the point TabIndexAtPos takes; a tab number out of range
// gives an empty rectangle.
QRect TExtTabsBase::GetTabRect(int visibleTab) const {
  if (visibleTab < 0 || visibleTab >= bar_->count()) return {};
  return bar_->tabRect(visibleTab).translated(bar_->pos());
}

void TExtTabsBase::SetHotTab(int visibleTab) {
  // Mouse moves come in numbers, and only a step to another tab is worth a repaint. The bar passes
  // -1 when the mouse leaves it.
  if (!hottrack_.enabled_ || visibleTab == hottrack_.hotTab_) return;
  hottrack_.hotTab_ = visibleTab;
  bar_->repaint();
}

QString TExtTabsBase::HintOf(int visibleTab) const {
  if (visibleTab < 0) return {};
  // There may be fewer hints than tabs: value() gives an empty string past the end, and the bar
  // then shows no tooltip.
  return tabHints_.value(IndexOfVisibleTab(visibleTab));
}

// One shortcut per accelerator key of the captions, made again only when the keys change; a key
// that two captions share activates the first of them, as does a key another control shares.
void TExtTabsBase::UpdateAccelerators() {
  std::vector<QKeySequence> keys;
  for (int tab = 0; tab < bar_->count(); ++tab) {
    const QKeySequence key = QKeySequence::mnemonic(CaptionOf(IndexOfVisibleTab(tab)));
    if (!key.isEmpty() && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  if (keys == acceleratorKeys_) return;
  for (QObject* shortcut : accelerators_) delete shortcut;
  accelerators_.clear();
  acceleratorKeys_ = keys;
  for (const QKeySequence& key : keys) {
    auto* shortcut = new QShortcut(key, this);
    // The shortcut remembers its key, not a tab. Captions can move between tabs while the set of
    // keys stays equal, and then the shortcuts are not made again, so the tab has to be looked up
    // at each press.
    connect(shortcut, &QShortcut::activated, this, [this, key] { ActivateAccelerator(key); });
    connect(shortcut, &QShortcut::activatedAmbiguously, this, [this, key] { ActivateAccelerator(key); });
    accelerators_.push_back(shortcut);
  }
}

void TExtTabsBase::ActivateAccelerator(const QKeySequence& key) {
  for (int tab = 0; tab < bar_->count(); ++tab) {
    if (QKeySequence::mnemonic(CaptionOf(IndexOfVisibleTab(tab))) != key) continue;
    if (IndexEnabled(IndexOfVisibleTab(tab))) SelectVisibleTab(tab);
    // The search ends at the first match even when its sheet is disabled; a later tab with the
    // same key does not step in.
    return;
  }
}

void TExtTabsBase::PaintTabBackground(QPainter& painter, bool active, const QRect& rect) {
  painter.fillRect(rect, active ? activeColor_ : inactiveColor_);
}

// Prepares font, pen, brush and background, then leaves the content to OnDrawTab or else to
// DrawTab. canvas_ is set only during this call, and DrawTab and DrawTabText depend on it.
void TExtTabsBase::DoDrawTab(QPainter& painter, int visibleTab, bool active, const QRect& rectFg, const QRect& rectBg,
                             TOwnerDrawState state) {
  painter.save();
  canvas_ = &painter;
  QFont font = active ? activeFont_ : inactiveFont_;
  QColor textColor = palette().color(QPalette::WindowText);
  const QColor hot = active ? hottrack_.activeColor_ : hottrack_.inactiveColor_;
  if (hottrack_.enabled_ && visibleTab == hottrack_.hotTab_ && hot.isValid()) textColor = hot;
  painter.setFont(font);
  painter.setPen(textColor);
  painter.setBrush(active ? activeColor_ : inactiveColor_);
  PaintTabBackground(painter, active, rectBg);
  const int index = IndexOfVisibleTab(visibleTab);
  try {
    if (OnDrawTab)
      OnDrawTab(this, index, active, rectFg, rectBg, state);
    else
      DrawTab(index, rectFg, state);
  } catch (...) {
    canvas_ = nullptr;
    painter.restore();
    throw;
  }
  canvas_ = nullptr;
  painter.restore();
}

// Places caption and glyph together: the offset given to DrawTabText reserves the glyph's room,
// and the position it returns tells where that room begins.
void TExtTabsBase::DrawTab(int index, const QRect& rect, TOwnerDrawState state) {
  const QString caption = CaptionOf(index);
  const bool disabled = state & odDisabled;
  const bool side = tabPosition_ == tabPosLeft || tabPosition_ == tabPosRight;
  QPoint textPos;
  // A disabled tab shows its caption without the glyph, centred even on a side.
  if (glyphs_.Glyph().isNull() || disabled) {
    if (glyphs_.Glyph().isNull() && side)
      DrawTabText(rect, {8, 0}, caption, 0, disabled, textPos);
    else
      DrawTabText(rect, {0, 0}, caption, 2, disabled, textPos);
    return;
  }
  const auto& images = glyphs_.Images();
  // The image is chosen by index and not by bar position, so hiding a sheet does not shift the
  // glyphs of the sheets after it.
  const QPixmap* glyph = index >= 0 && index < static_cast<int>(images.size()) ? &images[index] : nullptr;
  // Room is kept for the glyph even when the strip has no image for this tab.
  const QSize size = !images.empty() ? images.front().size() : QSize();
  const int spacing = glyphs_.Spacing();
  if (glyphs_.Position() == glPosTop) {
    DrawTabText(rect, {0, size.height() + spacing}, caption, 2, false, textPos);
    if (glyph) canvas_->drawPixmap(rect.left() + (rect.width() - size.width()) / 2, textPos.y(), *glyph);
  } else if (side) {
    DrawTabText(rect, {size.width() + 8 + spacing, 0}, caption, 0, false, textPos);
    if (glyph) canvas_->drawPixmap(rect.left() + 8, rect.top() + (rect.height() - size.height()) / 2, *glyph);
  } else {
    DrawTabText(rect, {size.width() + spacing, 0}, caption, 2, false, textPos);
    if (glyph) canvas_->drawPixmap(textPos.x(), rect.top() + (rect.height() - size.height()) / 2, *glyph);
  }
}

// Alignment is 0 for left, 1 for right and 2 for centred. textPos returns the corner of text and
// reserved offset taken together, where a glyph can be placed.
void TExtTabsBase::DrawTabText(const QRect& rect, QPoint offset, const QString& text, int alignment, bool disabled,
                               QPoint& textPos) {
  QPainter& p = *canvas_;
  int flags = Qt::TextShowMnemonic | (wordWrap_ ? Qt::TextWordWrap : Qt::TextSingleLine);
  flags |= alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
  const QRect r = rect.adjusted(2, 2, -2, -2);
  QRect t = r.adjusted(offset.x(), offset.y(), 0, 0);
  const QRect measured = p.fontMetrics().boundingRect(QRect(0, 0, t.width(), t.height()), flags, text);
  const int textHeight = std::min(measured.height(), t.height());
  const int textWidth = std::min(measured.width(), t.width());
  // Centres the text in the height left below the offset; text taller than that starts at the top.
  t.setTop(t.top() + std::max(0, (t.height() - textHeight) / 2));
  if (alignment == 2) {
    // Centres offset and text as one group. For a tab 104 wide at 0, r starts at 2 and is 100
    // wide; an offset of 20 and a text of 40 put the text at 42 and textPos at 22, so the group
    // spans 22 to 82 with 20 free on both sides.
    t.setLeft(r.left() + offset.x() + (r.width() - textWidth - offset.x()) / 2);
    t.setWidth(textWidth);
  }
  if (disabled) {
    const QPen previous = p.pen();
    // A light copy one pixel down and to the right, under the grey text, gives the engraved look
    // of disabled captions.
    p.setPen(palette().color(QPalette::Light));
    p.drawText(t.translated(1, 1), flags, text);
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(t, flags, text);
    p.setPen(previous);
  } else {
    p.drawText(t, flags, text);
  }
  textPos = QPoint(t.left() - offset.x(), t.top() - offset.y());
}

// ---- TTabSheet ----

TTabSheet::TTabSheet(TExtPageControl* owner) : QWidget(nullptr), owner_(owner) {}

void TTabSheet::SetCaption(const QString& caption) {
  caption_ = caption;
  owner_->SyncTabs();
}

void TTabSheet::SetTabVisible(bool visible) {
  if (visible == tabVisible_) return;
  tabVisible_ = visible;
  owner_->SyncTabs();
}

void TTabSheet::SetSheetEnabled(bool enabled) {
  setEnabled(enabled);
  // The caption and its size stay the same, so the bar is just painted again with the new state.
  owner_->Bar()->update();
}

int TTabSheet::PageIndex() const { return owner_->IndexOfPage(this); }

// Counts the visible sheets before this one; a hidden sheet has no tab and gives -1. With sheets
// A, B and C and B hidden, C has page index 2 but tab index 1.
int TTabSheet::TabIndex() const {
  if (!tabVisible_) return -1;
  int tab = 0;
  for (const TTabSheet* sheet : owner_->pages_) {
    if (sheet == this) return tab;
    if (sheet->tabVisible_) ++tab;
  }
  return -1;
}

// ---- TExtPageControl ----

TExtPageControl::TExtPageControl(QWidget* parent) : TExtTabsBase(parent), stack_(new QStackedWidget(this)) {
  Layout()->addWidget(stack_, 1);
}

TTabSheet* TExtPageControl::AddPage(const QString& caption) {
  auto* sheet = new TTabSheet(this);
  // Set directly, because SetCaption would sync the tabs before the sheet is in pages_.
  sheet->caption_ = caption;
  pages_.push_back(sheet);
  stack_->addWidget(sheet);
  // The first page becomes active without OnChanging or OnChange.
  if (!active_) {
    active_ = sheet;
    stack_->setCurrentWidget(sheet);
  }
  SyncTabs();
  return sheet;
}

// Deletes the sheet, so the caller's pointer is invalid afterwards; a sheet of another control is
// left alone. The events of Change are not raised, even when the active page goes.
void TExtPageControl::RemovePage(TTabSheet* sheet) {
  const int index = IndexOfPage(sheet);
  if (index < 0) return;
  pages_.erase(pages_.begin() + index);
  stack_->removeWidget(sheet);
  if (active_ == sheet) {
    // After the erase, index already names the page that followed. Removing the last of three
    // gives min(2, 1), so the page before it takes over.
    active_ = pages_.empty() ? nullptr : pages_[std::min<size_t>(index, pages_.size() - 1)];
    if (active_) stack_->setCurrentWidget(active_);
  }
  delete sheet;
  SyncTabs();
}

int TExtPageControl::IndexOfPage(const TTabSheet* sheet) const {
  const auto it = std::find(pages_.begin(), pages_.end(), sheet);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

void TExtPageControl::SetActivePage(TTabSheet* sheet) {
  // Foreign and disabled sheets are turned down here, before OnChanging is asked.
  if (sheet == active_ || (sheet && (IndexOfPage(sheet) < 0 || !sheet->SheetEnabled()))) return;
  Change([&] {
    active_ = sheet;
    if (sheet) stack_->setCurrentWidget(sheet);
    SyncTabs();
    RealignPages(false);
  });
}

// The search can start at tabIndex, since a page index is never smaller than its tab index. With
// the second of three sheets hidden, tab 1 starts at page 1, which answers -1, and finds page 2. A
// number without a visible tab throws.
int TExtPageControl::GetPageIndexByTabIndex(int tabIndex) const {
  // A hidden sheet's tab index is -1 too, but it has no visible tab.
  for (int i = tabIndex; tabIndex >= 0 && i < PageCount(); ++i)
    if (pages_[i]->TabIndex() == tabIndex) return i;
  throw EExtPageInvalidCall(QStringLiteral("Function GetPageIndexByTabIndex of component %1 of class %2 was called "
                                           "with an invalid parameter (CurrentTabIndex = %3).")
                                .arg(objectName(), QString::fromLatin1(metaObject()->className()))
                                .arg(tabIndex));
}

void TExtPageControl::RealignPages(bool force) {
  if (force || isVisible()) stack_->update();
}

void TExtPageControl::SelectVisibleTab(int visibleTab) { SetActivePage(pages_.at(GetPageIndexByTabIndex(visibleTab))); }

// Hidden sheets are left out, so positions in the bar match what TabIndex counts.
void TExtPageControl::SyncTabs() {
  QStringList captions;
  for (const TTabSheet* sheet : pages_)
    if (sheet->TabVisible()) captions.append(sheet->Caption());
  SetBarTabs(captions, active_ ? active_->TabIndex() : -1);
  Bar()->updateGeometry();
  Bar()->update();
}

// ---- TExtTabControl ----

TExtTabControl::TExtTabControl(QWidget* parent) : TExtTabsBase(parent), client_(new QWidget(this)) {
  Layout()->addWidget(client_, 1);
}

void TExtTabControl::SetTabs(const QStringList& tabs) {
  tabs_ = tabs;
  // Keeps the selection by number when it still fits. Index 4 with a new list of three falls back
  // to 0, and an empty list gives -1; no event is raised for this.
  if (tabIndex_ >= tabs_.size()) tabIndex_ = tabs_.isEmpty() ? -1 : 0;
  if (tabIndex_ < 0 && !tabs_.isEmpty()) tabIndex_ = 0;
  SetBarTabs(tabs_, tabIndex_);
  RefreshTabs();
}

void TExtTabControl::SetTabIndex(int index) {
  if (index == tabIndex_ || index >= tabs_.size()) return;
  Change([&] {
    tabIndex_ = index;
    // The captions are the same as before; the call moves the bar's current tab with its signals
    // blocked.
    SetBarTabs(tabs_, index);
    Bar()->update();
  });
}

void UseSuiteTabLook(TExtTabsBase& control) {
  QFont font(QStringLiteral("Sans Serif"));
  // A size in pixels keeps the text height independent of the screen's resolution setting.
  font.setPixelSize(11);
  control.SetTabActiveFont(font);
  control.SetTabInactiveFont(font);
  control.SetTabActiveColor(control.palette().color(QPalette::ToolTipBase));
  control.SetTabInactiveColor(control.palette().color(QPalette::Base));
}
