/*
 * Prints the pages of one fax file through a TPrinter and keeps a text log and a status display
 * informed meanwhile. SetFileName must come first, because it reads the page count that
 * PrintFaxFile loops over. For each page PrintPage unpacks a bitmap, PageArea picks its place on
 * the sheet, and header and footer shrink that area before the picture is drawn. Messages are
 * processed between the steps, so a cancel can arrive in the middle of a page; hence the repeated
 * Printing() checks. Printer, log and display hold plain pointers to each other, and each
 * destructor clears the other side.
 */
#include "fax/viewer/FaxPrinter.h"

#include <QDateTime>
#include <QFile>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include "fax/FaxErrors.h"
#include "fax/FindOnOwner.h"
#include "platform/core/MainThread.h"
#include "platform/files/FileNames.h"
#include "platform/print/Printer.h"
#include "platform/ui/InputHold.h"

namespace kw::fax {

namespace {

// The rows of a standard page and the width of a wide one, which fit-to-page sizes against.
constexpr int kStandardPageRows = 2156;
constexpr int kStandardWidth = 1728;
// Share of the area's width a fitted page takes: an area 2400 wide gives a picture 2040 wide.
constexpr double kFitWidth = 0.85;
constexpr int kSheetMargin = 2;

// Multiplies in 64 bits so the product cannot overflow, and rounds halves up for positive values:
// 10 * 3 / 4 gives 8. A zero divisor gives -1 instead of a crash.
int MulDiv(int a, int b, int c) { return c == 0 ? -1 : int((int64_t(a) * b + c / 2) / c); }

QFont DefaultLineFont() {
  QFont font(QStringLiteral("Sans Serif"));
  font.setPointSize(8);
  return font;
}

}  // namespace

// Opens, appends and closes the file for each entry, so nothing stays open between events.
void TFxFaxPrinterLog::WriteLogEntry(TFaxPLCode code) {
  if (LogFileName.isEmpty()) return;
  const QString file = FaxPrinter ? FaxPrinter->FileName() : QString();
  const QString when = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  // Indexed by the code, so the order must match TFaxPLCode.
  static const char* const kWhat[] = {" started at ", " finished at ", " aborted at ", " failed at "};
  QString line = QStringLiteral("Printing ") + file + QLatin1String(kWhat[code]) + when + QStringLiteral("\r\n");
  // An entry that ends a job gets a blank line after it, which sets the jobs apart in the log.
  if (code != lcStart) line += QStringLiteral("\r\n");
  QFile log(LogFileName);
  // A file that exists but will not open counts as access denied, otherwise its path is taken to
  // be missing.
  if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) throw EInOutError(log.exists() ? ecAccessDenied : ecPathNotFound);
  const QByteArray bytes = line.toUtf8();
  // The flush brings a write error out here; left to the closing of the file it would go
  // unnoticed.
  if (log.write(bytes) != bytes.size() || !log.flush()) throw EInOutError(ecDiskFull);
}

// A partner that goes first leaves no dangling link behind.
TFxFaxPrinterLog::~TFxFaxPrinterLog() {
  // Compares before unlinking: the printer may have been given another log since, and that link
  // must stay.
  if (FaxPrinter && FaxPrinter->FaxPrinterLog() == this) FaxPrinter->SetFaxPrinterLog(nullptr);
}

TFxAbstractFaxPrinterStatus::~TFxAbstractFaxPrinterStatus() {
  if (FaxPrinter && FaxPrinter->StatusDisplay() == this) FaxPrinter->SetStatusDisplay(nullptr);
}

TFxFaxPrinter::TFxFaxPrinter(QObject* owner, kw::print::TPrinter* printer)
    : QObject(owner), printer_(printer ? printer : kw::print::Printer()), unpacker_(std::make_unique<TFxFaxUnpacker>()) {
  FaxFooter.Caption = QStringLiteral("PAGE: $P of $N");
  FaxFooter.Enabled = true;
  FaxFooter.Font = DefaultLineFont();
  FaxHeader.Caption = QStringLiteral("FILE: $F");
  FaxHeader.Enabled = true;
  FaxHeader.Font = DefaultLineFont();
  FindPartners();
}

