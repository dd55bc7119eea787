/*
 * Shows one page of a fax file in a scrolling view, with scaling, quarter turns, a block marked by
 * mouse and files dropped in. LoadFile checks the header, fills pages_ through UnpackPage and ends
 * in ShowPage, as do page changes, turns and changed scaling. ShowPage unpacks the page if needed,
 * works out its scaled size and builds the picture that paintEvent draws. Unpacking lets events
 * in, so one flag shared by every viewer makes LoadFile, SetPage and ShowPage give up meanwhile.
 * Marked blocks are kept in scaled page pixels, not screen positions.
 */
#include "fax/viewer/FaxViewer.h"

#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "fax/FaxErrors.h"
#include "platform/ui/InputHold.h"

namespace kw::fax {

namespace {

constexpr int kAutoScrollMs = 50;
constexpr int kFarOutside = 20;  // pixels past the edge that double the auto-scroll step
// Scroll steps taken by Ctrl with an arrow key and by a scroll bar's page step.
constexpr int kLongStep = 10;

// The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20. The position is not checked,
// so callers stay within the page.
bool Bit(const TFaxBitmap& b, int x, int y) { return b.bits[size_t(y) * b.stride + x / 8] & (0x80 >> (x % 8)); }

void SetBit(TFaxBitmap& b, int x, int y, bool on) {
  uint8_t& byte = b.bits[size_t(y) * b.stride + x / 8];
  const uint8_t mask = 0x80 >> (x % 8);
  byte = on ? (byte | mask) : (byte & ~mask);
}

// An all-white page of the given size and the same polarity. Rows are padded to 16 bits: 1728
// pixels take 216 bytes, 1730 take 218. A size over the limit gives an empty bitmap, which callers
// treat as failure.
TFaxBitmap BlankLike(const TFaxBitmap& page, int width, int height) {
  TFaxBitmap out;
  const int stride = ((width + 15) / 16) * 2;
  if (int64_t(stride) * height > kMaxPageBitmapBytes) return out;
  out.width = width;
  out.height = height;
  out.stride = stride;
  out.inverted = page.inverted;
  out.bits.assign(size_t(stride) * height, page.inverted ? 0xFF : 0x00);
  return out;
}

// Sets the cursor for the time pages are unpacked.
class TOverrideCursor {
 public:
  explicit TOverrideCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(QCursor(shape)); }
  ~TOverrideCursor() { QApplication::restoreOverrideCursor(); }
  TOverrideCursor(const TOverrideCursor&) = delete;
  TOverrideCursor& operator=(const TOverrideCursor&) = delete;
};

// Set while any viewer shows a page: unpacking lets events in, and page changes must wait.
bool viewersBusy = false;

}  // namespace

// One quarter is clockwise: the top row becomes the right-hand column. Negative counts work too,
// -1 becoming 3. An empty result for a page that was not empty means the turned page would be too
// large.
TFaxBitmap RotateFaxBitmap(const TFaxBitmap& page, int quarters) {
  quarters = ((quarters % 4) + 4) % 4;
  if (page.IsEmpty() || quarters == 0) return page;
  const bool white = page.inverted;
  // Padding counts here: a page 1730 wide has rows of 218 bytes and comes out 1744 high.
  const int stored = page.stride * 8;
  if (quarters == 2) {
    // Mirrored within the page's width: a turned page's row padding must not push pixels out.
    TFaxBitmap out = BlankLike(page, page.width, page.height);
    if (out.IsEmpty()) return out;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) SetBit(out, page.width - 1 - x, page.height - 1 - y, Bit(page, x, y));
    return out;
  }
  // A quarter turn: the stored row length becomes the height; what lay beyond the page's width stays
  // white.
  TFaxBitmap out = BlankLike(page, page.height, stored);
  if (out.IsEmpty()) return out;
  for (int y = 0; y < page.height; ++y) {
    const int column = quarters == 1 ? out.width - 1 - y : y;
    for (int x = 0; x < page.width; ++x) {
      const bool bit = Bit(page, x, y);
      // The new page is white already, so white pixels need no writing.
      if (bit == white) continue;
      SetBit(out, column, quarters == 1 ? x : out.height - 1 - x, bit);
    }
  }
  return out;
}

