#pragma once
// The fax printer: prints every page of a KFX file on the application's printer, one page a sheet
// or four (portrait) or two (landscape) a sheet, each page scaled to fit, below a header line and
// above a footer line whose tags ($D date, $T time, $F file, $N page count, $P page) are filled in
// per page. A print log and a status display are optional partners.

#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

#include "fax/FaxDisplay.h"
#include "fax/FaxUnpacker.h"

class QPainter;

namespace kw::print {
class TPrinter;
}

namespace kw::fax {

class TFxFaxPrinter;

enum TFaxPLCode { lcStart, lcFinish, lcAborted, lcFailed };
enum TFaxPrintProgress { ppIdle, ppComposed, ppRendering, ppSubmitting, ppConverting };
enum TFaxPrintScale { psNone, psFitToPage };

// A header or footer line.
struct TFxFaxPrinterMargin {
  QString Caption;
  bool Enabled = false;
  QFont Font;
  int FontHeight = 0;  // the text height at the last print of this line
};

// The print log: one line per log event, appended to LogFileName. A printer made on the same
// owner finds it there.
class TFxFaxPrinterLog : public QObject {
 public:
  explicit TFxFaxPrinterLog(QObject* owner = nullptr) : QObject(owner) {}
  ~TFxFaxPrinterLog() override;
  // Nothing when LogFileName is empty; raises EInOutError when the file cannot be written.
  void WriteLogEntry(TFaxPLCode code);

  QString LogFileName = QStringLiteral("FAXPRINT.LOG");
  TFxFaxPrinter* FaxPrinter = nullptr;
};

// What a print status display has to offer; a display that is also an object of the printer's
// owner is found there.
class TFxAbstractFaxPrinterStatus : public TFxDisplayHolder {
 public:
  virtual ~TFxAbstractFaxPrinterStatus();
  virtual void UpdateDisplay(bool first, bool last) = 0;
  // Progress goes to a display window only while it shows; a display without one takes it all.
  bool DisplayVisible() const { return !DisplayWindow() || Visible(); }
  TFxFaxPrinter* FaxPrinter = nullptr;
};

class TFxFaxPrinter : public QObject {
  Q_OBJECT

 public:
  // Prints on `printer`, or on the application's printer when none is given.
  explicit TFxFaxPrinter(QObject* owner = nullptr, kw::print::TPrinter* printer = nullptr);
  ~TFxFaxPrinter() override;

  // The print job's title.
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption) { caption_ = caption; }
  TFxFaxPrinterMargin FaxHeader;
  TFxFaxPrinterMargin FaxFooter;
  TFxFaxPrinterLog* FaxPrinterLog() const { return log_; }
  void SetFaxPrinterLog(TFxFaxPrinterLog* log);
  QString FileName() const { return fileName_; }
  // Selects the file: its page count and first page's resolution and width are read (the
  // unpacker's errors are raised); every page will be printed.
  void SetFileName(const QString& name);
  bool MultiPage = false;
  TFaxPrintScale PrintScale = psFitToPage;
  TFxAbstractFaxPrinterStatus* StatusDisplay() const { return status_; }
  void SetStatusDisplay(TFxAbstractFaxPrinterStatus* display);

  std::function<void(TFxFaxPrinter* sender, int page, int pageCount)> OnNextPage;
  std::function<void(TFxFaxPrinter* sender, TFaxPLCode code)> OnFaxPrintLog;
  std::function<void(TFxFaxPrinter* sender, TFaxPrintProgress code)> OnFaxPrintStatus;

  // Prints the selected pages. Unpacking errors are logged as failed and raised; the job is then
  // dropped. An aborted job ends the printing at once.
  void PrintFaxFile();

  // `text` with its tags replaced for `page`; the inserted texts are not scanned again.
  QString ReplaceTags(const QString& text, int page) const;
  // Draws the line at the top (bottom) of `area` and moves that edge past it.
  void PrintHeader(QPainter& canvas, int page, QRect& area);
  void PrintFooter(QPainter& canvas, int page, QRect& area);

  int PageCount() const { return pageCount_; }
  int FirstPage() const { return firstPage_; }
  int LastPage() const { return lastPage_; }
  int CurrentPrintingPage() const { return printingPage_; }
  bool FirstPageIsFine() const { return fine_; }
  bool FirstPageIsWide() const { return wide_; }

 private:
  // Links the first unlinked print log and status display among the owner's objects, for those
  // not linked yet.
  void FindPartners();
  void SetPrintStatus(TFaxPrintProgress code);
  void LogPrint(TFaxPLCode code);
  void PrintPage(int page);
  // The area of `page` on its sheet.
  QRect PageArea(int page) const;
  int LineHeight(QPainter& canvas, TFxFaxPrinterMargin& line) const;

  kw::print::TPrinter* printer_;
  QString caption_ = QStringLiteral("Kw Fax Printer");
  QString fileName_;
  TFxFaxPrinterLog* log_ = nullptr;
  TFxAbstractFaxPrinterStatus* status_ = nullptr;
  int pageCount_ = 0;
  int printingPage_ = 0;
  int firstPage_ = 0;
  int lastPage_ = 0;
  bool fine_ = false;
  bool wide_ = false;
  TFaxPrintProgress lastStatus_ = ppIdle;
  std::unique_ptr<TFxFaxUnpacker> unpacker_;
};

}  // namespace kw::fax