// Takes partners that have no printer yet, so two printers on one owner do not share a log or
// display. The setters write both ends of the link.
void TFxFaxPrinter::FindPartners() {
  if (!status_)
    if (auto* display = FindOnOwner<TFxAbstractFaxPrinterStatus>(
            parent(), [](const TFxAbstractFaxPrinterStatus& d) { return !d.FaxPrinter; }))
      SetStatusDisplay(display);
  if (!log_)
    if (auto* log = FindOnOwner<TFxFaxPrinterLog>(parent(), [](const TFxFaxPrinterLog& l) { return !l.FaxPrinter; }))
      SetFaxPrinterLog(log);
}

TFxFaxPrinter::~TFxFaxPrinter() {
  if (log_ && log_->FaxPrinter == this) log_->FaxPrinter = nullptr;
  if (status_ && status_->FaxPrinter == this) status_->FaxPrinter = nullptr;
}

void TFxFaxPrinter::SetFaxPrinterLog(TFxFaxPrinterLog* log) {
  log_ = log;
  if (log) log->FaxPrinter = this;
}

void TFxFaxPrinter::SetStatusDisplay(TFxAbstractFaxPrinterStatus* display) {
  status_ = display;
  if (display) display->FaxPrinter = this;
}

void TFxFaxPrinter::SetFileName(const QString& name) {
  // Naming the current file again reads nothing and keeps the page range.
  if (kw::files::SameFileName(name, fileName_)) return;
  fileName_ = name;
  unpacker_->SetInFileName(name);
  // Zeroed before the file is read, so a file that fails leaves no pages and PrintFaxFile returns
  // at once.
  pageCount_ = 0;
  fine_ = wide_ = false;
  firstPage_ = lastPage_ = 0;
  if (name.isEmpty()) return;
  try {
    // Reading the first page raises for a file that is missing or no fax.
    const int count = unpacker_->NumberOfPages();
    fine_ = unpacker_->FirstPageIsFine();
    wide_ = unpacker_->FirstPageIsWide();
    pageCount_ = count;
  } catch (...) {
    fileName_.clear();  // the same name, given again, is tried again
    unpacker_->SetInFileName(QString());
    throw;
  }
  firstPage_ = pageCount_ > 0 ? 1 : 0;
  lastPage_ = pageCount_;
}

// A tag runs from the $ to the next space or the end, and its first letter decides, in either
// case. "PAGE: $P of $N" on page 2 of 5 gives "PAGE: 2 of 5", while "$P/$N" gives just the page
// number, as the rest belongs to the tag. An unknown tag vanishes.
QString TFxFaxPrinter::ReplaceTags(const QString& text, int page) const {
  QString result;
  int i = 0;
  while (i < text.size()) {
    if (text[i] != u'$') {
      result += text[i++];
      continue;
    }
    int end = text.indexOf(u' ', i);
    if (end < 0) end = text.size();
    const QChar tag = i + 1 < end ? text[i + 1].toUpper() : QChar();
    const QDateTime now = QDateTime::currentDateTime();
    if (tag == u'D') result += QLocale::system().toString(now.date(), QLocale::ShortFormat);
    else if (tag == u'T') result += QLocale::system().toString(now.time(), QLocale::ShortFormat);
    else if (tag == u'F') result += fileName_;
    else if (tag == u'N') result += QString::number(pageCount_);
    else if (tag == u'P') result += QString::number(page);
    i = end;
  }
  return result;
}

