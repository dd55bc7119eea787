/*
 * Displays the pages held by a preview printer as one sheet or two side by side, with paging,
 * zooming, panning, an inch grid, page setup and printing. ScrollBox1Resize turns the zoom entry,
 * the sheet and the viewport into page sizes and positions, and PBPaint then scales the stored
 * page onto its box. The tool buttons and ZoomBox hold the view state themselves, while
 * FCurrentPage and FZoomFactor hold the rest. Handlers change that state first, then call
 * ScrollBox1Resize, GoToPage or UpdateButtons to bring the window into line with it. SetPrinter
 * has to supply the printer before there are pages to show.
 */
#include "words/PrevForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "controls/PasswordInputQuery.h"
#include "controls/SpeedButton.h"
#include "platform/text/WholeNumber.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"
#include "words/PageSetupDlg.h"
#include "words/PrevPrinter.h"
#include "words/ProgressWindow.h"
#include "words/kwRich.h"

namespace kw::words {

namespace {

using kw::ui::Named;

// Indexed by the ZoomBox entry less kFirstStep, so the values must keep the order of the
// percentages in ZoomBox. Entry 6, "100%", gives index 3 and thus 1.0.
const double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
// Positions in ZoomBox. Adding or moving an entry there means changing these values as well, since
// the code compares the current index with them.
enum { kFitPage = 0, kFitWidth = 1, kNoChange = 2, kFirstStep = 3 };

// The zoom tool's cursor: a magnifying glass.
QCursor ZoomCursor() {
  QPixmap glass(32, 32);
  glass.fill(Qt::transparent);
  QPainter p(&glass);
  p.setRenderHint(QPainter::Antialiasing);
  // The wide white stroke goes down first and the narrower black one over it, which leaves a white
  // rim that keeps the cursor visible on dark ground.
  p.setPen(QPen(Qt::white, 4));
  p.drawEllipse(QRectF(3, 3, 16, 16));
  p.drawLine(QPointF(17, 17), QPointF(28, 28));
  p.setPen(QPen(Qt::black, 2));
  p.drawEllipse(QRectF(3, 3, 16, 16));
  p.setPen(QPen(Qt::black, 3));
  p.drawLine(QPointF(17, 17), QPointF(28, 28));
  // The hot spot is the middle of the lens: the circle starts at 3 and is 16 across, so its centre
  // is 3 + 8 = 11 both ways.
  return QCursor(glass, 11, 11);
}

// The glyph of the Words page's print button, when the main window is there.
QIcon PrintGlyph(const QWidget& fallbackStyle) {
  // The button is found by object name among the children of the top-level widgets, so renaming it
  // elsewhere silently brings in the standard icon below.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* print = top->findChild<QToolButton*>(QStringLiteral("WpBtnFilePrint"))) return print->icon();
  return fallbackStyle.style()->standardIcon(QStyle::SP_ComputerIcon);
}

}  // namespace

// Builds the tool bar and the scrolled page area, connects the handlers and sets the starting
// view. The widgets must all exist before the calls at the end, because those write to the label,
// the page boxes and the buttons.
TPreviewForm::TPreviewForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(QStringLiteral("  Ve Ruvevu Print Preview"));
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  resize(800, 600);