// Marks a page display in progress for every viewer; at its end the viewer takes a clear that
// was asked for meanwhile. The windows take no input while the unpack lets events in: a close
// waits for its end.
class TFxFaxViewer::TBusy {
 public:
  // The flag is no counter: a second TBusy inside the first would clear it too early. So LoadFile
  // ends its own before calling ShowPage, and ShowPage returns while the flag is set.
  explicit TBusy(TFxFaxViewer& viewer) : viewer_(viewer) { viewersBusy = true; }
  ~TBusy() {
    viewersBusy = false;
    // Reset as it is read, so the next unpack does not clear the viewer again.
    if (!std::exchange(viewer_.clearAfterUnpack_, false)) return;
    viewer_.FreePages();
    viewer_.fileName_.clear();
    viewer_.viewport()->update();
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  TFxFaxViewer& viewer_;
  // Destroyed after the destructor's body, so the clear is done before this hold ends.
  const kw::ui::TInputHold hold_;
};

bool TFxFaxViewer::Unpacking() { return viewersBusy; }

TFxFaxViewer::TFxFaxViewer(QWidget* parent) : QAbstractScrollArea(parent) {
  resize(100, 50);
  UnpCreate(unpacker_, this, {});
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);  // drops arrive at the viewport
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer erases the background, so paintEvent must fill the whole area itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  SetBorderStyle(bsSingle);
  autoScroll_.setInterval(kAutoScrollMs);
  connect(&autoScroll_, &QTimer::timeout, this, &TFxFaxViewer::AutoScrollStep);
  // While a slider is dragged, scrollContentsBy leaves the ranges alone; this catches up once it
  // is let go at the start.
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
    connect(bar, &QScrollBar::sliderReleased, this, [this, bar] {
      if (bar->value() == 0) UpdateScrollBars();
    });
}

TFxFaxViewer::~TFxFaxViewer() = default;

// ---- the window's requests

int TFxFaxViewer::LoadFile(const QString& name) {
  // A load asked for while a page is unpacked (the unpacker lets events in) is refused: it would
  // pull the pages away from under the unpack.
  if (viewersBusy) return ecOK;
  if (name.isEmpty()) {
    FreePages();
    fileName_.clear();
    viewport()->update();
    return ecOK;
  }
  if (!QFileInfo(name).isFile()) return ecFileNotFound;
  TKfxFileHeader header;
  // Everything up to the page count is checked before FreePages, so a file refused here leaves the
  // shown fax in place.
  if (const int rc = UnpReadFileHeader(*unpacker_, name, &header); rc != ecOK)
    return rc == ecReadBeyondEof ? ecFaxBadFormat : rc;  // shorter than a header: no fax either
  if (header.pageCount == 0) return ecFaxBadFormat;  // a fax has a first page to show
  FreePages();
  // Must be set before unpacking, because UnpackPage reads from fileName_.
  fileName_ = name;
  viewport()->repaint();
  try {
    pages_.resize(header.pageCount);
  } catch (const std::bad_alloc&) {
    return ecOutOfMemory;
  }
  {
    // This block has to close before ShowPage below, which does nothing while a viewer is busy.
    TBusy unpacking(*this);
    TOverrideCursor busy(busyCursor_);
    // Without loadWhole_ just the first page is unpacked now; ShowPage fetches the others when
    // they are wanted.
    const int last = loadWhole_ ? GetPageCount() : 1;
    for (int p = 1; p <= last; ++p)
      if (const int rc = UnpackPage(p); rc != ecOK) return rc;
  }
  currentPage_ = 1;
  rotation_ = 0;
  paintHorizMult_ = paintHorizDiv_ = paintVertMult_ = paintVertDiv_ = 1;
  ShowPage();
  return ecOK;
}

int TFxFaxViewer::SetScalingFactors(uint32_t horizMult, uint32_t horizDiv, uint32_t vertMult, uint32_t vertDiv) {
  // Multipliers and divisors both end up as divisors, in sizing the page or in mapping back to it,
  // so none may be zero.
  if (horizMult == 0 || horizDiv == 0 || vertMult == 0 || vertDiv == 0) return ecBadArgument;
  // Equal factors become 1/1, so 100/100 is no change from 1/1 and CopyBlock can recognise an
  // unscaled page.
  if (horizMult == horizDiv) horizMult = horizDiv = 1;
  if (vertMult == vertDiv) vertMult = vertDiv = 1;
  const bool changed = horizMult != paintHorizMult_ || horizDiv != paintHorizDiv_ || vertMult != paintVertMult_ ||
                       vertDiv != paintVertDiv_;
  paintHorizMult_ = horizMult;
  paintHorizDiv_ = horizDiv;
  paintVertMult_ = vertMult;
  paintVertDiv_ = vertDiv;
  if (changed && !pages_.empty() && !noRedraw_) ShowPage();
  return ecOK;
}

