#pragma once
// The fax viewer: the pages of a KFX file in a scrolled window, one page at a time. Pages are
// unpacked into monochrome bitmaps (only the current one unless the whole fax is loaded), turned by
// quarter turns once on the bitmap and scaled by rational factors when painted. The user pages and
// scrolls with the keyboard and the scroll bars, marks a block with the mouse (dragging past the
// edge scrolls) and copies it to the clipboard.
//
// The operations named after the window's own requests answer 0 or a negative error code
// (fax/FaxErrors.h); the properties raise the fax exception of a negative code.

#include <QAbstractScrollArea>
#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "fax/FaxUnpack.h"
#include "fax/FaxUnpacker.h"

namespace kw::fax {

// `page` turned by `quarters` quarter turns clockwise (1 to 3). A quarter turn makes the stored row
// length the new height, the rows beyond the page's width white; a half turn
// mirrors every row over its whole stored length. Empty when memory runs out.
TFaxBitmap RotateFaxBitmap(const TFaxBitmap& page, int quarters);

// One entry of the page table: the page's size and its bitmap (1 bits white), empty while the page
// is not unpacked.
struct TViewerPage {
  int width = 0;
  int height = 0;
  TFaxBitmap bitmap;
  bool Unpacked() const { return !bitmap.bits.empty(); }
};

enum TViewerBorderStyle { bsNone, bsSingle };

class TFxFaxViewer : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TFxFaxViewer(QWidget* parent = nullptr);
  ~TFxFaxViewer() override;

  // ---- the window's requests
  // Loads `name` and shows its page 1 at 1:1, unturned: -2 for a missing file and -8001 for one
  // that is not a KFX file (the viewer keeps what it showed); an unpacking error is answered after
  // the file was taken. An empty name empties the viewer.
  int LoadFile(const QString& name);
  // A multiplier equal to its divisor makes both 1; a change shows the page again.
  int SetScalingFactors(uint32_t horizMult, uint32_t horizDiv, uint32_t vertMult, uint32_t vertDiv);
  int SetScrollSteps(int horizontal, int vertical);  // 0 keeps a step
  int SelectAll();
  int SelectBlock(const QRect& block);  // image pixels, clamped into the image
  int CopyBlock();                      // the marked block to the clipboard as a bitmap
  int SetWhitespace(uint32_t from, uint32_t to);
  // Page `page` as a bitmap: the table's own, or one unpacked for the caller. Empty beyond the page
  // count or when unpacking fails (reported through OnViewerError).
  TFaxBitmap GetPageBitmap(int page, int* width = nullptr, int* height = nullptr);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  void BeginUpdate() { noRedraw_ = true; }
  void EndUpdate();
  int SetPage(int page);  // -1002 for 0 or a page above the count
  int GetPage() const { return pages_.empty() ? 0 : currentPage_; }
  int SetRotation(int rotation);  // 0..3 quarter turns from the unpacked page; -8 when a turn fails
  int SetOptions(uint16_t flag);  // 0, ufDoubleHeight or ufHalfWidth
  QRect GetPageRect() const;      // of the current page bitmap, unscaled
  int SetLoadWhole(bool on);
  uint16_t GetPageFlags() const { return unpacker_ ? unpacker_->pageHeader.pageFlags : 0; }