  auto* bar = Named<QWidget>("ToolPanel", this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(2);
  CurPageLabel = Named<QLabel>("CurPageLabel", bar);
  CurPageLabel->setToolTip(QStringLiteral("Displays the Current Page of the Document"));
  CurPageLabel->setMinimumWidth(110);
  // Despite its name this button leads to the first page; LastPageSpeed is the one that leads to
  // the last.
  BtnLastPage = SpeedButton(bar, "BtnLastPage", "Go to First Page in Document", QStyle::SP_MediaSkipBackward);
  BtnPriorPage = SpeedButton(bar, "BtnPriorPage", "Move to Previous Page in Document", QStyle::SP_MediaSeekBackward);
  NextPageSpeed = SpeedButton(bar, "NextPageSpeed", "Advance to Next Page in Document", QStyle::SP_MediaSeekForward);
  LastPageSpeed = SpeedButton(bar, "LastPageSpeed", "Go to Last Page in Document", QStyle::SP_MediaSkipForward);
  PageNumSpeed = SpeedButton(bar, "PageNumSpeed", "Go to Page by Page Number", QStyle::SP_FileDialogDetailedView);
  ZoomBox = Named<QComboBox>("ZoomBox", bar);
  ZoomBox->addItems({QStringLiteral("Fit Page"), QStringLiteral("Fit Width"), QStringLiteral("No Change"),
                     QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                     QStringLiteral("125%"), QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("300%"),
                     QStringLiteral("400%")});
  ZoomLabel = Named<QLabel>("ZoomLabel", bar);
  ZoomLabel->setToolTip(QStringLiteral("Displays the Current Zoom Level (100% = normal)"));
  ZoomLabel->setText(QStringLiteral("100%"));
  ZoomLabel->setMinimumWidth(48);
  FitPageBut = SpeedButton(bar, "FitPageBut", "Fit to Page", QStyle::SP_TitleBarNormalButton);
  FitWidthBut = SpeedButton(bar, "FitWidthBut", "Fit to Width", QStyle::SP_ToolBarHorizontalExtensionButton);
  ZoomCursorBut = SpeedButton(bar, "ZoomCursorBut", "Selects the Zoom Tool to zoom in or out", QStyle::SP_FileDialogContentsView);
  HandCursorBut = SpeedButton(bar, "HandCursorBut", "Selects the Hand Tool to pan across the Page", QStyle::SP_ArrowUp);
  GridBut = SpeedButton(bar, "GridBut", "Turns Grid On/Off", QStyle::SP_FileDialogListView);
  OnePageBut = SpeedButton(bar, "OnePageBut", "Display One page at a time", QStyle::SP_FileIcon);
  OnePageBut->setText(QStringLiteral("&1"));
  OnePageBut->setToolButtonStyle(Qt::ToolButtonTextOnly);
  TwoPageBut = SpeedButton(bar, "TwoPageBut", "Display Two pages side by side", QStyle::SP_FileIcon);
  TwoPageBut->setText(QStringLiteral("&2"));
  TwoPageBut->setToolButtonStyle(Qt::ToolButtonTextOnly);
  PageSetupBut = SpeedButton(bar, "PageSetupBut", "Page Setup", QStyle::SP_FileDialogInfoView);
  BtnPrint = SpeedButton(bar, "BtnPrint", "Print the Current Document", QStyle::SP_ComputerIcon);
  BtnPrint->setIcon(PrintGlyph(*this));
  BtnExit = SpeedButton(bar, "BtnExit", "Close the Print Preview window", QStyle::SP_DialogCloseButton);
  for (QToolButton* b : {FitPageBut, FitWidthBut, ZoomCursorBut, HandCursorBut, GridBut, OnePageBut, TwoPageBut})
    b->setCheckable(true);
  // A QButtonGroup is exclusive by default, so checking one tool unchecks the other. The handlers
  // rely on this and test only one button of a pair.
  auto* tools = new QButtonGroup(this);
  tools->addButton(ZoomCursorBut);
  tools->addButton(HandCursorBut);
  auto* pages = new QButtonGroup(this);
  pages->addButton(OnePageBut);
  pages->addButton(TwoPageBut);
  OnePageBut->setChecked(true);

  row->addWidget(CurPageLabel);
  for (QWidget* w : std::initializer_list<QWidget*>{BtnLastPage, BtnPriorPage, NextPageSpeed, LastPageSpeed, PageNumSpeed})
    row->addWidget(w);
  row->addSpacing(8);
  row->addWidget(ZoomBox);
  row->addWidget(ZoomLabel);
  for (QWidget* w : std::initializer_list<QWidget*>{FitPageBut, FitWidthBut, ZoomCursorBut, HandCursorBut, GridBut,
                                                     OnePageBut, TwoPageBut})
    row->addWidget(w);
  row->addSpacing(8);
  row->addWidget(PageSetupBut);
  row->addWidget(BtnPrint);
  row->addWidget(BtnExit);
  row->addStretch(1);

  ScrollBox1 = Named<QScrollArea>("ScrollBox1", this);
  // The form sizes ContainPanel itself in ScrollBox1Resize; a resizable widget would be fitted to
  // the viewport by the scroll area instead.
  ScrollBox1->setWidgetResizable(false);
  // Created without a parent, since setWidget below hands it to the scroll area, which then owns
  // it.
  ContainPanel = Named<QWidget>("ContainPanel");
  ContainPanel->setAutoFillBackground(true);
  QPalette dark = ContainPanel->palette();
  dark.setColor(QPalette::Window, Qt::darkGray);
  ContainPanel->setPalette(dark);
  // Makes a white panel with a box inside it. The box is a plain widget whose painting and mouse
  // input are handled in eventFilter, so without the filter it would stay empty and ignore clicks.
  const auto makePage = [this](const char* panelName, const char* boxName, QWidget*& box) {
    auto* panel = Named<QWidget>(panelName, ContainPanel);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    box = Named<QWidget>(boxName, panel);
    box->setToolTip(QStringLiteral(
        "Page View.  With Zoom Tool, left or right click to zoom in/out.  Click && drag with Hand Tool to pan."));
    box->installEventFilter(this);
    return panel;
  };
  PagePanel = makePage("PagePanel", "PB1", PB1);
  PagePanel2 = makePage("PagePanel2", "PB2", PB2);
  PagePanel2->hide();
  ScrollBox1->setWidget(ContainPanel);
  // Scroll bars that appear or vanish change the viewport without resizing the form, so the
  // viewport is watched rather than the window.
  ScrollBox1->viewport()->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(ScrollBox1, 1);

  // The activated signal comes only from a choice by the user. The setCurrentIndex calls in this
  // code therefore do not run ZoomBoxChange, and their callers must update the layout themselves.
  connect(ZoomBox, &QComboBox::activated, this, &TPreviewForm::ZoomBoxChange);
  connect(FitPageBut, &QToolButton::clicked, this, &TPreviewForm::FitPageButClick);
  connect(FitWidthBut, &QToolButton::clicked, this, &TPreviewForm::FitWidthButClick);
  connect(OnePageBut, &QToolButton::clicked, this, &TPreviewForm::OnePageButMouseUp);
  connect(TwoPageBut, &QToolButton::clicked, this, &TPreviewForm::TwoPageButClick);
  connect(GridBut, &QToolButton::clicked, this, &TPreviewForm::GridButClick);
  connect(ZoomCursorBut, &QToolButton::clicked, this, &TPreviewForm::ZoomCursorButClick);
  connect(HandCursorBut, &QToolButton::clicked, this, &TPreviewForm::HandCursorButClick);
  connect(BtnLastPage, &QToolButton::clicked, this, &TPreviewForm::BtnLastPageClick);
  connect(BtnPriorPage, &QToolButton::clicked, this, &TPreviewForm::PrevPageButClick);
  connect(NextPageSpeed, &QToolButton::clicked, this, &TPreviewForm::NextPageButClick);
  connect(LastPageSpeed, &QToolButton::clicked, this, &TPreviewForm::LastPageSpeedClick);
  connect(PageNumSpeed, &QToolButton::clicked, this, &TPreviewForm::PageNumSpeedClick);
  connect(PageSetupBut, &QToolButton::clicked, this, &TPreviewForm::PageSetupButClick);
  connect(BtnPrint, &QToolButton::clicked, this, &TPreviewForm::BtnPrintClick);
  connect(BtnExit, &QToolButton::clicked, this, &QDialog::reject);

  ZoomBox->setCurrentIndex(kFitPage);
  setWindowState(Qt::WindowMaximized);
  ZoomCursorBut->setChecked(true);
  // Checking a button from code does not emit clicked, so the handler is called directly to set
  // the first cursor.
  ZoomCursorButClick();
  GoToPage(0);
  UpdateButtons();
}

// Takes over the printer's grid and zoom settings, then lays out and shows its first page. The
// pointer is kept and used by later paints and clicks, so the printer must outlive its use here.
void TPreviewForm::SetPrinter(TPreviewPrinter* printer) {
  FPrinter = printer;
  GridBut->setChecked(printer->ShowGrid());
  switch (printer->ZoomOption()) {
    case zoFitToPage: ZoomBox->setCurrentIndex(kFitPage); break;
    case zoFitToWidth: ZoomBox->setCurrentIndex(kFitWidth); break;
    // The zoom entry is left alone. Two pages survive the ScrollBox1Resize below only under Fit
    // Page, the entry the constructor selects.
    case zoTwoPages: TwoPageBut->setChecked(true); break;
    case zoCustom:
      // The custom zoom is ZoomVal percent, kept as it is.
      ZoomBox->setCurrentIndex(kNoChange);
      // A ZoomVal of 150 becomes 1.5. This must be set before ScrollBox1Resize, which under No
      // Change reads the factor from here.
      FZoomFactor = std::clamp(printer->ZoomVal() / 100.0, kMinZoom, kMaxZoom);
      break;
  }
  ScrollBox1Resize();
  GoToPage(0);
  UpdateButtons();
}

int TPreviewForm::PageCount() const { return FPrinter ? FPrinter->PageCount() : 0; }

// Each showing starts again at the first page, and the layout is worked out anew from the viewport
// size at that time.
void TPreviewForm::showEvent(QShowEvent* event) {
  TGradientForm::showEvent(event);
  GoToPage(0);
  UpdateButtons();
  ScrollBox1Resize();
}

// Returning true ends the handling of an event, and false lets it go on to the widget. The
// viewport's resize is passed on because the scroll area needs it too.
bool TPreviewForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ScrollBox1->viewport() && event->type() == QEvent::Resize) {
    ScrollBox1Resize();
    return false;
  }
  if (watched == PB1 || watched == PB2) {
    auto* box = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::Paint:
        // The second box shows the page after the current one. Past the last page PBPaint leaves
        // it blank.
        PBPaint(*box, watched == PB1 ? FCurrentPage : FCurrentPage + 1);
        return true;
      case QEvent::MouseButtonPress:
        if (watched == PB1) PB1MouseDown(static_cast<QMouseEvent*>(event)->buttons(), static_cast<QMouseEvent*>(event)->pos());
        return watched == PB1;
      case QEvent::MouseMove:
        if (watched == PB1) PB1MouseMove(static_cast<QMouseEvent*>(event)->pos());
        return watched == PB1;
      case QEvent::MouseButtonRelease:
        // A release over either box ends the drag, but only the first box starts one.
        FDragging = false;
        return watched == PB1;
      default:
        break;
    }
  }
  return TGradientForm::eventFilter(watched, event);
}