int TFxFaxViewer::SetScrollSteps(int horizontal, int vertical) {
  // A step of zero or less keeps the present one.
  if (horizontal > 0) horizStep_ = horizontal;
  if (vertical > 0) vertStep_ = vertical;
  horizontalScrollBar()->setSingleStep(horizStep_);
  verticalScrollBar()->setSingleStep(vertStep_);
  return ecOK;
}

int TFxFaxViewer::SelectAll() { return SelectBlock(QRect(0, 0, imageWidth_, imageHeight_)); }

int TFxFaxViewer::SelectBlock(const QRect& block) {
  if (!PageLoaded()) return ecNoImageLoaded;
  const QRect clamped = block.normalized() & QRect(0, 0, imageWidth_, imageHeight_);
  // A block wholly off the page leaves the earlier mark as it was.
  if (clamped.isEmpty()) return ecOK;
  const QRect old = MarkedBlock();
  block_ = clamped;
  marked_ = true;
  // Covers the old block too, which must lose its swapped colours.
  viewport()->update(OnScreen(old | block_));
  return ecOK;
}

// Copies from the page's own bits, then brings the piece to the size it has on screen. The display
// colours are not applied.
int TFxFaxViewer::CopyBlock() {
  if (!PageLoaded()) return ecNoImageLoaded;
  if (!marked_) return ecNoImageBlockMarked;
  const TFaxBitmap& page = pages_[currentPage_ - 1].bitmap;
  const QImage image = page.ToImage();
  if (image.isNull()) return ecOutOfMemory;
  QImage copy;
  if (paintHorizMult_ == 1 && paintHorizDiv_ == 1 && paintVertMult_ == 1 && paintVertDiv_ == 1) {
    copy = image.copy(block_);
  } else {
    // Maps the block back to unscaled pixels: at 1/2, left 100 and width 50 become 200 and 100,
    // and the copy is scaled back to 50. Enlarged 4/1, a block 2 wide would map to 0, hence the
    // minimum of 1.
    const QRect source(int(int64_t(block_.left()) * paintHorizDiv_ / paintHorizMult_),
                       int(int64_t(block_.top()) * paintVertDiv_ / paintVertMult_),
                       std::max<int>(1, int(int64_t(block_.width()) * paintHorizDiv_ / paintHorizMult_)),
                       std::max<int>(1, int(int64_t(block_.height()) * paintVertDiv_ / paintVertMult_)));
    copy = image.copy(source).scaled(block_.size());
  }
  if (copy.isNull()) return ecOutOfMemory;
  QApplication::clipboard()->setImage(copy);
  return ecOK;
}

// Pages already unpacked are not redone.
int TFxFaxViewer::SetWhitespace(uint32_t from, uint32_t to) {
  UnpSetWhitespace(*unpacker_, from, to);
  return ecOK;
}

TFaxBitmap TFxFaxViewer::GetPageBitmap(int page, int* width, int* height) {
  if (page < 1 || page > GetPageCount()) return {};
  TViewerPage& entry = pages_[page - 1];
  TFaxBitmap bitmap;
  // A page held in memory comes with its turn applied. One fetched from the file comes unturned
  // and is not kept in pages_.
  if (entry.Unpacked()) {
    bitmap = entry.bitmap;
  } else {
    TOverrideCursor busy(busyCursor_);
    if (const int rc = UnpPageToBitmap(*unpacker_, fileName_, page, true, &bitmap); rc != ecOK) {
      if (OnViewerError) OnViewerError(this, rc);
      return {};
    }
  }
  if (width) *width = bitmap.width;
  if (height) *height = bitmap.height;
  return bitmap;
}

void TFxFaxViewer::EndUpdate() {
  noRedraw_ = false;
  ShowPage();
}

