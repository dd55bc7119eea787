// faxfont SMALL.bdf STANDARD.bdf OUTPUT: writes the fax font resource built from two BDF fonts
// (made from the xfonts-base PCF files with pcf2bdf).
#include <QFile>
#include <QSaveFile>
#include <cstdio>

#include "tools/faxfont/FaxFontBuilder.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: faxfont SMALL.bdf STANDARD.bdf OUTPUT\n");
    return 2;
  }
  try {
    const QByteArray resource = kw::tools::BuildFaxFontResource(kw::tools::ReadBdfFile(QFile::decodeName(argv[1])),
                                                                kw::tools::ReadBdfFile(QFile::decodeName(argv[2])));
    QSaveFile out(QFile::decodeName(argv[3]));
    if (!out.open(QIODevice::WriteOnly) || out.write(resource) != resource.size() || !out.commit()) {
      std::fprintf(stderr, "faxfont: cannot write %s\n", argv[3]);
      return 1;
    }
  } catch (const kw::tools::EBdfError& e) {
    std::fprintf(stderr, "faxfont: %s\n", e.what());
    return 1;
  }
  return 0;
}
