#pragma once
// Page and tab controls that draw their own tabs: separate colours and fonts for the selected tab
// and the others, an optional glyph per tab, hot tracking, a hint per tab and tabs on any side.
// Selecting from code asks OnChanging (which can veto) and fires OnChange exactly as a click does.

#include <QColor>
#include <QFont>
#include <QKeySequence>
#include <QPixmap>
#include <QRegion>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/core/Exception.h"

class QBoxLayout;
class QPainter;
class QStackedWidget;

enum TExtTabPosition { tabPosLeft, tabPosRight, tabPosTop, tabPosBottom };
enum TExtTabStyle { tabStDefault, tabStButton };
enum TExtGlyphPosition { glPosLeft, glPosTop };
enum TOwnerDrawStateFlag { odSelected = 1, odDisabled = 2, odFocus = 4, odHotLight = 8 };
using TOwnerDrawState = int;

class EExtPageInvalidCall : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

class TExtTabsBase;
class TExtTabBar;

// The glyph strip: one bitmap cut into NumGlyphs images, TransparentColor drawn transparent.
class TExtGlyphs {
 public:
  explicit TExtGlyphs(TExtTabsBase* owner) : owner_(owner) {}
  const QPixmap& Glyph() const { return glyph_; }
  void SetGlyph(const QPixmap& glyph);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int count);
  TExtGlyphPosition Position() const { return position_; }
  void SetPosition(TExtGlyphPosition position);
  int Spacing() const { return spacing_; }
  void SetSpacing(int spacing);
  QColor TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(const QColor& color);
  // The cut images; empty when NumGlyphs is 0 or there is no bitmap.
  const std::vector<QPixmap>& Images() const { return images_; }

 private:
  void Rebuild();
  TExtTabsBase* owner_;
  QPixmap glyph_;
  int numGlyphs_ = 0;
  TExtGlyphPosition position_ = glPosLeft;
  int spacing_ = 5;
  QColor transparentColor_{0xFF, 0x00, 0xFF};
  std::vector<QPixmap> images_;
};

// Hot tracking: the text colour of the tab under the mouse. An invalid colour means none.
class TExtHottrack {
 public:
  explicit TExtHottrack(TExtTabsBase* owner) : owner_(owner) {}
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  QColor TabActiveColor() const { return activeColor_; }
  void SetTabActiveColor(const QColor& color);
  QColor TabInactiveColor() const { return inactiveColor_; }
  void SetTabInactiveColor(const QColor& color);
  int HotTab() const { return hotTab_; }

 private:
  friend class TExtTabsBase;
  TExtTabsBase* owner_;
  bool enabled_ = false;
  QColor activeColor_;
  QColor inactiveColor_;
  int hotTab_ = -1;
};

// What the page and tab controls share; they differ in what a tab stands for.
class TExtTabsBase : public QWidget {
  Q_OBJECT
 public:
  using TExtNbDrawTabEvent =
      std::function<void(QWidget* control, int index, bool activeTab, const QRect& rectFg, const QRect& rectBg,
                         TOwnerDrawState state)>;

  // After the page area was filled with Color: the control, the painter, the current page (a page
  // control's page index, a tab control's TabIndex; -1 without a tab) and the page area.
  using TExtDrawBkgndInside = std::function<void(QWidget* control, QPainter& canvas, int currPage, const QRect& rectBg)>;
  // After the area beside the tabs was filled with the parent's colour, which is the painter's
  // background: the control, the painter (clipped to the area) and the area.
  using TExtDrawBkgndOutside = std::function<void(QWidget* control, QPainter& canvas, const QRegion& rgnBg)>;

  explicit TExtTabsBase(QWidget* parent);
  ~TExtTabsBase() override;