int TFxFaxViewer::SetPage(int page) {
  // Ignored without an error while a page is being unpacked.
  if (viewersBusy) return ecOK;
  if (page < 1 || page > GetPageCount()) return ecBadArgument;
  currentPage_ = page;
  ShowPage();
  return ecOK;
}

int TFxFaxViewer::SetRotation(int rotation) {
  rotation = ((rotation % 4) + 4) % 4;
  if (pages_.empty() || rotation == rotation_) return ecOK;
  // The bitmaps already carry the present turn, so just the difference is applied: from 3 to 1 is
  // two quarters.
  const int quarters = (rotation - rotation_ + 4) % 4;
  for (int p = 1; p <= GetPageCount(); ++p) {
    // Pages not held in memory are turned by ShowPage when they are unpacked. With loadWhole_
    // ShowPage skips that step, so every page is turned here.
    if (!loadWhole_ && p != currentPage_) continue;
    TViewerPage& page = pages_[p - 1];
    if (page.Unpacked() && !TurnPage(page, quarters)) return ecOutOfMemory;
  }
  rotation_ = rotation;
  ShowPage();
  return ecOK;
}

int TFxFaxViewer::SetOptions(uint16_t flag) {
  // Both flags are cleared first, so the two modes cannot add up.
  UnpClearFlags(*unpacker_, ufDoubleHeight | ufHalfWidth);
  if (flag) UnpSetFlags(*unpacker_, flag);
  return ecOK;
}

QRect TFxFaxViewer::GetPageRect() const {
  if (!PageLoaded()) return QRect(0, 0, 0, 0);
  const TViewerPage& page = pages_[currentPage_ - 1];
  return QRect(QPoint(0, 0), QPoint(page.width - 1, page.height - 1));
}

int TFxFaxViewer::SetLoadWhole(bool on) {
  loadWhole_ = on;
  if (pages_.empty()) return ecOK;
  if (!on) {
    // The bitmaps go but the page sizes stay in their entries.
    for (int p = 1; p <= GetPageCount(); ++p)
      if (p != currentPage_) pages_[p - 1].bitmap = {};
    return ecOK;
  }
  TOverrideCursor busy(busyCursor_);
  for (int p = 1; p <= GetPageCount(); ++p) {
    if (pages_[p - 1].Unpacked()) continue;
    int rc = UnpackPage(p);
    // Pages come from the file unturned and must match those already shown turned.
    if (rc == ecOK && rotation_ != 0 && !TurnPage(pages_[p - 1], rotation_)) rc = ecOutOfMemory;
    if (rc != ecOK) {
      FreePages();
      viewport()->update();
      return rc;
    }
  }
  return ecOK;
}

// ---- published properties

