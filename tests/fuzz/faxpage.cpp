// A received fax file of arbitrary bytes (the first byte picks the unpacker's settings): the
// number of pages, the first page's format and each page as a bitmap and as rows. Damaged page
// data decodes as far as it can; only the fax exceptions may end it.
#include "fax/FaxErrors.h"
#include "fax/FaxUnpacker.h"
#include "tests/fuzz/FuzzFile.h"

using namespace kw::fax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  TFxFaxUnpacker unpacker;
  unpacker.SetOptions(0);
  unpacker.SetInFileName(kw::fuzz::WriteInput(QStringLiteral("fuzz.KFX"), {kw::fuzz::Bytes(data + 1, size - 1)}));
  unpacker.SetAutoScaleMode(TAutoScaleMode(choice % 3));
  unpacker.SetScaling(choice & 4);
  unpacker.SetHorizMult(1 + (choice >> 3) % 3), unpacker.SetHorizDiv(1 + (choice >> 5) % 3);
  unpacker.SetVertDiv(2);
  unpacker.SetWhitespaceCompression(choice & 128);
  unpacker.SetWhitespaceFrom(4), unpacker.SetWhitespaceTo(1);
  int64_t rows = 0;
  unpacker.OnOutputLine = [&rows](TFxCustomFaxUnpacker*, bool, bool, const uint8_t* row, int length, int) {
    if (length > 0) rows += row[0] + row[length - 1];  // every byte handed out is readable
  };
  try {
    const int pages = unpacker.NumberOfPages();
    if (pages > 0) unpacker.FirstPageIsFine(), unpacker.FirstPageIsWide();
    for (int page = 1; page <= std::min(pages, 4); ++page) {
      const TFaxBitmap bitmap = unpacker.PageToBitmap(page);
      if (bitmap.bits.size() != size_t(bitmap.stride) * size_t(bitmap.height)) abort();
      unpacker.UnpackPage(page);
    }
  } catch (const EFxException&) {
  }
  return 0;
}
