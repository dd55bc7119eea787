// The installer's archive reader on arbitrary bytes as files.1: headers listed, every file
// extracted; only the component's exceptions may end it.
#include <QCoreApplication>
#include <QDir>

#include "installer/cmp_TBrkwCompress.h"
#include "platform/core/Exception.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);  // extraction handles pending events between blocks
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString archive = kw::fuzz::WriteInput(QStringLiteral("files.1"), {kw::fuzz::Bytes(data, size)});
  const QString out = kw::fuzz::Folder() + QStringLiteral("/out");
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
  for (const QString& name : QDir(kw::fuzz::Folder()).entryList(QDir::Files | QDir::NoDotAndDotDot))
    if (name != QLatin1String("files.1")) abort();
  return 0;
}