  QColor Color() const { return color_; }
  void SetColor(const QColor& color);
  QColor TabActiveColor() const { return activeColor_; }
  void SetTabActiveColor(const QColor& color);
  QColor TabInactiveColor() const { return inactiveColor_; }
  void SetTabInactiveColor(const QColor& color);
  const QFont& TabActiveFont() const { return activeFont_; }
  void SetTabActiveFont(const QFont& font);
  const QFont& TabInactiveFont() const { return inactiveFont_; }
  void SetTabInactiveFont(const QFont& font);
  TExtGlyphs& TabGlyphs() { return glyphs_; }
  TExtHottrack& Hottrack() { return hottrack_; }
  int TabHeight() const { return tabHeight_; }
  void SetTabHeight(int height);
  int TabWidth() const { return tabWidth_; }
  void SetTabWidth(int width);
  const QStringList& TabHints() const { return tabHints_; }
  void SetTabHints(const QStringList& hints);
  TExtTabPosition TabPosition() const { return tabPosition_; }
  void SetTabPosition(TExtTabPosition position);
  TExtTabStyle TabStyle() const { return tabStyle_; }
  void SetTabStyle(TExtTabStyle style);
  bool TabWordWrap() const { return wordWrap_; }
  void SetTabWordWrap(bool wrap);

  // The size the tab row gets from the base control: width and height swapped for side tabs.
  QSize BaseTabSize() const { return baseTabSize_; }
  // The font the tabs are sized with: the larger tab font; the inactive one on a tie.
  const QFont& SizingFont() const;

  int TabIndexAtPos(const QPoint& point) const;  // visible tab under a point of this control, or -1
  QRect GetTabRect(int visibleTab) const;        // in this control's coordinates; empty when none
  void BeginTabUpdate();
  void EndTabUpdate();
  // While a tab is drawn: the painter bound to it, with the tab's brush and font.
  QPainter* Canvas() const { return canvas_; }

  std::function<void(bool& allowChange)> OnChanging;
  std::function<void()> OnChange;
  TExtNbDrawTabEvent OnDrawTab;
  TExtDrawBkgndInside OnDrawBkgndInside;
  TExtDrawBkgndOutside OnDrawBkgndOutside;
  // The control less its tab row, in the control's coordinates.
  QRect PageArea() const;

  // Default drawing of one tab's glyph and caption. Alignment: 0 left, 1 right, 2 centre.
  virtual void DrawTab(int index, const QRect& rect, TOwnerDrawState state);
  virtual void DrawTabText(const QRect& rect, QPoint offset, const QString& text, int alignment, bool disabled,
                           QPoint& textPos);
  virtual void PaintTabBackground(QPainter& painter, bool active, const QRect& rect);

 protected:
  // What a visible tab stands for: a page index (page control) or the tab index (tab control).
  virtual int IndexOfVisibleTab(int visibleTab) const = 0;
  virtual QString CaptionOf(int index) const = 0;
  virtual bool IndexEnabled(int index) const = 0;
  // A click or accelerator on a visible tab asks to select it.
  virtual void SelectVisibleTab(int visibleTab) = 0;
  // The visible tab of the selection; -1 when none.
  virtual int SelectedVisibleTab() const = 0;
  virtual void TabsChanged() {}
  void paintEvent(QPaintEvent* event) override;

  // Runs the change protocol around `apply`: false when OnChanging vetoes.
  bool Change(const std::function<void()>& apply);
  TExtTabBar* Bar() const { return bar_; }
  QBoxLayout* Layout() const { return layout_; }
  void SetBarTabs(const QStringList& captions, int current);
  void RefreshTabs();

 private:
  friend class TExtTabBar;
  friend class TExtGlyphs;
  friend class TExtHottrack;
  void DoDrawTab(QPainter& painter, int visibleTab, bool active, const QRect& rectFg, const QRect& rectBg,
                 TOwnerDrawState state);
  void SetHotTab(int visibleTab);
  // Fills the tab row (`painter` is the row's) with the parent's colour and lets OnDrawBkgndOutside
  // draw beside the tabs.
  void PaintOutside(QPainter& painter);
  QString HintOf(int visibleTab) const;
  void ApplyPosition();
  void UpdateAccelerators();
  void ActivateAccelerator(const QKeySequence& key);

