// The installer's archive reader on arbitrary bytes as files.1: headers listed, every file
// extracted; only the component's exceptions may end it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "installer/cmp_TBrkwCompress.h"
#include "platform/core/Exception.h"

namespace {

QTemporaryDir* gDir = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  gDir = new QTemporaryDir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString archive = gDir->filePath(QStringLiteral("files.1"));
  const QString out = gDir->filePath(QStringLiteral("out"));
  QFile file(archive);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
  file.write(reinterpret_cast<const char*>(data), qint64(size));
  file.close();
  QDir(out).removeRecursively();
  QDir().mkpath(out);
  kw::installer::TBrkwCompress compress;
  try {
    compress.SetCompressedFile(archive);
    QStringList names;
    for (int i = 0; i < compress.FileCount(); ++i) {
      kw::installer::TlzhFileStats stats;
      compress.GetFileStats(i, stats);
      names << stats.FileName;
    }
    compress.IndexOfID(int(size % 2000));
    compress.ExtractDirectory = out;
    compress.SetFilesToProcess(names);
    compress.Extract();
    // Again over what came out: the overwrite decision reads the version records of those files.
    compress.Overwrite = kw::installer::owVersionDate;
    compress.SetFilesToProcess(names);
    compress.Extract();
  } catch (const kw::Exception&) {
  }
  // Extraction writes inside its folder only.
  for (const QString& name : QDir(gDir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot))
    if (name != QLatin1String("files.1")) abort();
  return 0;
}