// Works out the zoom from the ZoomBox entry, then sizes and places the panels. Under No Change the
// result is the old FZoomFactor, so a zoom set by mouse or printer survives later resizes.
void TPreviewForm::ScrollBox1Resize() {
  if (ZoomBox->currentIndex() < 0) ZoomBox->setCurrentIndex(kFitPage);
  const int entry = ZoomBox->currentIndex();
  FitPageBut->setChecked(entry == kFitPage);
  FitWidthBut->setChecked(entry == kFitWidth);

  // Without a printer the layout uses 816 by 1056 pixels at 96 per inch, which is 8.5 by 11
  // inches.
  const kw::print::TDeviceCaps sheet = FPrinter ? FPrinter->Device() : kw::print::TDeviceCaps{96, 96, 0, 0, 816, 1056};
  const double inchesHigh = double(sheet.physicalHeight) / sheet.logPixelsY;
  const double inchesWide = double(sheet.physicalWidth) / sheet.logPixelsX;
  const double ppi = logicalDpiY();
  const QSize c = ScrollBox1->viewport()->size();
  double zoom = FZoomFactor;
  // The 20 pixels are a margin of 10 on both sides. A viewport 1076 high with an 11 inch sheet at
  // 96 dpi gives 1056 / 96 / 11 = 1.0. Fit Page looks at the height alone, so the sheet can still
  // be wider than the view.
  if (entry == kFitPage) zoom = (c.height() - 20) / ppi / inchesHigh;
  else if (entry == kFitWidth) zoom = (c.width() - 20) / ppi / inchesWide;
  else if (entry >= kFirstStep) zoom = kZoomSteps[entry - kFirstStep];
  // A tiny or collapsed window must not give a page of no size.
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  // Two pages are allowed only under Fit Page. Through the exclusive group this unchecks
  // TwoPageBut, so it must come before that button is read below.
  if (entry != kFitPage) OnePageBut->setChecked(true);

  const int height = int(ppi * zoom * inchesHigh);
  const int width = int(ppi * zoom * inchesWide);
  const bool two = TwoPageBut->isChecked();
  PagePanel2->setVisible(two);
  int w = width + 20;
  if (two) w += width + 20;
  // A panel that fits is made one pixel smaller than the viewport, so that it does not itself call
  // for a scroll bar.
  const int containHeight = std::max(height + 20, c.height() - 1);
  const int containWidth = w < c.width() ? c.width() - 1 : w;
  ContainPanel->resize(containWidth, containHeight);
  const int top = height + 20 < containHeight ? containHeight / 2 - height / 2 : 10;
  // Centres the pages with the gap between them; w - 20 leaves out the outer margins. For two
  // pages 816 wide, w is 1672, and in a panel of 1799 the left edge is 899 - 826 = 73. The second
  // page then starts at 73 + 816 + 20 = 909.
  const int left = w < containWidth ? containWidth / 2 - (w - 20) / 2 : 10;
  PagePanel->setGeometry(left, top, width, height);
  PagePanel2->setGeometry(left + width + 20, top, width, height);
  // A single border around each page.
  PB1->setGeometry(1, 1, std::max(width - 2, 0), std::max(height - 2, 0));
  PB2->setGeometry(1, 1, std::max(width - 2, 0), std::max(height - 2, 0));

  // Stores the clamped zoom actually shown, so the next mouse zoom or No Change starts from what
  // is on screen.
  FZoomFactor = zoom;
  ZoomLabel->setText(QLocale().toString(zoom * 100, 'f', 0) + QLatin1Char('%'));
  PB1->update();
  PB2->update();
}