  TExtTabBar* bar_;
  QBoxLayout* layout_;
  QPainter* canvas_ = nullptr;
  TExtGlyphs glyphs_{this};
  TExtHottrack hottrack_{this};
  QColor color_;
  QColor activeColor_;
  QColor inactiveColor_{160, 160, 164};
  QFont activeFont_;
  QFont inactiveFont_;
  int tabHeight_ = 0;
  int tabWidth_ = 0;
  QSize baseTabSize_{0, 0};
  QStringList tabHints_;
  TExtTabPosition tabPosition_ = tabPosTop;
  TExtTabStyle tabStyle_ = tabStDefault;
  bool wordWrap_ = false;
  int updateLock_ = 0;
  std::vector<QObject*> accelerators_;
  std::vector<QKeySequence> acceleratorKeys_;
};

class TExtPageControl;

// One page of a TExtPageControl. A hidden tab (TabVisible false) keeps its page but shows no tab.
class TTabSheet : public QWidget {
  Q_OBJECT
 public:
  explicit TTabSheet(TExtPageControl* owner);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool visible);
  void SetSheetEnabled(bool enabled);
  // The sheet's own Enabled, whatever its parents are.
  bool SheetEnabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
  TExtPageControl* PageControl() const { return owner_; }
  int PageIndex() const;
  int TabIndex() const;  // the visible tab showing this sheet, or -1

 private:
  friend class TExtPageControl;
  TExtPageControl* owner_;
  QString caption_;
  bool tabVisible_ = true;
};

class TExtPageControl : public TExtTabsBase {
  Q_OBJECT
 public:
  explicit TExtPageControl(QWidget* parent = nullptr);

  // Adds a sheet at the end (owned by the control) and returns it. Does not select it.
  TTabSheet* AddPage(const QString& caption);
  // Removes and deletes a sheet; when it was active the control selects a neighbour without events.
  void RemovePage(TTabSheet* sheet);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const { return pages_.at(index); }
  int IndexOfPage(const TTabSheet* sheet) const;

  TTabSheet* ActivePage() const { return active_; }
  // Assigning the active sheet does nothing; a disabled sheet is refused silently; otherwise
  // OnChanging may veto, then the sheet is shown and OnChange fires.
  void SetActivePage(TTabSheet* sheet);
  // The page index of the sheet shown by visible tab `tabIndex`; EExtPageInvalidCall when none.
  int GetPageIndexByTabIndex(int tabIndex) const;
  void RealignPages(bool force);

 protected:
  int IndexOfVisibleTab(int visibleTab) const override { return GetPageIndexByTabIndex(visibleTab); }
  QString CaptionOf(int index) const override { return pages_.at(index)->Caption(); }
  bool IndexEnabled(int index) const override { return pages_.at(index)->SheetEnabled(); }
  void SelectVisibleTab(int visibleTab) override;
  int SelectedVisibleTab() const override { return active_ ? active_->TabIndex() : -1; }
  void TabsChanged() override { SyncTabs(); }

 private:
  friend class TTabSheet;
  void SyncTabs();
  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
  QStackedWidget* stack_;
};

class TExtTabControl : public TExtTabsBase {
  Q_OBJECT
 public:
  explicit TExtTabControl(QWidget* parent = nullptr);

  const QStringList& Tabs() const { return tabs_; }
  void SetTabs(const QStringList& tabs);
  int TabIndex() const { return tabIndex_; }
  // Assigning the current index, or one at or beyond the tab count, does nothing; otherwise
  // OnChanging may veto, then the tab is selected and OnChange fires.
  void SetTabIndex(int index);
  // Where controls placed on the tab control go.
  QWidget* ClientArea() const { return client_; }

 protected:
  int IndexOfVisibleTab(int visibleTab) const override { return visibleTab; }
  QString CaptionOf(int index) const override { return tabs_.value(index); }
  bool IndexEnabled(int) const override { return true; }
  void SelectVisibleTab(int visibleTab) override { SetTabIndex(visibleTab); }
  int SelectedVisibleTab() const override { return tabIndex_; }

 private:
  QStringList tabs_;
  int tabIndex_ = -1;
  QWidget* client_;
};

// The look the suite gives its page controls (main tabs, document tabs, settings pages): the
// selected tab in the info-background colour, the others in the window colour, small tab fonts.
void UseSuiteTabLook(TExtTabsBase& control);
