// A zip archive of arbitrary bytes: its directory read (a damaged one scanned for local headers),
// listed, sorted and every entry extracted with the password "zazie" into a fresh folder, with and
// without the stored folders. Only the component's exceptions may end it, and nothing may be
// written outside the target folder.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>

#include "platform/core/Exception.h"
#include "tests/fuzz/FuzzFile.h"
#include "zip/KwUnZip.h"

using namespace kw::zip;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);  // the readers handle pending events while they work
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString root = kw::fuzz::Folder();
  const QString archive = kw::fuzz::WriteInput(QStringLiteral("fuzz.zip"), {kw::fuzz::Bytes(data, size)});
  const QString out = root + QStringLiteral("/x/y/out");
  QDir(root + QStringLiteral("/x")).removeRecursively();
  QDir().mkpath(out);
  {
    TKwUnZip zip;
    zip.DoProcessMessages = false;
    zip.Password = QStringLiteral("zazie");
    zip.OnBadPassword = [](QObject*, int, QString& password) { password.clear(); };
    zip.OnInCompleteZip = [size](QObject*, TIncompleteZipMode& mode) {
      mode = size % 2 ? TIncompleteZipMode::izAssumeBad : TIncompleteZipMode::izAssumeMulti;
    };
    zip.OverwriteMode = TUZOverwriteMode::Always;
    zip.RecreateDirs = size % 3 != 0;
    zip.SetZipName(archive);
    zip.SetDestDir(out);
    try {
      zip.ReadZip();
      QStringList lines;
      zip.ListEntries(lines);
      for (int i = 0; i < zip.Count(); ++i) {
        zip.EntryFullName(i), zip.EntryMethod(i), zip.EntryDateTime(i), zip.EntryComment(i);
        zip.EntryCompressedSize(i), zip.EntryUncompressedSize(i), zip.EntryEncrypted(i);
      }
      zip.ZipComment();
      zip.Sort(TZipSortMode::ByRate);
      zip.DoAll = true;
      zip.UnZip();
    } catch (const kw::Exception&) {
    }
  }
  // Extraction writes inside its folder only.
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next().mid(root.size() + 1);
    if (path != QLatin1String("fuzz.zip") && path != QLatin1String("x") && path != QLatin1String("x/y") &&
        !path.startsWith(QLatin1String("x/y/out")))
      abort();
  }
  return 0;
}
