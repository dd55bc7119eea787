// Random mutations of fax images and of the image documents the converter reads: the readers end
// with a result or an error code, never a crash, a hang or a file left behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "fax/FaxConverter.h"
#include "fax/FaxErrors.h"
#include "fax/FaxUnpack.h"
#include "tests/fax/FaxImageSupport.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kw::fax {
namespace {

// Half the edits fall in the headers, where the lengths and offsets live.
QByteArray Mutate(const QByteArray& data, QRandomGenerator& random) { return kw::test::MutateBytes(data, random, 160); }

TEST(FaxImageFuzz, UnpackerSurvivesMutatedFaxes) {
  QTemporaryDir dir;
  QByteArray text;
  for (int n = 0; n < 30; ++n) text += "Row " + QByteArray::number(n * 7) + " of the fuzzed letter\r\n";
  // The seeds differ in page length, width, resolution and stream form, so the mutations reach
  // different decoding paths.
  const QByteArray seeds[] = {
      kw::test::ReadFile(test::ConvertText(dir.path(), text, [](TFxCustomFaxConverter& f) { f.SetLinesPerPage(12); })),
      kw::test::ReadFile(test::ConvertText(dir.path(), text, [](TFxCustomFaxConverter& f) {
        f.SetWidth(fwWide);
        f.SetResolution(frHigh);
      })),
      test::PlainStreamKfx(test::ConvertText(dir.path(), text)),
  };
  // The fixed seed repeats the same mutations on every run, so a failing round can be reproduced.
  QRandomGenerator random(2826);
  const QString path = dir.filePath("fuzz.kfx");
  int decoded = 0;
  for (int round = 0; round < 300; ++round) {
    kw::test::WriteFile(path, Mutate(seeds[round % 3], random));
    std::unique_ptr<TUnpackRecord> unp;
    ASSERT_EQ(UnpCreate(unp, nullptr, {}), 0);
    UnpClearFlags(*unp, ufYield);
    // The option periods 4, 5 and 8 share no factor with the 3 seeds, so each seed meets each
    // option. Scaling and double height never fall in the same round.
    if (round % 4 == 1) UnpSetFlags(*unp, ufDoubleHeight);
    if (round % 5 == 2) {
      ASSERT_EQ(UnpSetWhitespace(*unp, 4, 1), 0);
    }
    if (round % 8 == 0) UnpSetScaling(*unp, 1 + random.bounded(3), 1 + random.bounded(3), 1, 2);
    // A failed page does not end the loop. The same record goes on to the next page, so an error
    // must leave it usable.
    for (int page = 1; page <= 4; ++page) {
      TFaxBitmap bitmap;
      const int rc = UnpPageToBitmap(*unp, path, page, round % 2, &bitmap);
      ASSERT_LE(rc, 0);
      // Success with an empty bitmap is accepted but not counted.
      if (rc == 0 && !bitmap.IsEmpty()) {
        ++decoded;
        ASSERT_EQ(bitmap.bits.size(), size_t(bitmap.stride) * bitmap.height);
      }
    }
  }
  // Guards against a test that passes because everything is rejected: of 300 * 4 = 1200 page
  // reads, more than 100 must yield a bitmap.
  EXPECT_GT(decoded, 100);
}

TEST(FaxImageFuzz, ConverterSurvivesMutatedImages) {
  QTemporaryDir dir;
  const test::TImageSeeds seeds = test::MakeImageSeeds();
  QRandomGenerator random(1226);
  int converted = 0;
  for (int round = 0; round < 240; ++round) {
    const test::TImageSeed& seed = seeds[round % seeds.size()];
    const QString document = dir.filePath("fuzz." + seed.extension);
    const QString kfx = dir.filePath("fuzz.KFX");
    kw::test::WriteFile(document, Mutate(seed.bytes, random));
    // The previous round's output has to go first, or the check after a failure would find a stale
    // file.
    QFile::remove(kfx);
    TFxFaxConverter converter;
    converter.SetInputDocumentType(seed.type);
    converter.SetOptions(coCenterImage | (round % 3 ? coDoubleWidth : coHalfHeight));
    converter.SetResolution(round % 4 ? frNormal : frHigh);
    converter.SetDocumentFile(document);
    converter.SetOutFileName(kfx);
    try {
      converter.ConvertToFile();
      ++converted;
      // A conversion that returns must have left a recognisable fax file.
      ASSERT_TRUE(IsKfxFile(kfx)) << round;
    } catch (const EFxException&) {
      // A refused document must leave no output behind. Only EFxException is caught, so another
      // exception type fails the test.
      ASSERT_FALSE(QFile::exists(kfx)) << round;
    }
  }
  // Six seeds share 240 rounds, 40 each, so more than 40 successes cannot come from a single seed.
  EXPECT_GT(converted, 40);
}

}  // namespace
}  // namespace kw::fax
