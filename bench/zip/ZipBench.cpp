// Puts the same files into a new archive with our writer and with Info-ZIP zip at level 9 (the
// level the mail windows use), checks both archives with Info-ZIP's "unzip -t", and prints both
// sizes and times.
// Usage: bench_zip [files...]   (default: the word list, a licence folder and /usr/bin/cmake)

#include "zip/KwZip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList files = app.arguments().mid(1);
  if (files.isEmpty()) {
    files << "/usr/share/dict/words" << "/usr/bin/cmake";
    for (const char* name : {"GPL-2", "GPL-3", "Apache-2.0", "LGPL-2.1", "Artistic"})
      files << QStringLiteral("/usr/share/common-licenses/") + name;
  }
  qint64 input = 0;
  for (const QString& f : files) input += QFileInfo(f).size();
  QTemporaryDir dir;
  const QString ours = dir.filePath("ours.zip");
  const QString theirs = dir.filePath("infozip.zip");

  QElapsedTimer timer;
  timer.start();
  kw::zip::TKwZip zip;
  zip.PackLevel = 9;
  zip.FilesList() = files;
  zip.SetZipName(ours);
  zip.Zip();
  const double oursSeconds = timer.nsecsElapsed() * 1e-9;

  timer.restart();
  QProcess process;
  process.start("zip", QStringList{"-q", "-9", "-j", theirs} + files);
  if (!process.waitForFinished(600000) || process.exitCode() != 0) {
    std::fprintf(stderr, "Info-ZIP zip failed\n");
    return 2;
  }
  const double theirSeconds = timer.nsecsElapsed() * 1e-9;

  for (const QString& archive : {ours, theirs}) {
    QProcess test;
    test.start("unzip", {"-tqq", archive});
    if (!test.waitForFinished(600000) || test.exitCode() != 0) {
      std::fprintf(stderr, "unzip -t failed on %s: %s\n", qPrintable(archive), test.readAllStandardOutput().constData());
      return 3;
    }
  }
  const qint64 oursSize = QFileInfo(ours).size();
  const qint64 theirSize = QFileInfo(theirs).size();
  std::printf("%lld files, %lld bytes in\n", static_cast<long long>(files.size()), static_cast<long long>(input));
  std::printf("ours     %10lld bytes %8.3f s\n", static_cast<long long>(oursSize), oursSeconds);
  std::printf("Info-ZIP %10lld bytes %8.3f s\n", static_cast<long long>(theirSize), theirSeconds);
  std::printf("ratio    %10.4f       %8.3f\n", double(oursSize) / double(theirSize), oursSeconds / theirSeconds);
  std::printf("unzip -t: both archives test OK\n");
  return 0;
}
