#include "platform/print/Printer.h"

#include "platform/files/AtomicReplace.h"
#include "platform/files/FileNames.h"
#include "platform/files/OrdinaryFile.h"
#include "platform/print/PrintBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPointer>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kw::print {

namespace {

QString JobFileBase(const QString& title) {
  QString base = title.trimmed();
  for (QChar& ch : base) {
    if (ch == u'/' || ch == u'\\' || ch.unicode() < 0x20) ch = u'_';
  }
  if (base.isEmpty() || base.startsWith(u'.')) base.prepend(QLatin1String("Document"));
  return base;
}

// Why a file that was written without any error seen ends short: the PDF writer does not tell.
QString ShortFileReason(const QString& path, qint64 size) {
  struct statvfs disk{};
  if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &disk) == 0 && disk.f_bavail == 0)
    return kw::files::WriteFailureReason(ENOSPC);
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(size) >= limit.rlim_cur)
    return kw::files::WriteFailureReason(EFBIG);
  return QStringLiteral("it was not written whole");
}

// Empty when the finished PDF file is whole and on the disk, else why not. A PDF ends with its
// end-of-file mark; a file cut by a full disk does not.
QString PdfFailure(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kw::files::WriteFailureReason(errno);
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return kw::files::WriteFailureReason(EIO);
  }
  const qint64 size = file.size();
  file.seek(std::max<qint64>(0, size - 32));
  if (!file.read(32).contains("%%EOF")) return ShortFileReason(path, size);
  return {};
}

EPrinter CannotWrite(const QString& path, const QString& reason) {
  return EPrinter(QStringLiteral("Cannot write the print file \"%1\": %2.").arg(path, reason));
}

// /dev/null, the usual way to drop output, is written as a stream: it can neither block nor fill.
bool IsNullDevice(const struct stat& info) {
  return S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 && minor(info.st_rdev) == 3;
}

// The job's PDF is written beside the target and takes its place only when whole, so a job that
// fails or is dropped leaves what was there. No output file at all (null) for the null device.
// Anything else that is not an ordinary file, and a read-only file, are refused before the job
// starts: a pipe would hang, a device or a socket is not a place for a document.
std::unique_ptr<kw::files::TFileReplacement> OpenPdfTarget(const QString& target) {
  struct stat info{};
  if (::stat(QFile::encodeName(target).constData(), &info) == 0) {
    if (IsNullDevice(info)) return nullptr;
    if (S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0) throw CannotWrite(target, QStringLiteral("the file is read-only"));
  }
  try {
    return std::make_unique<kw::files::TFileReplacement>(target);
  } catch (const kw::files::EFileWriteError& error) {
    throw CannotWrite(target, error.Reason());
  }
}

}  // namespace

QString TPrinter::PdfFileRefusal(const QString& path) {
  try {
    kw::files::CheckReplaceable(path);
  } catch (const kw::files::EFileWriteError& error) {
    return CannotWrite(path, error.Reason()).Message();
  }
  return {};
}

TPrinter::TPrinter(QObject* parent)
    : QObject(parent), FPrinter(PrintBackend().CreatePrinterDevice(!qEnvironmentVariableIsEmpty("KW_PRINT_TO_PDF"))) {}

TPrinter::~TPrinter() {
  if (Printing()) Abort();
}

QStringList TPrinter::Printers() const { return PrintBackend().PrinterNames(); }

QPagedPaintDevice& TPrinter::Handle() { return FPrinter->Device(); }

TDeviceCaps TPrinter::Caps() const { return DeviceCaps(FPrinter->Device()); }

QString TPrinter::OutputFileName() const { return PrintsToPdf() ? FPdfTarget : QString(); }

bool TPrinter::PrintsToPdf() const { return FPrinter->PrintsToPdf(); }

bool TPrinter::MakesCopies() const { return !PrintsToPdf() && FPrinter->SupportsMultipleCopies(); }

