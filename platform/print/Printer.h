#pragma once
// The application's printer: print jobs with a title, pages, and the device's measures.
// With no printer installed, or with $KW_PRINT_TO_PDF set, every job is written as a PDF file:
// to that path, or into that folder when it names one (else into the user's documents folder).

#include "platform/core/Exception.h"
#include "platform/print/DeviceCaps.h"

#include <QObject>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <memory>

namespace kw::files {
class TFileReplacement;
}

namespace kw::print {

class TPrinterDevice;

class EPrinter : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

enum TPrinterOrientation { poPortrait, poLandscape };

class TPrinter : public QObject {
  Q_OBJECT

 public:
  explicit TPrinter(QObject* parent = nullptr);
  ~TPrinter() override;

  // The installed printers' names; empty when there is none.
  QStringList Printers() const;
  // True while jobs are written as PDF files (the print dialog can switch to a real printer).
  bool PrintsToPdf() const;
  // False when the device cannot make copies itself (a PDF file): the caller repeats the pages.
  bool MakesCopies() const;

  QString Title() const { return FTitle; }
  void SetTitle(const QString& title) { FTitle = title; }
  TPrinterOrientation Orientation() const;
  void SetOrientation(TPrinterOrientation orientation);
  int Copies() const;
  void SetCopies(int copies);

  // Starts a job named Title. Throws EPrinter when the printer or the PDF file cannot be opened. A
  // PDF target is written beside itself and takes its place at EndDoc (a chain of links is followed
  // to the file it ends in, which keeps its owner and access rights); /dev/null takes the job as it
  // is drawn; a folder, a device, a pipe, a socket or a read-only file is refused with a message
  // that names it, before anything is written.
  void BeginDoc();
  void NewPage();
  // Ends the job. Throws EPrinter when it cannot be finished; a PDF file that was not written whole
  // (a full disk) is dropped, what was at its place stays, and the message names it and the cause.
  void EndDoc();
  // Drops the job; only what the job itself wrote is removed.
  void Abort();
  bool Printing() const { return FCanvas != nullptr; }
  int PageNumber() const { return FPageNumber; }

  // The drawing surface of the running job (origin at the printable area's corner).
  QPainter* Canvas() const { return FCanvas.get(); }
  // The drawing device itself, for its measures and paper.
  QPagedPaintDevice& Handle();
  // The printer behind it, for the print dialogs.
  TPrinterDevice& Device() { return *FPrinter; }
  int PageWidth() const;   // printable area in device pixels
  int PageHeight() const;
  TDeviceCaps Caps() const;

  // The PDF file of the current or last job (empty when printing to a real printer).
  QString OutputFileName() const;
  // The PDF file the next job will write (empty when printing to a real printer).
  QString NextPdfFileName() const;
  // The file the user chose for the following jobs (empty: named after each job's title). The
  // first job writes it; later ones of the same title are numbered beside it, so no copy
  // overwrites another, and jobs of other titles go into its folder under their own title.
  void SetPdfFileName(const QString& path);
  // Why a job could not write its PDF file at `path` (the message BeginDoc would throw), or empty
  // when it can; the dialog asks before it closes. A link to a missing file is followed as the job
  // follows it, and nothing is left where it leads.
  static QString PdfFileRefusal(const QString& path);

 private:
  QString PdfPathForJob() const;
  static QString Unused(const QString& folder, const QString& base);

  QString FTitle;
  QString FChosenPdf;
  QString FChosenForTitle;
  int FJobsOnChosenPdf = 0;
  int FPageNumber = 0;
  std::unique_ptr<TPrinterDevice> FPrinter;
  std::unique_ptr<QPainter> FCanvas;
  // The PDF file of the current or last job as chosen, and the file that takes its place at the end
  // of the running job (none for the null device, which takes the job as it is drawn).
  QString FPdfTarget;
  std::unique_ptr<kw::files::TFileReplacement> FPdfOutput;
};

// A job started on construction and aborted on the way out unless it was ended.
class TPrintJob {
 public:
  TPrintJob(TPrinter& printer, const QString& title) : FPrinter(printer) {
    FPrinter.SetTitle(title);
    FPrinter.BeginDoc();
  }
  ~TPrintJob() {
    if (FPrinter.Printing()) FPrinter.Abort();
  }
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

 private:
  TPrinter& FPrinter;
};

// The application's printer, made on first use and owned by the application object.
TPrinter* Printer();

}  // namespace kw::print
