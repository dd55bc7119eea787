// Our side of the unzip benchmark in a process of its own, linked to what the archive code needs
// and nothing more, as unzip is.
// usage: bench_unzip_extract ARCHIVE FOLDER EXPECTED-ENTRIES
#include "zip/KwUnZip.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_unzip_extract ARCHIVE FOLDER EXPECTED-ENTRIES\n");
    return 2;
  }
  kw::zip::TKwUnZip zip;
  zip.SetZipName(QFile::decodeName(argv[1]));
  zip.SetDestDir(QFile::decodeName(argv[2]));
  zip.DoAll = true;
  zip.RecreateDirs = true;
  zip.OverwriteMode = kw::zip::TUZOverwriteMode::Always;
  const int expected = std::atoi(argv[3]);
  const int files = zip.UnZip();
  if (files == expected) return 0;
  std::fprintf(stderr, "TKwUnZip extracted %d files of %d\n", files, expected);
  return 1;
}
