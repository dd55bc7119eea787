/*
 * Lays an editor's text out as recorded pages and replays those pages on the printer.
 * PaginateRichEdit opens a page, draws its header and footer, lets FormatPage record text from a
 * position, and starts the next page where that one ended. While a page is open, FPageCanvas
 * paints on the last entry of FPages, so the canvas has to end before that entry is destroyed.
 * Lengths in Units become device pixels through Device() and FUnitFactor, whereas the rectangles
 * given to the editor are in twips.
 */
#include "words/PrevPrinter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <cmath>

#include "platform/ui/Dialogs.h"
#include "platform/ui/WaitCursor.h"
#include "words/PageSetupDlg.h"
#include "words/PrevForm.h"
#include "words/ProgressWindow.h"
#include "words/kwRich.h"

namespace kw::words {

namespace {

constexpr int kTwipsPerInch = 1440;

// Rounds halves to the even neighbour.
int Round(double value) { return int(std::nearbyint(value)); }

QFont MakeFont(const char* family, int points, bool bold, bool italic) {
  QFont font(QString::fromLatin1(family));
  font.setPointSize(points);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

}  // namespace

// PageNumFont copies FooterFont, which works because FooterFont is declared first in the struct
// and so is built first.
TTextOptions::TTextOptions()
    : BodyFont(MakeFont("Arial", 10, false, false)),
      HeaderFont(MakeFont("Times New Roman", 18, true, false)),
      FooterFont(MakeFont("Times New Roman", 10, false, true)),
      PageNumFont(FooterFont) {}

TPreviewPrinter::TPreviewPrinter(QObject* owner) : QObject(owner) {}

TPreviewPrinter::~TPreviewPrinter() = default;

// FUnitFactor is the number of units in an inch. Margins already stored are not converted, so the
// same number means another length after a switch.
void TPreviewPrinter::SetUnits(TUnits units) {
  FUnits = units;
  FUnitFactor = units == unCentimeters ? 2.54 : 1.0;
}

void TPreviewPrinter::Loaded() { TPageSetupForm::ApplyDefaults(*this); }

const kw::print::TDeviceCaps& TPreviewPrinter::Device() const {
  if (!FDevice) const_cast<TPreviewPrinter*>(this)->ReadDeviceInfo(kw::print::Printer()->Caps());
  return *FDevice;
}

// A physical width of zero means the device has no sheet, and one is made up; at 96 dots per inch
// it is 816 by 1056 pixels.
void TPreviewPrinter::ReadDeviceInfo(const kw::print::TDeviceCaps& caps) {
  FDevice = caps;
  if (FDevice->physicalWidth != 0) return;
  // A screen: a US Letter sheet at its resolution.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double ppi = screen ? screen->logicalDotsPerInch() : 96.0;
  FDevice->logPixelsX = FDevice->logPixelsY = Round(ppi);
  FDevice->physicalWidth = Round(ppi * 8.5);
  FDevice->physicalHeight = Round(ppi * 11);
  FDevice->physicalOffsetX = FDevice->physicalOffsetY = 0;
}

// For example, 2.54 cm at 600 dots per inch is 600 * 2.54 / 2.54 = 600 pixels.
int TPreviewPrinter::UnitsToDeviceX(double value) const { return Round(Device().logPixelsX * value / FUnitFactor); }

int TPreviewPrinter::UnitsToDeviceY(double value) const { return Round(Device().logPixelsY * value / FUnitFactor); }

double TPreviewPrinter::DeviceToUnits(int pixels, Qt::Orientation axis) const {
  const int resolution = axis == Qt::Horizontal ? Device().logPixelsX : Device().logPixelsY;
  return double(pixels) / resolution * FUnitFactor;
}

// An exception thrown by the handler passes through to the caller; this is how Cancel gets out of
// a layout.
void TPreviewPrinter::Status(const QString& message, int pageNum, TStatusType type) {
  if (OnStatus) OnStatus(message, pageNum, type);
}

void TPreviewPrinter::NewPage() {
  kw::print::TPrinter& printer = *kw::print::Printer();
  // The orientation is set before the capabilities are read, so that the new page is recorded at
  // the turned sheet's size. A running job keeps the orientation it has.
  if (!printer.Printing()) printer.SetOrientation(FOrientation);
  ReadDeviceInfo(printer.Caps());
  FPages.push_back(std::make_unique<kw::print::TMetafile>(Device()));
  auto canvas = std::make_unique<QPainter>(FPages.back().get());
  // The new painter is made while the old one still lives, so font, brush and pen carry over from
  // page to page.
  if (FPageCanvas) {
    canvas->setFont(FPageCanvas->font());
    canvas->setBrush(FPageCanvas->brush());
    canvas->setPen(FPageCanvas->pen());
  } else {
    canvas->setFont(MakeFont("Arial", 10, false, false));
    canvas->setBrush(Qt::NoBrush);
  }
  FPageCanvas = std::move(canvas);  // the previous canvas ends, finishing its page
  FPageDrawn = false;
  Status(QStringLiteral("Paginating page %1").arg(PageCount()), PageCount(), stPaginating);
}

void TPreviewPrinter::StartPagination() {
  FPaginating = true;
  // The painter must end before clear() destroys the metafile it paints on.
  FPageCanvas.reset();
  FPages.clear();
  NewPage();
}

// Needs an open page. Asking for the canvas already counts as drawing, and EndPagination then
// keeps the page.
QPainter& TPreviewPrinter::PageCanvas() {
  FPageDrawn = true;
  return *FPageCanvas;
}

void TPreviewPrinter::EndPagination() {
  FPaginating = false;
  FPageCanvas.reset();
  // Drops a last page opened by NewPage but never drawn on. FormatPage asks for the canvas, so
  // even an empty text keeps its one page.
  if (!FPageDrawn && !FPages.empty()) FPages.pop_back();
  Status(QStringLiteral("Pagination Complete"), -1, stPaginationDone);
}

void TPreviewPrinter::DrawAlignedText(int y, TAlignment alignment, const QFont& font, const QColor& color,
                                      const QString& text) {
  if (text.isEmpty()) return;
  QPainter& canvas = PageCanvas();
  canvas.save();
  canvas.setFont(font);
  // Measured against the page's own device, so the width is in the same pixels as the sheet.
  const QFontMetrics metrics(font, canvas.device());
  const int w = metrics.horizontalAdvance(text);
  int x = 0;
  switch (alignment) {
    case kw::richedit::taLeftJustify: x = UnitsToDeviceX(FTextOptions.MarginLeft); break;
    case kw::richedit::taRightJustify: x = Device().physicalWidth - UnitsToDeviceX(FTextOptions.MarginRight) - w; break;
    // Centres on the sheet, not between the margins: on a width of 5100, a text 600 wide starts at
    // 2550 - 300 = 2250.
    case kw::richedit::taCenter: x = Device().physicalWidth / 2 - w / 2; break;
  }
  canvas.setPen(color);
  // y is the top of the line, while drawText wants the baseline, hence the ascent.
  canvas.drawText(QPoint(x, y + metrics.ascent()), text);
  canvas.restore();
}

void TPreviewPrinter::DrawHeaderFooter(int pageNumber) {
  const TTextOptions& o = FTextOptions;
  const int headerY = UnitsToDeviceY(o.HeaderMargin);
  const int footerY = Device().physicalHeight - UnitsToDeviceY(o.FooterMargin);
  DrawAlignedText(headerY, o.HeaderAlign, o.HeaderFont, o.HeaderColor, o.Header);
  DrawAlignedText(footerY, o.FooterAlign, o.FooterFont, o.FooterColor, o.Footer);
  QString number = o.PageNumText;
  // Each "%d" is replaced; a text without one is drawn unchanged.
  number.replace(QLatin1String("%d"), QString::number(pageNumber));
  if (o.PrintPageNumber == pnBottom) DrawAlignedText(footerY, o.PageNumAlign, o.PageNumFont, o.PageNumColor, number);
  if (o.PrintPageNumber == pnTop) DrawAlignedText(headerY, o.PageNumAlign, o.PageNumFont, o.PageNumColor, number);
}

// A page rectangle set in the editor takes the place of `body`. It is in device pixels, so it is
// converted: 300 pixels at 600 dots per inch become 720 twips.
int TPreviewPrinter::FormatPage(TkwRichEdit& editor, const kw::richedit::TRect& body, int start) {
  kw::richedit::TFormatRange range;
  range.hdc = &PageCanvas();
  range.hdcTarget = FPages.back().get();
  const kw::richedit::TRect page = editor.PageRect();
  if (page.IsEmpty()) {
    range.rc = body;
  } else {
    range.rc = kw::richedit::TRect{int(qint64(page.left) * kTwipsPerInch / Device().logPixelsX),
                                   int(qint64(page.top) * kTwipsPerInch / Device().logPixelsY),
                                   int(qint64(page.right) * kTwipsPerInch / Device().logPixelsX),
                                   int(qint64(page.bottom) * kTwipsPerInch / Device().logPixelsY)};
  }
  range.rcPage = range.rc;
  range.chrg.cpMin = start;
  // -1 asks for everything from `start` to the end of the text, as far as the page holds it.
  range.chrg.cpMax = -1;
  return editor.EMFormatRange(true, &range);
}

TkwRichEdit* TPreviewPrinter::Editor() const { return FEditor.data(); }

void TPreviewPrinter::PaginateRichEdit(TkwRichEdit& editor) {
  kw::ui::TWaitCursor hourGlass;
  FEditor = &editor;
  const TTextOptions& o = FTextOptions;
  const int length = editor.GetTextLen();
  kw::richedit::TFormatRangeScope scope(editor);
  int position = 0;
  int page = 0;
  bool remains = true;
  try {
    while (remains) {
      // Position is zero only on the first pass, because the loop goes on only when it has
      // advanced.
      if (position == 0) StartPagination();
      else NewPage();
      DrawHeaderFooter(++page);
      // The margins are lengths in Units, measured from the sheet's corner.
      const kw::richedit::TRect body{
          Round(o.MarginLeft / FUnitFactor * kTwipsPerInch), Round(o.MarginTop / FUnitFactor * kTwipsPerInch),
          Round((double(Device().physicalWidth) / Device().logPixelsX - o.MarginRight / FUnitFactor) * kTwipsPerInch),
          Round((double(Device().physicalHeight) / Device().logPixelsY - o.MarginBottom / FUnitFactor) * kTwipsPerInch)};
      // With a one-inch right margin on a sheet 8.5 inches wide, the body's right edge is 7.5 *
      // 1440 = 10800 twips.
      const int next = FormatPage(editor, body, position);
      // A page on which nothing fits would come again without end.
      remains = next != -1 && next < length && next > position;
      position = next;
    }
  } catch (...) {
    // A cancelled layout comes through here too. The canvas ends so that the last page's recording
    // is closed, and no completion is reported.
    FPaginating = false;
    FPageCanvas.reset();
    throw;
  }
  EndPagination();
}

bool TPreviewPrinter::PaginateWithProgress(TkwRichEdit& editor, QWidget* owner) {
  // The handler refers to `between`, which is gone once the run ends, so OnStatus is emptied on
  // every way out, exceptions included.
  const auto stopStatus = qScopeGuard([this] { OnStatus = nullptr; });
  return PagesWithProgress(owner, QStringLiteral("PreviewProgress"), QStringLiteral("Print Preview"), [&](const TPageStep& between) {
    OnStatus = [&](const QString& message, int page, TStatusType type) {
      if (type == stPaginating) between(message, page);
    };
    PaginateRichEdit(editor);
  });
}

bool TPreviewPrinter::PrintWithDialog() {
  kw::print::TPrinter& printer = *kw::print::Printer();
  kw::ui::TPrintDialog dialog;
  dialog.MinPage = dialog.FromPage = 1;
  dialog.MaxPage = dialog.ToPage = std::max(PageCount(), 1);
  printer.SetTitle(FTitle);
  if (!kw::ui::PrintDialog(printer, dialog)) return false;
  // The dialog counts pages from 1 and PrintPages from 0: a range of 2 to 4 becomes 1 to 3.
  const int first = dialog.PageRange ? dialog.FromPage - 1 : 0;
  const int last = dialog.PageRange ? dialog.ToPage - 1 : PageCount() - 1;
  // Every copy is a job of its own.
  printer.SetCopies(1);
  for (int copy = 0; copy < dialog.Copies; ++copy) PrintPages(first, last);
  return true;
}

// The range is cut to the pages that exist. Failures come as exceptions, so the result is true
// whenever it returns.
bool TPreviewPrinter::PrintPages(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, PageCount() - 1);
  kw::ui::TWaitCursor hourGlass;
  kw::print::TPrinter& printer = *kw::print::Printer();
  printer.SetOrientation(FOrientation);
  kw::print::TPrintJob job(printer, FTitle);
  const kw::print::TDeviceCaps caps = printer.Caps();
  for (int index = first; index <= last; ++index) {
    Status(QStringLiteral("Printing page %1").arg(index + 1), index + 1, stPrinting);
    // Recorded pages start at the sheet's corner, the printer's canvas at the printable area. With
    // an offset of 100 pixels, a point recorded at 600 is played at 500 and lands 600 from the
    // sheet's edge.
    FPages[index]->Play(*printer.Canvas(), QPointF(-caps.physicalOffsetX, -caps.physicalOffsetY));
    // Called only between pages, since one after the last would add a blank sheet.
    if (index < last) printer.NewPage();
  }
  printer.EndDoc();
  Status(QStringLiteral("Print Job Complete"), -1, stPrintDone);
  return true;
}

// The form has no parent widget and belongs to the caller. It is handed this printer by pointer,
// so it should go before the printer does.
std::unique_ptr<TPreviewForm> TPreviewPrinter::CreatePreviewForm() {
  auto form = std::make_unique<TPreviewForm>(nullptr);
  form->SetPrinter(this);
  return form;
}

// Shows the pages as they stand, so pagination comes first; the form is destroyed when the modal
// loop returns.
void TPreviewPrinter::ShowPreview() {
  const std::unique_ptr<TPreviewForm> form = CreatePreviewForm();
  kw::ui::ShowModal(*form);
}

}  // namespace kw::words