void TFxFaxViewer::SetBorderStyle(TViewerBorderStyle style) {
  borderStyle_ = style;
  setFrameStyle(style == bsSingle ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
}

void TFxFaxViewer::SetFGColor(const QColor& color) {
  fgColor_ = color;
  // The colours are baked into the pixmap, so a new colour needs a new one.
  RebuildPixmap();
  viewport()->update();
}

void TFxFaxViewer::SetBGColor(const QColor& color) {
  bgColor_ = color;
  RebuildPixmap();
  viewport()->update();
}

// Sends the stored factors, or 1/1 while scaling is off. The stored ones survive, so switching
// scaling on again restores them.
void TFxFaxViewer::SendScaling() {
  if (scaling_) CheckFaxError(SetScalingFactors(horizMult_, horizDiv_, vertMult_, vertDiv_));
  else CheckFaxError(SetScalingFactors(1, 1, 1, 1));
}

void TFxFaxViewer::SetScaling(bool on) {
  scaling_ = on;
  SendScaling();
}

void TFxFaxViewer::SetFactor(uint32_t& factor, uint32_t value) {
  // Zero is dropped silently here, where SetScalingFactors would return an error.
  if (value == 0 || value == factor) return;
  factor = value;
  if (scaling_) SendScaling();
}

void TFxFaxViewer::SetAutoScaleMode(TAutoScaleMode mode) {
  SetOptions(mode == asDoubleHeight ? ufDoubleHeight : mode == asHalfWidth ? ufHalfWidth : 0);
  autoScaleMode_ = mode;
}

void TFxFaxViewer::SendWhitespace() {
  if (whitespaceCompression_) SetWhitespace(whitespaceFrom_, whitespaceTo_);
  else SetWhitespace(0, 0);
}

void TFxFaxViewer::SetWhitespaceCompression(bool on) {
  whitespaceCompression_ = on;
  SendWhitespace();
}

void TFxFaxViewer::SetWhitespaceFrom(uint32_t rows) {
  whitespaceFrom_ = rows;
  SendWhitespace();
}

void TFxFaxViewer::SetWhitespaceTo(uint32_t rows) {
  whitespaceTo_ = rows;
  SendWhitespace();
}

void TFxFaxViewer::SetHorizScroll(int pixels) { SetScrollSteps(pixels, vertStep_); }
void TFxFaxViewer::SetVertScroll(int pixels) { SetScrollSteps(horizStep_, pixels); }

void TFxFaxViewer::SetLoadWholeFax(bool on) { SetLoadWhole(on); }

// Unlike a drop, a name that cannot be loaded still becomes the viewer's file, with no page shown.
// Giving the same name again then returns early without another try.
void TFxFaxViewer::SetFileName(const QString& name) {
  if (viewersBusy) {
    // An empty name is remembered and carried out when the unpack ends; other names given
    // meanwhile are dropped.
    clearAfterUnpack_ = clearAfterUnpack_ || name.isEmpty();  // the file shown is gone: drop it after
    return;
  }
  if (name == fileName_) return;
  // The window takes the name only once the file proved readable: keep the name asked for.
  const QString wanted = name;
  const int rc = LoadFile(wanted);
  if (rc != ecOK && fileName_ != wanted) {
    fileName_ = wanted;
    FreePages();
  }
  // Done before the result is checked, so the settings are reset for a failed load too.
  ForgetViewSettings();
  CheckFaxError(rc);
}

void TFxFaxViewer::ForgetViewSettings() {
  rotation_ = 0;
  horizMult_ = horizDiv_ = vertMult_ = vertDiv_ = 1;
}

void TFxFaxViewer::SetCurrentPage(int page) {
  if (page == CurrentPage() || fileName_.isEmpty()) return;
  // Raises for a page out of range, where NextPage just ignores one.
  if (page < 1 || page > PageCount()) throw EBadArgument();
  CheckFaxError(SetPage(page));
}

void TFxFaxViewer::SetPageRotation(int rotation) {
  if (rotation == rotation_) return;
  CheckFaxError(SetRotation(rotation));
}

void TFxFaxViewer::DoDropFile() {
  if (OnDropFile) OnDropFile(this, fileName_);
}

// ---- pages

void TFxFaxViewer::FreePages() {
  pages_.clear();
  pixmap_ = QPixmap();
  page_ = QImage();
  currentPage_ = 0;
  imageWidth_ = imageHeight_ = 0;
  marked_ = marking_ = false;
  autoScroll_.stop();
}

int TFxFaxViewer::UnpackPage(int page) {
  TFaxBitmap bitmap;
  if (const int rc = UnpPageToBitmap(*unpacker_, fileName_, page, true, &bitmap); rc != ecOK) return rc;
  // A page whose rows all fell away still shows, as one white row.
  if (bitmap.IsEmpty()) {
    bitmap.width = 1728;
    bitmap.height = 1;
    bitmap.stride = 1728 / 8;
    bitmap.inverted = true;
    bitmap.bits.assign(bitmap.stride, 0xFF);
  }
  // Events came in while unpacking: the file may have gone meanwhile.
  if (page > GetPageCount()) return ecOK;
  // Looked up after the unpack: pages_ may have changed while events came in, and an earlier
  // reference could dangle.
  TViewerPage& entry = pages_[page - 1];
  // The size is kept beside the bitmap because bitmaps of pages not shown are dropped.
  entry.width = bitmap.width;
  entry.height = bitmap.height;
  entry.bitmap = std::move(bitmap);
  return ecOK;
}

// On failure the page keeps its old bitmap and size.
bool TFxFaxViewer::TurnPage(TViewerPage& page, int quarters) {
  TFaxBitmap turned = RotateFaxBitmap(page.bitmap, quarters);
  if (turned.IsEmpty()) return false;
  page.bitmap = std::move(turned);
  page.width = page.bitmap.width;
  page.height = page.bitmap.height;
  return true;
}

// Makes the current page visible from its top left corner and drops any marked block. A page that
// cannot be unpacked or turned empties the viewer and goes to OnViewerError.
void TFxFaxViewer::ShowPage() {
  if (pages_.empty() || viewersBusy) return;
  TBusy busy(*this);
  if (!PageLoaded()) return;
  if (!loadWhole_ && !pages_[currentPage_ - 1].Unpacked()) {
    // One page is held at a time, so the others are released before the new one is unpacked.
    for (TViewerPage& other : pages_) other.bitmap = {};
    int rc;
    {
      TOverrideCursor cursor(busyCursor_);
      rc = UnpackPage(currentPage_);
    }
    if (rc == ecOK && !PageLoaded()) return;
    // The file's page is unturned, so the full rotation applies, not a difference.
    if (rc == ecOK && rotation_ != 0 && !TurnPage(pages_[currentPage_ - 1], rotation_)) rc = ecOutOfMemory;
    if (rc != ecOK) {
      FreePages();
      viewport()->update();
      if (OnViewerError) OnViewerError(this, rc);
      return;
    }
  }
  const TViewerPage& page = pages_[currentPage_ - 1];
  // At 1/2 a page 1728 wide is shown 864 wide.
  imageWidth_ = int(int64_t(page.width) * paintHorizMult_ / paintHorizDiv_);
  imageHeight_ = int(int64_t(page.height) * paintVertMult_ / paintVertDiv_);
  marked_ = marking_ = false;
  autoScroll_.stop();
  RebuildPixmap();
  // The bars go to 0 before the ranges are set; otherwise a page that fits would keep a range up
  // to its old scroll position.
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
  // The busy mark is still set here, so a page change asked for by the handler is ignored.
  if (OnPageChange) OnPageChange(this);
}

// Keeps the page twice: the pixmap for plain drawing, the image so that paintEvent can swap its
// colours in a marked block. If the image cannot be made, both stay empty and just the background
// is painted.
void TFxFaxViewer::RebuildPixmap() {
  pixmap_ = QPixmap();
  page_ = QImage();
  if (!PageLoaded()) return;
  QImage image = pages_[currentPage_ - 1].bitmap.ToImage();
  if (image.isNull()) return;
  // 0 bits take the foreground colour, 1 bits the background.
  image.setColorTable({fgColor_.rgb(), bgColor_.rgb()});
  pixmap_ = QPixmap::fromImage(image);
  page_ = std::move(image);
}

// ---- scrolling

void TFxFaxViewer::UpdateScrollBars() {
  // Changing a range can show or hide a bar, which resizes the viewport and leads back here
  // through resizeEvent.
  if (inSize_) return;
  inSize_ = true;
  const QSize client = viewport()->size();
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  // A bar stays while the view is scrolled away from the start, and goes once it is back.
  const int vMax = imageHeight_ > client.height() ? imageHeight_ - client.height() : v->value();
  // A page 864 wide in a view 600 wide scrolls up to 264. If it fits but the view stands at 40,
  // the range stays 0 to 40.
  const int hMax = imageWidth_ > client.width() ? imageWidth_ - client.width() : h->value();
  v->setRange(0, vMax);
  v->setPageStep(kLongStep * vertStep_);
  v->setSingleStep(vertStep_);
  h->setRange(0, hMax);
  h->setPageStep(kLongStep * horizStep_);
  h->setSingleStep(horizStep_);
  inSize_ = false;
}

void TFxFaxViewer::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TFxFaxViewer::scrollContentsBy(int dx, int dy) {
  // After a jump longer than the view no old pixels can be reused; shorter moves shift them.
  if (std::abs(dx) > viewport()->width() || std::abs(dy) > viewport()->height()) viewport()->update();
  else viewport()->scroll(dx, dy);
  const bool tracking = horizontalScrollBar()->isSliderDown() || verticalScrollBar()->isSliderDown();
  if (!tracking && (horizontalScrollBar()->value() == 0 || verticalScrollBar()->value() == 0)) UpdateScrollBars();
}

void TFxFaxViewer::ScrollToTop() { verticalScrollBar()->setValue(0); }
void TFxFaxViewer::ScrollToLeft() { horizontalScrollBar()->setValue(0); }

void TFxFaxViewer::ScrollBy(int dx, int dy) {
  if (dx) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
  if (dy) verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

void TFxFaxViewer::NextPage(int delta) {
  const int page = currentPage_ + delta;
  // Paging past either end does nothing.
  if (page >= 1 && page <= GetPageCount()) SetPage(page);
}

void TFxFaxViewer::keyPressEvent(QKeyEvent* event) {
  // Keys are ignored during a drag: a page change would drop the block being marked.
  if (marking_) return;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const int steps = ctrl ? kLongStep : 1;
  switch (event->key()) {
    case Qt::Key_PageUp:
      if (ctrl) ScrollToTop();
      else NextPage(-1);
      break;
    case Qt::Key_PageDown:
      if (ctrl) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
      else NextPage(1);
      break;
    case Qt::Key_Home:
      // Another page opens at its top left by itself, through ShowPage; on page 1 the bars are
      // moved here.
      if (!ctrl) ScrollToLeft();
      else if (currentPage_ > 1) SetPage(1);
      else {
        ScrollToTop();
        ScrollToLeft();
      }
      break;
    case Qt::Key_End:
      if (!ctrl) horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
      else if (currentPage_ < GetPageCount()) SetPage(GetPageCount());
      else {
        ScrollToTop();
        ScrollToLeft();
      }
      break;
    case Qt::Key_Left: ScrollBy(-horizStep_ * steps, 0); break;
    case Qt::Key_Right: ScrollBy(horizStep_ * steps, 0); break;
    case Qt::Key_Up: ScrollBy(0, -vertStep_ * steps); break;
    case Qt::Key_Down: ScrollBy(0, vertStep_ * steps); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

// ---- painting

QRect TFxFaxViewer::OnScreen(const QRect& imageRect) const {
  return imageRect.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QPoint TFxFaxViewer::ImagePoint(const QPoint& p) const {
  return p + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// The part of the page, at its own size, that lands on target.
QRectF TFxFaxViewer::PageSource(const QRect& target, const QRect& image) const {
  // The scale turned round: at 1/2 each screen pixel covers two page pixels, so a target 100
  // pixels into the image and 50 wide reads from 200, 100 wide.
  const double sx = double(paintHorizDiv_) / paintHorizMult_;
  const double sy = double(paintVertDiv_) / paintVertMult_;
  return QRectF((target.left() - image.left()) * sx, (target.top() - image.top()) * sy, target.width() * sx,
                target.height() * sy);
}

void TFxFaxViewer::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  painter.fillRect(area, bgColor_);
  if (pixmap_.isNull()) return;
  const QRect image = OnScreen(QRect(0, 0, imageWidth_, imageHeight_));
  const QRect target = area & image;
  if (target.isEmpty()) return;
  painter.drawPixmap(QRectF(target), pixmap_, PageSource(target, image));
  if (!marked_) return;
  const QRect block = OnScreen(block_) & target;
  if (block.isEmpty()) return;
  // Inverted as the page's bits, so the two colours trade places whatever they are.
  const QRectF source = PageSource(block, image);
  // Widened to whole pixels for the copy: a source from 10.5, 3 wide, copies 4 pixels from 10 and
  // then draws from 0.5 within them, which keeps the block in line with the page below.
  const QRect whole = source.toAlignedRect() & page_.rect();
  QImage swapped = page_.copy(whole);
  swapped.setColorTable({bgColor_.rgb(), fgColor_.rgb()});
  painter.drawImage(QRectF(block), swapped, source.translated(-whole.topLeft()));
}

// ---- marking a block

void TFxFaxViewer::Unmark() {
  if (!marked_) return;
  marked_ = false;
  viewport()->update(OnScreen(block_));
}

void TFxFaxViewer::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || marking_ || !PageLoaded()) return;
  Unmark();
  autoScroll_.stop();
  movingCorner_ = 1;
  lastMouse_ = event->position().toPoint();
  const QPoint at = ImagePoint(lastMouse_);
  // Both corners are the same point, which makes a block of one pixel; corner 1 is the lower
  // right.
  block_ = QRect(at, at);
  marked_ = marking_ = true;
  viewport()->update(OnScreen(block_));
}

void TFxFaxViewer::mouseMoveEvent(QMouseEvent* event) {
  if (!marking_) return;
  lastMouse_ = event->position().toPoint();
  const bool outside = !viewport()->rect().contains(lastMouse_);
  if (outside) {
    // The first step comes at once, the rest from the timer. While it runs, moves outside the view
    // just update lastMouse_, so the scrolling speed does not depend on how often the mouse
    // reports.
    if (!autoScroll_.isActive()) {
      AutoScrollStep();
      autoScroll_.start();
    }
    return;
  }
  autoScroll_.stop();
  MoveCorner(ImagePoint(lastMouse_));
}

void TFxFaxViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !marking_) return;
  marking_ = false;
  autoScroll_.stop();
  // A click without a drag leaves one pixel, which counts as no mark.
  if (block_.width() == 1 && block_.height() == 1) Unmark();
}

// Scrolls towards the mouse, then stretches the block to the nearest edge of the view. A mouse 25
// pixels outside moves by two steps, one 20 outside by one.
void TFxFaxViewer::AutoScrollStep() {
  if (!marking_) {
    autoScroll_.stop();
    return;
  }
  QPoint at = lastMouse_;
  const QRect client = viewport()->rect();
  const auto step = [](int beyond, int size) { return beyond > kFarOutside ? 2 * size : size; };
  if (at.x() < 0) {
    ScrollBy(-step(-at.x(), horizStep_), 0);
    at.setX(0);
  } else if (at.x() > client.right()) {
    ScrollBy(step(at.x() - client.right(), horizStep_), 0);
    at.setX(client.right());
  }
  if (at.y() < 0) {
    ScrollBy(0, -step(-at.y(), vertStep_));
    at.setY(0);
  } else if (at.y() > client.bottom()) {
    ScrollBy(0, step(at.y() - client.bottom(), vertStep_));
    at.setY(client.bottom());
  }
  // Converted after scrolling, so the corner lands on the part of the page just brought into view.
  MoveCorner(ImagePoint(at));
}

void TFxFaxViewer::MoveCorner(const QPoint& point) {
  const QRect old = block_;
  // Corners are numbered from 1 in this order: lower right, lower left, upper left, upper right.
  // Corner 1 thus gives index 2, the upper left, as the fixed one.
  QPoint corners[] = {block_.bottomRight(), block_.bottomLeft(), block_.topLeft(), block_.topRight()};
  const QPoint fixed = corners[(movingCorner_ + 1) % 4];  // the opposite corner
  const int left = std::min(fixed.x(), point.x()), right = std::max(fixed.x(), point.x());
  const int top = std::min(fixed.y(), point.y()), bottom = std::max(fixed.y(), point.y());
  const bool atRight = point.x() == right, atBottom = point.y() == bottom;
  // The dragged corner may cross the fixed one and change its number: with 50, 50 fixed, a move to
  // 30, 80 makes it corner 2, the lower left.
  movingCorner_ = atBottom ? (atRight ? 1 : 2) : (atRight ? 4 : 3);
  // Limits the block to the page. The inner maximum keeps the upper bound from going below 0 when
  // scaling leaves no pixels, as std::clamp needs ordered bounds.
  block_ = QRect(QPoint(std::clamp(left, 0, std::max(0, imageWidth_ - 1)), std::clamp(top, 0, std::max(0, imageHeight_ - 1))),
                 QPoint(std::clamp(right, 0, std::max(0, imageWidth_ - 1)),
                        std::clamp(bottom, 0, std::max(0, imageHeight_ - 1))));
  viewport()->update(OnScreen(old | block_));
}

// ---- dropped files

void TFxFaxViewer::dragEnterEvent(QDragEnterEvent* event) {
  // The first dropped item decides, and it must be a local file; dropEvent loads that one.
  if (event->mimeData()->hasUrls() && event->mimeData()->urls().first().isLocalFile()) event->acceptProposedAction();
}

void TFxFaxViewer::dropEvent(QDropEvent* event) {
  const QString file = event->mimeData()->urls().first().toLocalFile();
  event->acceptProposedAction();
  // Loaded as a file named by the window: one that is no fax leaves the viewer as it was. A fax
  // dropped becomes the viewer's file, so what is printed is what is shown.
  if (viewersBusy) return;  // input during an unpack is refused
  // LoadFile has put the painted scale back to 1/1, and this brings the stored factors into line
  // with it.
  if (LoadFile(file) == ecOK) ForgetViewSettings();
  DoDropFile();
}

}  // namespace kw::fax
