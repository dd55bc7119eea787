// The converter's factors and formulas, each checked against GNU units.
#include <gmock/gmock.h>

#include <cmath>

#include "tests/support/TestSupport.h"
#include "utilities/ConvertUnits.h"

namespace kw::utilities {
namespace {

// GNU units' name of each unit, in the converter's list order.
const QStringList& PeerNames(TMeasure measure) {
  // A name's position is the unit number ConvertValue takes, so the order has to stay that of
  // UnitsOf: distance 1 is ft and 7 is yd. The lists are static because the function returns a
  // reference to them.
  static const QStringList area{"acre", "cm^2", "ft^2", "hectare", "in^2", "km^2", "m^2", "mi^2", "yd^2"};
  static const QStringList distance{"cm", "ft", "inch", "km", "m", "mile", "nmi", "yd"};
  static const QStringList volume{"cm^3",     "uscup", "ft^3",  "usgallon",     "brgallon",  "in^3",     "liter",
                                  "m^3",      "usfloz", "uspint", "usquart", "ustablespoon", "usteaspoon", "yd^3"};
  static const QStringList weight{"g", "kg", "oz", "ozt", "lb", "shortton", "longton", "tonne"};
  switch (measure) {
    case TMeasure::Area: return area;
    case TMeasure::Distance: return distance;
    case TMeasure::Volume: return volume;
    // Weight lands here, and so would Temperature, which has no list and is tested by formula
    // instead.
    default: return weight;
  }
}

struct TPair {
  TMeasure measure;
  int from, to;
};

// Every factor of every table, asked of one units process.
TEST(ConvertUnits, EveryFactorAgreesWithGnuUnits) {
  ASSERT_TRUE(kw::test::HaveProgram("units")) << "GNU units (package units) is needed";
  std::vector<TPair> pairs;
  QByteArray questions;
  for (TMeasure measure : {TMeasure::Area, TMeasure::Distance, TMeasure::Volume, TMeasure::Weight}) {
    const QStringList names = PeerNames(measure);
    // The loops below use one index for both lists, so a unit added to only one of them has to
    // stop the test here.
    ASSERT_EQ(names.size(), UnitsOf(measure).size());
    for (int from = 0; from < names.size(); ++from)
      for (int to = 0; to < names.size(); ++to) {
        pairs.push_back({measure, from, to});
        // Two lines make one question, the unit to convert from and the one to convert to. All
        // pairs together are 81 + 64 + 196 + 64 = 405 questions, which is why a single process
        // answers them.
        questions += names[from].toUtf8() + '\n' + names[to].toUtf8() + '\n';
      }
  }
  const auto answer = kw::test::RunProgram("units", {"-t", "-1", "--compact", "-d", "15"}, questions);
  ASSERT_EQ(answer.exitCode, 0) << answer.err.toStdString();
  const QList<QByteArray> lines = answer.out.trimmed().split('\n');
  // Answers are matched to pairs by position alone; one line too many or too few would shift all
  // that follow.
  ASSERT_EQ(lines.size(), qsizetype(pairs.size()));
  for (size_t i = 0; i < pairs.size(); ++i) {
    const TPair& p = pairs[i];
    const double expected = lines[qsizetype(i)].trimmed().toDouble();
    // The ratio is checked, not the difference: cm^2 to km^2 is 1e-10, where an absolute tolerance
    // of 2e-5 would let even zero pass.
    const double ours = double(ConvertValue(p.measure, p.from, p.to, 1));
    // The factors carry 7 significant digits; a few old ones are 1 in 10^5 off.
    EXPECT_NEAR(ours / expected, 1.0, 2e-5) << UnitsOf(p.measure)[p.from].toStdString() << " to "
                                            << UnitsOf(p.measure)[p.to].toStdString();
  }
}

TEST(ConvertUnits, TemperaturesFollowTheFormulasAsUnitsComputesThem) {
  const char* const peer[] = {"tempC", "tempF", "tempK"};
  for (int from = 0; from < 3; ++from)
    for (int to = 0; to < 3; ++to)
      for (double v : {0.0, 32.0, 100.0, 373.15}) {
        // Temperature scales have offsets, so units wants them as functions, such as tempC(100) to
        // tempF, which gives 212.
        const auto answer = kw::test::RunProgram(
            "units", {"-t", "-d", "15", QStringLiteral("%1(%2)").arg(peer[from]).arg(v), peer[to]});
        ASSERT_EQ(answer.exitCode, 0) << answer.err.toStdString();
        EXPECT_NEAR(double(ConvertValue(TMeasure::Temperature, from, to, v)), answer.out.trimmed().toDouble(), 1e-9)
            << peer[from] << "(" << v << ") to " << peer[to];
      }
}

TEST(ConvertUnits, SameUnitOrNoUnitGivesTheValue) {
  EXPECT_EQ(ConvertValue(TMeasure::Volume, 6, 6, 5), 5);
  EXPECT_EQ(ConvertValue(TMeasure::Area, -1, 2, 7), 7);
  // The weights are numbered 0 to 7, so 8 is just past the end, as -1 above is just before the
  // start.
  EXPECT_EQ(ConvertValue(TMeasure::Weight, 0, 8, 7), 7);
  // One foot is a third of a yard; the long double result must round to the very double that 1/3
  // does.
  EXPECT_EQ(double(ConvertValue(TMeasure::Distance, 1, 7, 1)), double(1.0L / 3));
}

}  // namespace
}  // namespace kw::utilities