// Paints one box in sheet pixels: white ground, then the page if there is one, then the grid. The
// grid is drawn even on a sheet without a page, but needs a printer for its measures.
void TPreviewForm::PBPaint(QWidget& box, int pageIndex) {
  QPainter painter(&box);
  painter.fillRect(box.rect(), Qt::white);
  if (!FPrinter) return;
  const kw::print::TDeviceCaps sheet = FPrinter->Device();
  // The sizes are divisors below, so a device that reports an empty sheet gets only the white
  // ground.
  if (sheet.physicalWidth <= 0 || sheet.physicalHeight <= 0) return;
  const bool shown = pageIndex < PageCount() && (&box == PB1 || TwoPageBut->isChecked());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The whole sheet fills the box: one sheet pixel is box/sheet box pixels.
  painter.scale(double(box.width()) / sheet.physicalWidth, double(box.height()) / sheet.physicalHeight);
  if (shown) {
    const kw::print::TMetafile& page = FPrinter->Page(pageIndex);
    // Play draws the page at its real size on the box; bring that back to sheet pixels.
    painter.save();
    // On a 96 dpi box Play draws an inch as 96 units; for a 600 dpi sheet the factor 6.25 makes
    // that 600 sheet pixels, which the outer scale then fits to the box.
    painter.scale(double(sheet.logPixelsX) / box.logicalDpiX(), double(sheet.logPixelsY) / box.logicalDpiY());
    page.Play(painter, QPointF(0, 0));
    painter.restore();
  }
  if (!GridBut->isChecked()) return;
  // A pen of width 0 is cosmetic: it stays one pixel wide whatever the painter's scale.
  painter.setPen(QPen(QColor(192, 192, 192), 0));
  // One line per whole inch, counted from the left edge. A sheet of 5100 pixels at 600 dpi gives 8
  // lines, and the last half inch has none.
  for (int i = 1; i <= sheet.physicalWidth / sheet.logPixelsX; ++i)
    painter.drawLine(i * sheet.logPixelsX, 0, i * sheet.logPixelsX, sheet.physicalHeight);
  for (int j = 1; j <= sheet.physicalHeight / sheet.logPixelsY; ++j)
    painter.drawLine(0, j * sheet.logPixelsY, sheet.physicalWidth, j * sheet.logPixelsY);
}

