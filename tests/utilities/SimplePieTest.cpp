// The pie gauge's drawing: which share of the top face and of the front wall takes which colour.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <numbers>

#include "utilities/Scope.h"

namespace kw::utilities {
namespace {

struct TPieCase {
  int width, height, position;
};

void PrintTo(const TPieCase& c, std::ostream* os) { *os << c.width << "x" << c.height << " at " << c.position; }

class SimplePieTest : public testing::TestWithParam<TPieCase> {
 protected:
  // The point of the top face at `share` percent, `radius` of the way out from the centre.
  static QPoint TopPoint(const TSimplePie& pie, double share, double radius) {
    const int hh = (pie.height() - 12) / 2;
    const int wh = (pie.width() - 1) / 2;
    const double a = share * 2 * std::numbers::pi / 100;
    return QPoint(int(std::lround(wh + 1 - std::cos(a) * wh * radius)),
                  int(std::lround(hh + 1 - std::sin(a) * hh * radius)));
  }
  // The middle of the front wall below the top face's point at `share` (50 to 100).
  static QPoint WallPoint(const TSimplePie& pie, double share) {
    const QPoint edge = TopPoint(pie, share, 1.0);
    return QPoint(edge.x(), edge.y() + 6);
  }
};

TEST_P(SimplePieTest, UsedShareRunsClockwiseFromTheLeft) {
  const TPieCase& c = GetParam();
  TSimplePie pie;
  pie.resize(c.width, c.height);
  pie.SetPosition(c.position);
  const QImage& bitmap = pie.Bitmap();
  ASSERT_EQ(bitmap.size(), QSize(c.width, c.height));
  for (int share = 4; share < 100; share += 8) {
    if (std::abs(share - c.position) < 4) continue;  // the radius line itself
    const QRgb expected = share < c.position ? pie.Usedcolor().rgb() : pie.Basecolor().rgb();
    EXPECT_EQ(bitmap.pixel(TopPoint(pie, share, 0.6)), expected) << "top face at " << share;
  }
  for (int share = 60; share <= 92; share += 8) {  // the wall is thin at its ends
    if (std::abs(share - c.position) < 4) continue;
    const bool used = c.position > 51 && share < c.position;
    const QRgb expected = used ? pie.UsedWallColor().rgb() : pie.BaseWallColor().rgb();
    EXPECT_EQ(bitmap.pixel(WallPoint(pie, share)), expected) << "wall at " << share;
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, SimplePieTest,
                         testing::Values(TPieCase{128, 64, 0}, TPieCase{128, 64, 12}, TPieCase{128, 64, 25},
                                         TPieCase{128, 64, 50}, TPieCase{128, 64, 64}, TPieCase{128, 64, 75},
                                         TPieCase{128, 64, 90}, TPieCase{128, 64, 100}, TPieCase{157, 118, 37},
                                         TPieCase{157, 118, 83}, TPieCase{157, 118, 100}));

// Counts the pixels of `colour`.
int Pixels(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour.rgb() ? 1 : 0;
  return count;
}

TEST(SimplePie, EmptyAndFullPiesAndClamping) {
  TSimplePie pie;
  EXPECT_EQ(pie.size(), QSize(128, 64));
  EXPECT_EQ(pie.Position(), 64);
  EXPECT_EQ(pie.Basecolor(), QColor(0xFF, 0x00, 0xFF));
  EXPECT_EQ(pie.Usedcolor(), QColor(0x00, 0x00, 0xFF));
  EXPECT_EQ(pie.BaseWallColor(), QColor(0x7F, 0x00, 0x7F));
  EXPECT_EQ(pie.UsedWallColor(), QColor(0x00, 0x00, 0x7F));

  pie.SetPosition(-5);
  EXPECT_EQ(pie.Position(), 0);
  EXPECT_EQ(Pixels(pie.Bitmap(), pie.Usedcolor()), 0);
  EXPECT_EQ(Pixels(pie.Bitmap(), pie.UsedWallColor()), 0);
  const int face = Pixels(pie.Bitmap(), pie.Basecolor());
  const int wall = Pixels(pie.Bitmap(), pie.BaseWallColor());
  EXPECT_GT(face, 3000);
  EXPECT_GT(wall, 800);

  pie.SetPosition(150);
  EXPECT_EQ(pie.Position(), 100);
  EXPECT_EQ(Pixels(pie.Bitmap(), pie.Basecolor()), 0);
  EXPECT_EQ(Pixels(pie.Bitmap(), pie.BaseWallColor()), 0);
  // The same areas, now in the used colours (the radius line is drawn either way).
  EXPECT_NEAR(Pixels(pie.Bitmap(), pie.Usedcolor()), face, face / 50);
  EXPECT_NEAR(Pixels(pie.Bitmap(), pie.UsedWallColor()), wall, wall / 50);

  // Half of the face and, below the right half, half of the wall.
  pie.SetPosition(75);
  EXPECT_NEAR(Pixels(pie.Bitmap(), pie.Usedcolor()), face * 3 / 4, face / 20);
  EXPECT_NEAR(Pixels(pie.Bitmap(), pie.UsedWallColor()), wall / 2, wall / 10);
}

TEST(SimplePie, NewColoursAndSizeRedrawTheBitmap) {
  TSimplePie pie;
  pie.SetPosition(50);
  pie.SetBasecolor(QColor(0x00, 0xFF, 0x00));
  pie.SetUsedcolor(QColor(0x80, 0x80, 0xFF));
  EXPECT_EQ(pie.UsedWallColor(), QColor(0x40, 0x40, 0x7F));
  EXPECT_EQ(Pixels(pie.Bitmap(), QColor(0xFF, 0x00, 0xFF)), 0);
  EXPECT_GT(Pixels(pie.Bitmap(), QColor(0x00, 0xFF, 0x00)), 1000);
  EXPECT_GT(Pixels(pie.Bitmap(), QColor(0x80, 0x80, 0xFF)), 1000);
  pie.resize(157, 118);
  EXPECT_EQ(pie.Bitmap().size(), QSize(157, 118));
}

}  // namespace
}  // namespace kw::utilities