// Halves the font when several pages share a sheet, 8 points becoming 4, but on a copy, so the
// caption's own font stays as set. Measuring against the canvas's device gives the height in the
// printer's pixels.
int TFxFaxPrinter::LineHeight(QPainter& canvas, TFxFaxPrinterMargin& line) const {
  QFont font = line.Font;
  if (MultiPage) {
    if (font.pointSize() > 0) font.setPointSize(std::max(1, font.pointSize() / 2));
    else if (font.pixelSize() > 0) font.setPixelSize(std::max(1, font.pixelSize() / 2));
  }
  canvas.setFont(font);
  line.FontHeight = QFontMetrics(font, canvas.device()).height();
  return line.FontHeight;
}

void TFxFaxPrinter::PrintHeader(QPainter& canvas, int page, QRect& area) {
  const QString text = ReplaceTags(FaxHeader.Caption, page);
  const int h = LineHeight(canvas, FaxHeader);
  canvas.drawText(QRect(area.left(), area.top(), area.width(), h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                  text);
  // With the top at 2 and text 30 high, the rule is drawn at 34 and the page's area starts at 35.
  area.setTop(area.top() + h + 2);
  canvas.drawLine(area.left(), area.top(), area.right(), area.top());
  area.setTop(area.top() + 1);
}

void TFxFaxPrinter::PrintFooter(QPainter& canvas, int page, QRect& area) {
  const QString text = ReplaceTags(FaxFooter.Caption, page);
  const int h = LineHeight(canvas, FaxFooter);
  canvas.drawText(QRect(area.left(), area.bottom() - h, area.width(), h),
                  Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  // Mirrors the header: the rule sits two pixels above the text, and the area ends one pixel above
  // the rule.
  area.setBottom(area.bottom() - h - 2);
  canvas.drawLine(area.left(), area.bottom(), area.right(), area.bottom());
  area.setBottom(area.bottom() - 1);
}

// Reports a code once per change but processes messages on each call, so the job may be gone on
// return and callers check Printing() again.
void TFxFaxPrinter::SetPrintStatus(TFaxPrintProgress code) {
  if (code != lastStatus_) {
    lastStatus_ = code;
    if (OnFaxPrintStatus) OnFaxPrintStatus(this, code);
    if (status_ && status_->DisplayVisible()) {
      // A display is only a spectator: its failure must not stop the print.
      try {
        status_->UpdateDisplay(false, false);
      } catch (const std::exception&) {
      }
    }
  }
  kw::core::ProcessMessages();
}

// Unlike the display's, a log's failure does pass on to the caller.
void TFxFaxPrinter::LogPrint(TFaxPLCode code) {
  if (OnFaxPrintLog) OnFaxPrintLog(this, code);
  if (log_) log_->WriteLogEntry(code);
}

QRect TFxFaxPrinter::PageArea(int page) const {
  QRect area(0, 0, printer_->PageWidth(), printer_->PageHeight());
  if (!MultiPage) return area;
  const bool portrait = printer_->Orientation() == kw::print::poPortrait;
  // Slots count from the first printed page. Portrait fills upper left, upper right, lower left,
  // lower right; landscape uses left and right halves, so slots 2 and 3 repeat 0 and 1. On a
  // portrait sheet of 2400 by 3200, slot 3 starts at 1200, 1600 and the margin moves it to 1202,
  // 1602.
  const int slot = (page - firstPage_) % 4;
  const int halfWidth = area.width() / 2;
  const int halfHeight = area.height() / 2;
  area.setWidth(halfWidth);
  if (portrait) area.setHeight(halfHeight);
  if (slot == 1 || slot == 3) area.translate(halfWidth, 0);
  if (portrait && (slot == 2 || slot == 3)) area.translate(0, halfHeight);
  return area.adjusted(kSheetMargin, kSheetMargin, -kSheetMargin, -kSheetMargin);
}

void TFxFaxPrinter::PrintPage(int page) {
  if (OnNextPage) OnNextPage(this, page, pageCount_);
  SetPrintStatus(ppConverting);
  TFaxBitmap bitmap;
  try {
    bitmap = unpacker_->PageToBitmap(page);
  } catch (...) {
    // Logged here, then raised on; the guard in PrintFaxFile aborts the job.
    LogPrint(lcFailed);
    throw;
  }
  kw::core::ProcessMessages();
  if (!printer_->Printing()) return;
  SetPrintStatus(ppComposed);
  const QImage image = bitmap.ToImage();

  QRect area = PageArea(page);
  kw::core::ProcessMessages();
  if (!printer_->Printing()) return;
  QPainter& canvas = *printer_->Canvas();
  // Both lines shrink the area, so they must be drawn before the picture is sized.
  if (printer_->Printing() && FaxHeader.Enabled) PrintHeader(canvas, page, area);
  if (printer_->Printing() && FaxFooter.Enabled) PrintFooter(canvas, page, area);
  int width, height;
  if (PrintScale == psFitToPage) {
    width = int(area.width() * kFitWidth);
    // A page longer than that (an A4 page at fine resolution) is fitted to the area instead of
    // running over the footer and off the sheet.
    const int pageRows = bitmap.width <= kStandardWidth ? kStandardPageRows : kStandardWidth;
    // A page of 1078 rows in an area 3000 high becomes 1500 high; one of 2156 rows or more fills
    // the area. Pages wider than 1728 are measured against 1728 rows.
    height = MulDiv(area.height(), bitmap.height, std::max(pageRows, bitmap.height));
  } else {
    width = bitmap.width;
    height = std::min(bitmap.height, area.height());
  }
  SetPrintStatus(ppRendering);
  if (printer_->Printing() && !image.isNull()) canvas.drawImage(QRect(area.left(), area.top(), width, height), image);
  SetPrintStatus(ppSubmitting);
}

void TFxFaxPrinter::PrintFaxFile() {
  // Looks again, since a log or display may have joined the owner after the printer was made.
  FindPartners();
  if (pageCount_ == 0) return;
  lastStatus_ = ppIdle;
  if (status_) status_->UpdateDisplay(true, false);
  if (OnFaxPrintStatus) OnFaxPrintStatus(this, ppIdle);
  // Comes before BeginDoc, so a log that cannot be written stops the print before a job is open.
  LogPrint(lcStart);
  printer_->SetTitle(caption_);
  // The pages are made while events come in: the windows take no input meanwhile (no fax can be
  // deleted or opened under the print), the status window keeps its Cancel, and a close drops
  // the job.
  kw::ui::TInputHold hold({}, [this] {
    if (printer_->Printing()) printer_->Abort();
  });
  if (status_) hold.Allow(qobject_cast<QWidget*>(status_->DisplayWindow()));
  printer_->BeginDoc();
  // A failed page drops the job: no half-printed file stays behind.
  struct TJobGuard {
    kw::print::TPrinter& printer;
    int& printingPage;
    // Runs on the early returns as well as on an exception.
    ~TJobGuard() {
      if (printer.Printing()) printer.Abort();
      printingPage = 0;
    }
  } guard{*printer_, printingPage_};
  const bool portrait = printer_->Orientation() == kw::print::poPortrait;
  for (int p = firstPage_; p <= lastPage_; ++p) {
    printingPage_ = p;
    kw::core::ProcessMessages();
    const int sinceFirst = p - firstPage_;
    if (p != firstPage_ && printer_->Printing()) {
      // Four to a portrait sheet, pages 5 and 9 of a job starting at 1 open a new sheet; in
      // landscape pages 3, 5 and 7 do.
      const bool newSheet = !MultiPage || sinceFirst % (portrait ? 4 : 2) == 0;
      if (newSheet) printer_->NewPage();
    }
    kw::core::ProcessMessages();
    if (!printer_->Printing()) return;
    PrintPage(p);
    if (!printer_->Printing()) return;
  }
  kw::core::ProcessMessages();
  if (printer_->Printing()) printer_->EndDoc();
  LogPrint(lcFinish);
  lastStatus_ = ppIdle;
  if (status_) status_->UpdateDisplay(false, true);
  if (OnFaxPrintStatus) OnFaxPrintStatus(this, ppIdle);
}

}  // namespace kw::fax
