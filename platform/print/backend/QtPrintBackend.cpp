// The print backend on Qt Print Support: built into the module kwoffice-print.so (and linked into
// test programs directly). It uses nothing of the program's own libraries, so the module holds no
// second copy of their state.

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/print/PrintBackend.h"

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include "platform/ui/Dialogs.h"

namespace kw::print {

namespace {

// A PDF page gets the unprintable edge of a common office printer, so pages come out the same
// on paper and in the file.
constexpr double kPdfEdgeInch = 0.25;
constexpr int kPdfResolution = 600;

// Qt's Print button first checks the "Output file" by opening it for appending; a pipe without a
// reader there would hold that open (and the program) for ever, a device is no place for a
// document. So the button is taken over: the field is checked before Qt's own check runs. An
// ordinary file, a new name, a folder (which Qt itself refuses) and the null device pass; anything
// else is refused and the dialog stays open. A link to a missing file skips Qt's check, which would
// make the file where the link leads and then remove the link itself; the print writes through the
// link as a save does, so the caller's check of the file tells whether it can (the link may lead
// into a missing folder) while the dialog is still open.
class TPrintDialogBox : public QPrintDialog {
 public:
  TPrintDialogBox(QPrinter* printer, QWidget* parent, std::function<QString(const QString&)> fileRefusal)
      : QPrintDialog(printer, parent), fileRefusal_(std::move(fileRefusal)) {
    auto* buttons = findChild<QDialogButtonBox*>();
    const bool taken = buttons && disconnect(buttons, SIGNAL(accepted()), this, SLOT(_q_checkFields()));
    Q_ASSERT_X(taken, "TPrintDialogBox", "Qt's print dialog no longer checks its fields from its buttons");
    if (taken) connect(buttons, &QDialogButtonBox::accepted, this, &TPrintDialogBox::PrintClicked);
  }

 private:
  void PrintClicked() {
    if (RefuseOutputFile()) return;
    if (OutputFileIsLinkToMissingFile()) {
      if (const QString refusal = fileRefusal_ ? fileRefusal_(OutputFileField()->text()) : QString();
          !refusal.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), refusal);
        return;
      }
      accept();
    } else
      QMetaObject::invokeMethod(this, "_q_checkFields");
  }

  const QLineEdit* OutputFileField() const {
    const auto* field = findChild<QLineEdit*>(QStringLiteral("filename"));
    return field && field->isEnabled() ? field : nullptr;
  }

  bool OutputFileIsLinkToMissingFile() const {
    const QLineEdit* field = OutputFileField();
    if (!field) return false;
    const QByteArray name = QFile::encodeName(field->text());
    struct stat info{};
    return ::lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(name.constData(), &info) != 0 &&
           errno == ENOENT;
  }

  bool RefuseOutputFile() {
    const QLineEdit* field = OutputFileField();
    struct stat info{};
    if (!field || ::stat(QFile::encodeName(field->text()).constData(), &info) != 0) return false;
    const bool nullDevice = S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 && minor(info.st_rdev) == 3;
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || nullDevice) return false;
    QMessageBox::warning(this, windowTitle(),
                         tr("%1 is not an ordinary file; a document cannot be printed into it.").arg(field->text()));
    return true;
  }

  std::function<QString(const QString&)> fileRefusal_;
};

class TQtPrinterDevice : public TPrinterDevice {
 public:
  explicit TQtPrinterDevice(bool toPdf) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (toPdf || QPrinterInfo::availablePrinters().isEmpty()) {
      printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer_->setOutputFormat(QPrinter::PdfFormat);
      printer_->setResolution(kPdfResolution);
      const double edge = kPdfEdgeInch * 25.4;
      printer_->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                          QMarginsF(edge, edge, edge, edge), QPageLayout::Millimeter));
    } else {
      printer_ = std::make_unique<QPrinter>(info.isNull() ? QPrinterInfo::availablePrinters().first() : info,
                                            QPrinter::HighResolution);
    }
    printer_->setFullPage(false);
  }

  QPagedPaintDevice& Device() override { return *printer_; }
  bool PrintsToPdf() const override { return printer_->outputFormat() == QPrinter::PdfFormat; }
  bool SupportsMultipleCopies() const override { return printer_->supportsMultipleCopies(); }
  int CopyCount() const override { return printer_->copyCount(); }
  void SetCopyCount(int copies) override { printer_->setCopyCount(copies); }
  void SetDocName(const QString& name) override { printer_->setDocName(name); }
  QString OutputFileName() const override { return printer_->outputFileName(); }
  void SetOutputFileName(const QString& path) override { printer_->setOutputFileName(path); }
  QString PrinterName() const override { return printer_->printerName(); }
  void Abort() override { printer_->abort(); }

  bool ExecPrintDialog(kw::ui::TPrintDialog& dialog, QWidget* parent) override {
    QPrinter& printer = *printer_;
    if (!dialog.FileName.isEmpty()) printer.setOutputFileName(dialog.FileName);
    printer.setCopyCount(dialog.Copies);
    TPrintDialogBox box(&printer, parent, dialog.FileRefusal);
    box.setMinMax(dialog.MinPage, dialog.MaxPage);
    box.setFromTo(dialog.FromPage, dialog.ToPage);
    box.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (box.exec() != QDialog::Accepted) return false;
    dialog.Copies = printer.copyCount();
    dialog.PageRange = printer.printRange() == QPrinter::PageRange;
    if (dialog.PageRange) {
      dialog.FromPage = printer.fromPage();
      dialog.ToPage = printer.toPage();
    }
    dialog.FileName = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    return true;
  }

  bool ExecPageSetupDialog(QWidget* parent) override {
    QPageSetupDialog box(printer_.get(), parent);
    return box.exec() == QDialog::Accepted;
  }

 private:
  std::unique_ptr<QPrinter> printer_;
};

class TQtPrintBackend : public TPrintBackend {
 public:
  std::unique_ptr<TPrinterDevice> CreatePrinterDevice(bool toPdf) override {
    return std::make_unique<TQtPrinterDevice>(toPdf);
  }
  QStringList PrinterNames() const override { return QPrinterInfo::availablePrinterNames(); }
};

}  // namespace

}  // namespace kw::print

extern "C" __attribute__((visibility("default"))) kw::print::TPrintBackend& KwPrintBackend() {
  static kw::print::TQtPrintBackend backend;
  return backend;
}
