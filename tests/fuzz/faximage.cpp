// An image document of arbitrary bytes for the fax conversion (the first byte picks TIFF, PCX,
// DCX, BMP or text and the settings): converted to a fax file, which is then read back page by
// page. A failed conversion ends with the fax exception and leaves no fax file.
#include <QFile>

#include "fax/FaxConverter.h"
#include "fax/FaxErrors.h"
#include "fax/FaxUnpacker.h"
#include "tests/fuzz/FuzzApp.h"
#include "tests/fuzz/FuzzFile.h"

using namespace kw::fax;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kw::fuzz::StartGuiApplication(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const struct {
    TFaxInputDocumentType type;
    const char* name;
  } kinds[] = {{idTiff, "fuzz.tif"}, {idPcx, "fuzz.pcx"}, {idDcx, "fuzz.dcx"}, {idBmp, "fuzz.bmp"}, {idText, "fuzz.txt"}};
  const uint8_t choice = data[0];
  const auto& kind = kinds[(choice & 7) % 5];
  const QString document = kw::fuzz::WriteInput(QString::fromLatin1(kind.name), {kw::fuzz::Bytes(data + 1, size - 1)});
  const QString kfx = kw::fuzz::Folder() + QStringLiteral("/fuzz.KFX");
  QFile::remove(kfx);
  TFxFaxConverter converter;
  converter.SetInputDocumentType(kind.type);
  converter.SetOptions((choice & 8 ? coCenterImage : 0) | (choice & 16 ? coDoubleWidth : coHalfHeight));
  converter.SetResolution(choice & 32 ? frHigh : frNormal);
  converter.SetWidth(choice & 64 ? fwWide : fwNormal);
  converter.SetDocumentFile(document);
  converter.SetOutFileName(kfx);
  try {
    converter.ConvertToFile();
  } catch (const EFxException&) {
    if (QFile::exists(kfx)) abort();
    return 0;
  }
  TFxFaxUnpacker unpacker;
  unpacker.SetOptions(0);
  unpacker.SetInFileName(kfx);
  try {
    const int pages = unpacker.NumberOfPages();
    for (int page = 1; page <= std::min(pages, 4); ++page) unpacker.PageToBitmap(page);
  } catch (const EFxException&) {
  }
  return 0;
}
