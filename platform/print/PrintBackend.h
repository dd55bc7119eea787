#pragma once
// What the printer needs of Qt's print support: the printer device and its dialogs. They live in
// the module kwoffice-print.so, loaded on the first print job or print window, so the program
// starts without that library.

#include <QString>
#include <QStringList>
#include <memory>

class QPagedPaintDevice;
class QWidget;

namespace kw::ui {
struct TPrintDialog;
}

namespace kw::print {

class TPrinterDevice {
 public:
  virtual ~TPrinterDevice() = default;
  // The drawing surface, with its paper and orientation.
  virtual QPagedPaintDevice& Device() = 0;
  virtual bool PrintsToPdf() const = 0;
  virtual bool SupportsMultipleCopies() const = 0;
  virtual int CopyCount() const = 0;
  virtual void SetCopyCount(int copies) = 0;
  virtual void SetDocName(const QString& name) = 0;
  virtual QString OutputFileName() const = 0;
  virtual void SetOutputFileName(const QString& path) = 0;
  virtual QString PrinterName() const = 0;
  // Drops the running job.
  virtual void Abort() = 0;
  // The print dialog on this device; on OK `dialog` takes the copies, page range and PDF file chosen.
  virtual bool ExecPrintDialog(kw::ui::TPrintDialog& dialog, QWidget* parent) = 0;
  // The page setup dialog (paper, orientation); the choice stays with the device.
  virtual bool ExecPageSetupDialog(QWidget* parent) = 0;
};

class TPrintBackend {
 public:
  virtual ~TPrintBackend() = default;
  // The default printer; a PDF writer when there is no printer or `toPdf` is set.
  virtual std::unique_ptr<TPrinterDevice> CreatePrinterDevice(bool toPdf) = 0;
  virtual QStringList PrinterNames() const = 0;
};

TPrintBackend& PrintBackend();

}  // namespace kw::print