// Starts a pan with the hand tool; otherwise zooms and scrolls so that the clicked spot moves
// towards the middle of the view.
void TPreviewForm::PB1MouseDown(Qt::MouseButtons buttons, const QPoint& at) {
  if (HandCursorBut->isChecked()) {
    FDragStart = at;
    FDragging = true;
    return;
  }
  // Taken before the layout changes, since the clicked point is converted by the ratio of new to
  // old panel size.
  const QSize old = PagePanel->size();
  double zoom = FZoomFactor;
  // The two factors are reciprocal, so a left click followed by a right click restores the zoom
  // unless a limit was reached.
  if (buttons & Qt::LeftButton) zoom *= 1.5;
  if (buttons & Qt::RightButton) zoom *= 2.0 / 3.0;
  FZoomFactor = std::clamp(zoom, kMinZoom, kMaxZoom);
  // With a fit or percentage entry still selected, ScrollBox1Resize would overwrite the new
  // factor. No Change also ends the two-page view.
  ZoomBox->setCurrentIndex(kNoChange);
  ScrollBox1Resize();
  if (old.width() <= 0 || old.height() <= 0) return;
  // A click at 200 on a panel 800 wide that grows to 1200 lands at 300. The product is formed in
  // 64 bits so that it cannot overflow an int. The scroll bars limit the resulting values to their
  // own range.
  const int a = int(qint64(PagePanel->width()) * at.x() / old.width());
  const int b = int(qint64(PagePanel->height()) * at.y() / old.height());
  ScrollBox1->horizontalScrollBar()->setValue(a - ScrollBox1->width() / 2);
  ScrollBox1->verticalScrollBar()->setValue(b - ScrollBox1->height() / 2);
}