  // ---- published properties
  TViewerBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TViewerBorderStyle style);
  QColor FGColor() const { return fgColor_; }
  void SetFGColor(const QColor& color);
  QColor BGColor() const { return bgColor_; }
  void SetBGColor(const QColor& color);
  bool Scaling() const { return scaling_; }
  void SetScaling(bool on);
  uint32_t HorizMult() const { return horizMult_; }
  void SetHorizMult(uint32_t value) { SetFactor(horizMult_, value); }
  uint32_t HorizDiv() const { return horizDiv_; }
  void SetHorizDiv(uint32_t value) { SetFactor(horizDiv_, value); }
  uint32_t VertMult() const { return vertMult_; }
  void SetVertMult(uint32_t value) { SetFactor(vertMult_, value); }
  uint32_t VertDiv() const { return vertDiv_; }
  void SetVertDiv(uint32_t value) { SetFactor(vertDiv_, value); }
  TAutoScaleMode AutoScaleMode() const { return autoScaleMode_; }
  void SetAutoScaleMode(TAutoScaleMode mode);
  bool WhitespaceCompression() const { return whitespaceCompression_; }
  void SetWhitespaceCompression(bool on);
  uint32_t WhitespaceFrom() const { return whitespaceFrom_; }
  void SetWhitespaceFrom(uint32_t rows);
  uint32_t WhitespaceTo() const { return whitespaceTo_; }
  void SetWhitespaceTo(uint32_t rows);
  int HorizScroll() const { return horizStep_; }
  void SetHorizScroll(int pixels);
  int VertScroll() const { return vertStep_; }
  void SetVertScroll(int pixels);
  bool LoadWholeFax() const { return loadWhole_; }
  void SetLoadWholeFax(bool on);
  // Stored only: the viewer always takes dropped files.
  bool AcceptDragged() const { return acceptDragged_; }
  void SetAcceptDragged(bool on) { acceptDragged_ = on; }
  Qt::CursorShape BusyCursor() const { return busyCursor_; }
  void SetBusyCursor(Qt::CursorShape cursor) { busyCursor_ = cursor; }
  QString FileName() const { return fileName_; }
  // Loads the file (a negative answer raises, the name stays set) and resets turn and factors.
  // True while a page is unpacked: the viewers then refuse requests that would pull the pages
  // away; a request to show nothing is taken once the unpack ends.
  static bool Unpacking();
  void SetFileName(const QString& name);
  int CurrentPage() const { return GetPage(); }
  // Ignored when equal or without a file; 0 or a page above the count raises EBadArgument.
  void SetCurrentPage(int page);
  int PageCount() const { return GetPageCount(); }
  int PageRotation() const { return rotation_; }
  void SetPageRotation(int rotation);
  void BeginScaleUpdate() { BeginUpdate(); }
  void EndScaleUpdate() { EndUpdate(); }

  // The marked block in image pixels, corners inclusive; empty when nothing is marked.
  QRect MarkedBlock() const { return marked_ ? block_ : QRect(); }
  // The size of the current page after scaling.
  QSize ImageSize() const { return {imageWidth_, imageHeight_}; }

  std::function<void(TFxFaxViewer* sender, const QString& fileName)> OnDropFile;
  std::function<void(TFxFaxViewer* sender)> OnPageChange;
  std::function<void(TFxFaxViewer* sender, int errorCode)> OnViewerError;

 protected:
  virtual void DoDropFile();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class TBusy;

  void SetFactor(uint32_t& factor, uint32_t value);
  void SendScaling();
  void SendWhitespace();
  void FreePages();
  // Unpacks page `page` into the table (with the busy cursor); 0 or the unpacker's code.
  int UnpackPage(int page);
  // Turns the unpacked page by `quarters`; false when memory runs out.
  bool TurnPage(TViewerPage& page, int quarters);
  void ShowPage();
  void RebuildPixmap();
  // The component's turn and factors, as a new file starts them.
  void ForgetViewSettings();
  void UpdateScrollBars();
  void ScrollToTop();
  void ScrollToLeft();
  void ScrollBy(int dx, int dy);
  void NextPage(int delta);
  void Unmark();
  void MoveCorner(const QPoint& point);
  void AutoScrollStep();
  QPoint ImagePoint(const QPoint& viewportPoint) const;
  QRect OnScreen(const QRect& imageRect) const;
  QRectF PageSource(const QRect& target, const QRect& image) const;
  bool PageLoaded() const { return currentPage_ >= 1 && currentPage_ <= GetPageCount(); }

  std::unique_ptr<TUnpackRecord> unpacker_;
  std::vector<TViewerPage> pages_;
  QPixmap pixmap_;  // the current page in the viewer's colours
  QImage page_;     // the same, one bit a pixel: the marked block is drawn from it in the colours swapped
  QString fileName_;
  bool loadWhole_ = false;
  bool clearAfterUnpack_ = false;
  Qt::CursorShape busyCursor_ = Qt::ArrowCursor;
  bool acceptDragged_ = true;
  QColor fgColor_ = Qt::black;
  QColor bgColor_ = Qt::white;
  int imageWidth_ = 0, imageHeight_ = 0;
  int horizStep_ = 8, vertStep_ = 8;
  int currentPage_ = 0;
  // The factors the window paints with.
  uint32_t paintHorizMult_ = 1, paintHorizDiv_ = 1, paintVertMult_ = 1, paintVertDiv_ = 1;
  int rotation_ = 0;
  bool marked_ = false;
  bool marking_ = false;
  int movingCorner_ = 1;
  QTimer autoScroll_;
  QPoint lastMouse_;
  QRect block_;
  bool noRedraw_ = false;
  bool inSize_ = false;

  // The component's stored properties.
  TViewerBorderStyle borderStyle_ = bsSingle;
  bool scaling_ = false;
  uint32_t horizMult_ = 1, horizDiv_ = 1, vertMult_ = 1, vertDiv_ = 1;
  TAutoScaleMode autoScaleMode_ = asDoubleHeight;
  bool whitespaceCompression_ = false;
  uint32_t whitespaceFrom_ = 0, whitespaceTo_ = 0;
};

}  // namespace kw::fax