TPrinterOrientation TPrinter::Orientation() const {
  return FPrinter->Device().pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation orientation) {
  FPrinter->Device().setPageOrientation(orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int TPrinter::Copies() const { return FPrinter->CopyCount(); }
void TPrinter::SetCopies(int copies) { FPrinter->SetCopyCount(copies); }

QString TPrinter::PdfPathForJob() const {
  QString target = qEnvironmentVariable("KW_PRINT_TO_PDF");
  if (!target.isEmpty() && !QFileInfo(target).isDir()) return target;
  if (target.isEmpty()) {
    target = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (target.isEmpty()) target = QDir::homePath();
    QDir().mkpath(target);
  }
  return Unused(target, JobFileBase(FTitle));
}

QString TPrinter::Unused(const QString& folder, const QString& base) {
  const QDir dir(folder);
  QString path = dir.filePath(base + QLatin1String(".pdf"));
  for (int n = 2; kw::files::NameTaken(path); ++n) path = dir.filePath(QStringLiteral("%1 (%2).pdf").arg(base).arg(n));
  return path;
}

QString TPrinter::NextPdfFileName() const {
  if (!PrintsToPdf()) return QString();
  if (FChosenPdf.isEmpty()) return PdfPathForJob();
  if (FJobsOnChosenPdf == 0) return FChosenPdf;
  const QFileInfo chosen(FChosenPdf);
  if (FTitle != FChosenForTitle) return Unused(chosen.absolutePath(), JobFileBase(FTitle));
  return Unused(chosen.absolutePath(), chosen.completeBaseName());
}

void TPrinter::SetPdfFileName(const QString& path) {
  FChosenPdf = path;
  FChosenForTitle = FTitle;
  FJobsOnChosenPdf = 0;
}

void TPrinter::BeginDoc() {
  if (Printing()) throw EPrinter(QStringLiteral("Printing in progress"));
  FPrinter->SetDocName(FTitle);
  const bool toPdf = PrintsToPdf();
  std::unique_ptr<kw::files::TFileReplacement> output;
  if (toPdf) {
    const QString target = NextPdfFileName();
    output = OpenPdfTarget(target);
    FPdfTarget = target;
    FPrinter->SetOutputFileName(output ? output->WorkPath() : target);
    if (!FChosenPdf.isEmpty()) ++FJobsOnChosenPdf;
  }
  auto canvas = std::make_unique<QPainter>();
  if (!canvas->begin(&FPrinter->Device())) {
    throw EPrinter(toPdf ? QStringLiteral("Cannot write the print file \"%1\"").arg(FPdfTarget)
                          : QStringLiteral("Printer \"%1\" cannot start the job").arg(FPrinter->PrinterName()));
  }
  FPdfOutput = std::move(output);
  FCanvas = std::move(canvas);
  FPageNumber = 1;
}

void TPrinter::NewPage() {
  if (!Printing()) throw EPrinter(QStringLiteral("Printer is not printing"));
  if (!FPrinter->Device().newPage()) throw EPrinter(QStringLiteral("Printer cannot start a new page"));
  ++FPageNumber;
}

void TPrinter::EndDoc() {
  if (!Printing()) throw EPrinter(QStringLiteral("Printer is not printing"));
  const bool ok = FCanvas->end();
  FCanvas.reset();
  FPageNumber = 0;
  // Dropped, with its work file, unless it is whole.
  const std::unique_ptr<kw::files::TFileReplacement> output = std::move(FPdfOutput);
  if (!ok) throw EPrinter(QStringLiteral("The print job could not be finished"));
  if (!output) return;
  if (const QString failure = PdfFailure(output->WorkPath()); !failure.isEmpty()) throw CannotWrite(FPdfTarget, failure);
  try {
    output->Commit();
  } catch (const kw::files::EFileWriteError& error) {
    throw CannotWrite(FPdfTarget, error.Reason());
  }
}

void TPrinter::Abort() {
  if (!Printing()) return;
  FPrinter->Abort();
  FCanvas->end();
  FCanvas.reset();
  FPageNumber = 0;
  FPdfOutput.reset();
}

int TPrinter::PageWidth() const { return Caps().horzRes; }
int TPrinter::PageHeight() const { return Caps().vertRes; }

TPrinter* Printer() {
  static QPointer<TPrinter> printer;
  if (!printer) printer = new TPrinter(QCoreApplication::instance());
  return printer;
}

}  // namespace kw::print