void TPreviewForm::PB1MouseMove(const QPoint& at) {
  if (!FDragging) return;
  QScrollBar* h = ScrollBox1->horizontalScrollBar();
  QScrollBar* v = ScrollBox1->verticalScrollBar();
  // The position is relative to the box, which moves as the view scrolls. Dragging from 100 to 90
  // scrolls by 10 and brings the pointer back to 100 on the page, so FDragStart must not be
  // updated here.
  h->setValue(h->value() + FDragStart.x() - at.x());
  v->setValue(v->value() + FDragStart.y() - at.y());
}

void TPreviewForm::ZoomBoxChange() {
  // The first pass can show or hide scroll bars and so change the viewport; the second fits the
  // pages to the size that results.
  ScrollBox1Resize();
  ScrollBox1Resize();
}

void TPreviewForm::FitPageButClick() {
  ZoomBox->setCurrentIndex(kFitPage);
  ZoomBoxChange();
}

void TPreviewForm::FitWidthButClick() {
  ZoomBox->setCurrentIndex(kFitWidth);
  ZoomBoxChange();
}

void TPreviewForm::OnePageButMouseUp() {
  ZoomBox->setCurrentIndex(kFitPage);
  ScrollBox1Resize();
}

// The click has already checked the button. Fit Page must be selected before the layout runs, or
// ScrollBox1Resize would switch back to one page.
void TPreviewForm::TwoPageButClick() {
  ZoomBox->setCurrentIndex(kFitPage);
  ScrollBox1Resize();
}

// The button's checked state is the grid setting that PBPaint reads, so a repaint is enough.
void TPreviewForm::GridButClick() {
  PB1->update();
  PB2->update();
}

void TPreviewForm::ZoomCursorButClick() {
  const QCursor cursor = ZoomCursor();
  PB1->setCursor(cursor);
  PB2->setCursor(cursor);
}

void TPreviewForm::HandCursorButClick() {
  PB1->setCursor(Qt::PointingHandCursor);
  PB2->setCursor(Qt::PointingHandCursor);
}

