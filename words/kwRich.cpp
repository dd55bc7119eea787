/*
 * Keeps page margins in the user's unit and in twips, and cuts them off the page before text is
 * formatted. Each margin setter recomputes the twips, and EMFormatRange reads only those, never
 * the unit values.
 */
#include "words/kwRich.h"

#include <algorithm>
#include <climits>

namespace kw::words {

namespace {

// Integer arithmetic of the 32-bit original: truncation toward zero, products wrapping at 32 bits.
int Scale(int value, int multiplier, int divisor) { return int(qint32(qint64(value) * multiplier) / divisor); }

// Page edge plus margin is summed in 64 bits and then limited here, so extreme values stop at the
// int range instead of overflowing.
int ClampToInt(qint64 value) { return int(std::clamp<qint64>(value, INT_MIN, INT_MAX)); }

}  // namespace

TMargin::TMargin() { ComputeTwips(); }

void TMargin::SetTop(int value) {
  FTop = value;
  ComputeTwips();
}

void TMargin::SetBottom(int value) {
  FBottom = value;
  ComputeTwips();
}

void TMargin::SetLeft(int value) {
  FLeft = value;
  ComputeTwips();
}

void TMargin::SetRight(int value) {
  FRight = value;
  ComputeTwips();
}

void TMargin::SetUnits(TMeasurementUnits units) {
  // Without this return, setting the same unit again would scale the values a second time.
  if (units == FUnits) return;
  const int multiplier = units == muMillimeters ? 254 : 100;
  const int divisor = units == muMillimeters ? 100 : 254;
  // 1000 thousandths of an inch become 1000 * 254 / 100 = 2540 hundredths of a millimetre, and
  // 2540 * 100 / 254 leads back to 1000.
  for (int* value : {&FLeft, &FTop, &FRight, &FBottom}) *value = Scale(*value, multiplier, divisor);
  FUnits = units;
}

void TMargin::ComputeTwips() {
  // A hundredth of a millimetre counts as 0.57 twips.
  const int multiplier = FUnits == muInches ? 1440 : 57;
  // The default 1000 in inches gives 1440 twips; the same inch held as 2540 hundredths gives 2540
  // * 57 / 100 = 1447, the fraction cut off.
  const int divisor = FUnits == muInches ? 1000 : 100;
  FTwips = kw::richedit::TRect{Scale(FLeft, multiplier, divisor), Scale(FTop, multiplier, divisor),
                               Scale(FRight, multiplier, divisor), Scale(FBottom, multiplier, divisor)};
}

TkwRichEdit::TkwRichEdit(QWidget* owner) : TRichEdit(owner) {}

TkwRichEdit::~TkwRichEdit() = default;

int TkwRichEdit::EMFormatRange(bool render, kw::richedit::TFormatRange* range) {
  if (range) {
    const kw::richedit::TRect& margin = FMargins.TwipsRect();
    kw::richedit::TRect& rc = range->rc;
    const kw::richedit::TRect& page = range->rcPage;
    // The limits come from rcPage, so passing the same range again does not add the margins twice.
    // With a page from 0 to 12240 and margins of 1440, left rises to at least 1440 and right falls
    // to at most 10800.
    rc.left = std::max(rc.left, ClampToInt(qint64(page.left) + margin.left));
    rc.top = std::max(rc.top, ClampToInt(qint64(page.top) + margin.top));
    rc.right = std::min(rc.right, ClampToInt(qint64(page.right) - margin.right));
    rc.bottom = std::min(rc.bottom, ClampToInt(qint64(page.bottom) - margin.bottom));
  }
  return TRichEdit::EMFormatRange(render, range);
}

}  // namespace kw::words