// Takes a page index from 0 and shows it from 1. The index is not checked here, so callers keep it
// in range, and they call UpdateButtons afterwards.
void TPreviewForm::GoToPage(int page) {
  FCurrentPage = page;
  CurPageLabel->setText(QStringLiteral("Page %1 of %2").arg(page + 1).arg(PageCount()));
  PB1->update();
  PB2->update();
}

// Sets the paging buttons from FCurrentPage and the page count, so it has to run after either
// changes. With no pages they are all disabled.
void TPreviewForm::UpdateButtons() {
  const bool forward = FCurrentPage + 1 < PageCount();
  const bool back = FCurrentPage > 0;
  NextPageSpeed->setEnabled(forward);
  LastPageSpeed->setEnabled(forward);
  BtnPriorPage->setEnabled(back);
  BtnLastPage->setEnabled(back);
  PageNumSpeed->setEnabled(PageCount() > 1);
}

void TPreviewForm::BtnLastPageClick() {
  GoToPage(0);
  UpdateButtons();
}

void TPreviewForm::PrevPageButClick() {
  GoToPage(std::max(FCurrentPage - 1, 0));
  UpdateButtons();
}

void TPreviewForm::NextPageButClick() {
  // Moves by one page even when two are shown. The inner max keeps the index at 0 when there are
  // no pages.
  GoToPage(std::min(FCurrentPage + 1, std::max(PageCount() - 1, 0)));
  UpdateButtons();
}

void TPreviewForm::LastPageSpeedClick() {
  GoToPage(std::max(PageCount() - 1, 0));
  UpdateButtons();
}

// Asks for a page number counted from 1 and goes there. A cancelled query, text that is no number,
// or a number out of range leaves the current page as it is.
void TPreviewForm::PageNumSpeedClick() {
  QString answer;
  if (!PasswordInputQuery(QStringLiteral("Go to page"),
                          QStringLiteral("Enter page number from 1 to %1").arg(PageCount()), answer, QChar()))
    return;
  const std::optional<int> number = kw::text::ReadWholeNumber(answer);
  if (!number) {
    kw::ui::ShowMessage(QStringLiteral("Must enter a valid number"));
    return;
  }
  const int n = *number;
  if (n > PageCount()) {
    kw::ui::ShowMessage(QStringLiteral("This document only has %1 pages!").arg(PageCount()));
    return;
  }
  if (n <= 0) {
    kw::ui::ShowMessage(QStringLiteral("Cannot be less than page 1!"));
    return;
  }
  GoToPage(n - 1);
  UpdateButtons();
}

void TPreviewForm::PageSetupButClick() {
  if (!FPrinter) return;
  TPageSetupForm dialog(*FPrinter, this);
  if (kw::ui::ShowModal(dialog) != kw::ui::mrOk) return;
  // The pages are laid out again for the new setup; stopped, they are not whole, so the preview ends.
  if (TkwRichEdit* editor = FPrinter->Editor(); editor && !FPrinter->PaginateWithProgress(*editor, this)) {
    reject();
    return;
  }
  // The new setup can change both the sheet's shape and the number of pages, so the layout is
  // redone and the view returns to the first page, as the old index might no longer exist.
  ScrollBox1Resize();
  GoToPage(0);
  UpdateButtons();
}

void TPreviewForm::BtnPrintClick() {
  if (!FPrinter) return;
  // The status handler set below refers to the progress callback, which is valid only while
  // PagesWithProgress runs. The guard clears the handler on every way out, exceptions included.
  const auto stopStatus = qScopeGuard([this] { FPrinter->OnStatus = nullptr; });
  try {
    // A long document takes a while to print: its pages are counted in a window whose Cancel
    // abandons the job.
    PagesWithProgress(this, QStringLiteral("PrintProgress"), QStringLiteral("Print"), [this](const TPageStep& between) {
      FPrinter->OnStatus = [&between](const QString& message, int page, TStatusType type) {
        // Only printing messages advance the progress window; other status types are ignored.
        if (type == stPrinting) between(message, page);
      };
      FPrinter->PrintWithDialog();
    });
  } catch (const kw::Exception& e) {
    kw::ui::MessageDlg(e.Message(), kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
  }
}

}  // namespace kw::words
