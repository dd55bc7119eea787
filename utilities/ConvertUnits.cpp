/*
 * Holds the unit names and conversion factors of five measures and converts values by them. A unit
 * is known only by its position in its measure's list, so the names, the rows and columns of the
 * factors and the temperature enum must keep the same order. ConvertValue multiplies by one factor
 * from the table, except for temperatures, whose scales have different zero points and go through
 * formulas in ConvertTemperature. LowestValue supplies the limit a caller should check first, as
 * ConvertValue itself does not reject a value below absolute zero.
 */
#include "utilities/ConvertUnits.h"

#include <array>
#include <limits>
#include <vector>

namespace kw::utilities {

namespace {

using Row = std::vector<long double>;

// One measure's data. Unless factors is empty, it is square, with one row and one column for each
// entry of units, and ones on its diagonal.
struct TTable {
  QStringList units;
  // The value is multiplied by the entry: in the distance table factors[1][2] is 12, so 3 feet
  // give 36 inches.
  std::vector<Row> factors;  // factors[from][to]
};

// The tables are function statics that come before the switch, so the first call builds all five
// whatever measure it asks for. They are constant and live until the program ends, which keeps the
// returned reference valid.
const TTable& Table(TMeasure measure) {
  // Adding a unit means a new name, a new row and a new column at the same position in every
  // existing row. ConvertValue checks indexes against the number of names alone, so a short row
  // would be read past its end.
  static const TTable area{
      {"Acres", "Centimeters (SQ)", "Feet (SQ)", "Hectares", "Inch (SQ)", "Kilometers (SQ)", "Meters (SQ)", "Miles (SQ)",
       "Yards (SQ)"},
      {
          {1, 4.046856E7L, 43559.66L, 0.4046863L, 6272591L, 0.004046859L, 4046.825L, 0.0015625L, 4839.963L},
          {2.471044E-8L, 1, 0.001076391L, 1E-8L, 0.1550003L, 1E-10L, 0.0001L, 3.861022E-11L, 0.000119599L},
          {2.295675E-5L, 929.0304L, 1, 9.290304E-6L, 144, 9.290304E-8L, 0.09290304L, 3.587006E-8L, 1.0L / 9},
          {2.471044L, 1E8L, 107639.1L, 1, 1.550003E7L, 0.01L, 10000, 0.003861022L, 11959.9L},
          {1.594219E-7L, 6.4516L, 0.006944444L, 6.4516E-8L, 1, 6.4516E-10L, 0.00064516L, 2.490977E-10L, 0.0007716049L},
          {247.1044L, 1E10L, 1.076391E7L, 100, 1.550003E9L, 1, 1000000, 0.3861022L, 1195990},
          {0.0002471044L, 10000, 10.76391L, 0.0001L, 1550.003L, 1E-6L, 1, 3.861022E-7L, 1.19599L},
          {639.9974L, 2.589988E10L, 2.78784E7L, 258.9988L, 4.01449E9L, 2.589988L, 2589988, 1, 3097600},
          {0.0002066107L, 8361.274L, 9, 8.361274E-5L, 1296, 8.361274E-7L, 0.8361274L, 3.228306E-7L, 1},
      }};
  // Ratios without a short decimal form are written as divisions, such as 1.0L / 5280 for feet to
  // miles. The L suffix makes them long double; 1 / 5280 in integers would be 0.
  static const TTable distance{
      {"Centimeters", "Feet", "Inches", "Kilometers", "Meters", "Miles", "Miles (Nautical)", "Yards"},
      {
          {1, 0.0328084L, 0.3937008L, 1E-5L, 0.01L, 6.213712E-6L, 5.399568E-6L, 0.01093613L},
          {30.48L, 1, 12, 0.0003048L, 0.3048L, 1.0L / 5280, 0.0001645788L, 1.0L / 3},
          {2.54L, 1.0L / 12, 1, 2.54E-5L, 0.0254L, 1.578283E-5L, 1.37149E-5L, 1.0L / 36},
          {100000, 3280.84L, 39370.08L, 1, 1000, 0.6213712L, 0.5399568L, 1093.613L},
          {100, 3.28084L, 39.37008L, 0.001L, 1, 0.0006213712L, 0.0005399568L, 1.093613L},
          {160934.4L, 5280, 63360, 1.609344L, 1609.344L, 1, 0.8689762L, 1760},
          {185200, 6076.115L, 72913.39L, 1.852L, 1852, 1.150779L, 1, 2025.372L},
          {91.44L, 3, 36, 0.0009144L, 0.9144L, 1.0L / 1760, 0.0004937365L, 1},
      }};
  // No factors: a single multiplication cannot express an offset between scales. ConvertValue must
  // branch off before it indexes this table.
  static const TTable temperature{{"Celsius (Centigrade)", "Fahrenheit", "Kelvin"}, {}};
  static const TTable volume{
      {"Centimeters (Cubic)", "Cups", "Feet (Cubic)", "Gallons (US)", "Gallons (UK)", "Inches (Cubic)", "Liters",
       "Meters (Cubic)", "Ounces (oz)(US)", "Pints", "Quarts", "Tablespoons", "Teaspoons", "Yards (Cubic)"},
      {
          {1, 0.004226753L, 3.531467E-5L, 0.0002641721L, 0.0002199692L, 0.06102374L, 0.001L, 1E-6L, 0.03381402L,
           0.002113376L, 0.001056688L, 0.06762805L, 0.2028841L, 1.307951E-6L},
          {236.5882L, 1, 0.008355035L, 0.0625L, 0.05204211L, 14.4375L, 0.2365882L, 0.0002365882L, 8, 0.5L, 0.25L, 16, 48,
           0.0003094457L},
          {28316.85L, 119.6883L, 1, 7.480519L, 6.228833L, 1728, 28.31685L, 0.02831685L, 957.5065L, 59.84416L, 29.92208L,
           1915.013L, 5745.039L, 0.03703704L},
          {3785.412L, 16, 0.1336806L, 1, 0.8326738L, 231, 3.785412L, 0.003785412L, 128, 8, 4, 256, 768, 0.004951132L},
          {4546.092L, 19.21521L, 0.1605437L, 1.20095L, 1, 277.4196L, 4.546092L, 0.004546092L, 153.7217L, 9.607604L,
           4.803802L, 307.4433L, 922.3299L, 0.005946064L},
          {16.38706L, 0.06926407L, 0.0005787037L, 0.004329004L, 0.003604649L, 1, 0.01638706L, 1.638706E-5L, 0.5541126L,
           0.03463203L, 0.01731602L, 1.108225L, 3.324675L, 2.143347E-5L},
          {1000, 4.226753L, 0.03531467L, 0.2641721L, 0.2199692L, 61.02374L, 1, 0.001L, 33.81402L, 2.113376L, 1.056688L,
           67.62805L, 202.8841L, 0.001307951L},
          {1000000, 4226.753L, 35.31467L, 264.1721L, 219.9692L, 61023.74L, 1000, 1, 33814.02L, 2113.376L, 1056.688L,
           67628.05L, 202884.1L, 1.307951L},
          {29.57353L, 0.125L, 0.001044379L, 0.0078125L, 0.006505264L, 1.804688L, 0.02957353L, 2.957353E-5L, 1, 0.0625L,
           0.03125L, 2, 6, 3.868072E-5L},
          {473.1765L, 2, 0.01671007L, 0.125L, 0.1040842L, 28.875L, 0.4731765L, 0.0004731765L, 16, 1, 0.5L, 32, 96,
           0.0006188915L},
          {946.3529L, 4, 0.03342014L, 0.25L, 0.2081685L, 57.75L, 0.9463529L, 0.0009463529L, 32, 2, 1, 64, 192,
           0.001237783L},
          {14.78676L, 0.0625L, 0.0005221897L, 0.00390625L, 0.003252632L, 0.9023438L, 0.01478676L, 1.478676E-5L, 0.5L,
           0.03125L, 0.015625L, 1, 3, 1.934036E-5L},
          {4.928922L, 0.02083333L, 0.0001740632L, 0.001302083L, 0.001084211L, 0.3007813L, 0.004928922L, 4.928922E-6L,
           0.1666667L, 0.01041667L, 0.005208333L, 1.0L / 3, 1, 6.446786E-6L},
          {764554.9L, 3231.584L, 27, 201.974L, 168.1785L, 46656, 764.5549L, 0.7645549L, 25852.68L, 1615.792L, 807.8961L,
           51705.35L, 155116.1L, 1},
      }};
  static const TTable weight{
      {"Grams", "Kilograms", "Ounces", "Ounces (Troy)", "Pounds", "Tons", "Tons (Long)", "Tons (Metric)"},
      {
          {1, 0.001L, 0.03527396L, 0.03215075L, 0.002204623L, 1.102311E-6L, 9.842065E-7L, 1E-6L},
          {1000, 1, 35.27396L, 32.15075L, 2.204623L, 0.001102311L, 0.0009842065L, 0.001L},
          {28.34952L, 0.02834952L, 1, 0.9114584L, 0.0625L, 3.125E-5L, 2.790179E-5L, 2.834952E-5L},
          {31.10348L, 0.03110347L, 1.097143L, 1, 0.06857142L, 3.428571E-5L, 3.061224E-5L, 3.110348E-5L},
          {453.5924L, 0.4535924L, 16, 14.58333L, 1, 0.0005L, 0.0004464286L, 0.0004535924L},
          {907184.7L, 907.1847L, 32000, 29166.67L, 2000, 1, 0.8928571L, 0.9071847L},
          {1016047, 1016.047L, 35840, 32666.67L, 2240, 1.12L, 1, 1.016047L},
          {1000000, 1000, 35273.96L, 32150.75L, 2204.623L, 1.102311L, 0.9842065L, 1},
      }};
  switch (measure) {
    case TMeasure::Area: return area;
    case TMeasure::Distance: return distance;
    case TMeasure::Temperature: return temperature;
    case TMeasure::Volume: return volume;
    case TMeasure::Weight: return weight;
  }
  // Reached only by a value outside the enumerators; it gives the caller a valid table to refer
  // to.
  return area;
}

// The values are the positions in the temperature list above, so reordering that list without this
// enum would apply the wrong formula and the wrong lower limit.
enum TTemperature { Celsius, Fahrenheit, Kelvin };

// Each ordered pair of different scales has its own formula; equal scales fall through to the last
// line. For example, 100 °C gives 100 * 1.8 + 32 = 212 °F, and 50 °F gives 18 / 9 * 5 = 10 °C.
long double ConvertTemperature(int from, int to, long double v) {
  const long double ninth = 1.0L / 9;
  if (from == Celsius && to == Fahrenheit) return v * 1.8L + 32;
  if (from == Celsius && to == Kelvin) return v + 273.15L;
  if (from == Fahrenheit && to == Celsius) return (v - 32) * ninth * 5;
  // From absolute zero of the Fahrenheit scale: -459.67 °F is exactly 0 K, with no residue.
  if (from == Fahrenheit && to == Kelvin) return (v + 459.67L) * 5 / 9;
  if (from == Kelvin && to == Celsius) return v - 273.15L;
  // Goes by way of Celsius: 300 K is 26.85 °C, which is 80.33 °F.
  if (from == Kelvin && to == Fahrenheit) return (v - 273.15L) * 1.8L + 32;
  return v;
}

}  // namespace

QStringList UnitsOf(TMeasure measure) { return Table(measure).units; }

long double ConvertValue(TMeasure measure, int from, int to, long double value) {
  const TTable& table = Table(measure);
  const int count = int(table.units.size());
  // The range test comes before the casts to size_t, where a negative index would turn into a huge
  // one. It also covers the index -1 of a combo box with no selection. Equal units return here, so
  // the value comes back without any rounding.
  if (from == to || from < 0 || to < 0 || from >= count || to >= count) return value;
  if (measure == TMeasure::Temperature) return ConvertTemperature(from, to, value);
  // The row is the unit converted from and the column the unit converted to; swapping them would
  // apply the reverse factor.
  return value * table.factors[size_t(from)][size_t(to)];
}

// The three limits are the same temperature on each scale: -273.15 °C, -459.67 °F and 0 K. The
// unit matters for temperatures alone.
long double LowestValue(TMeasure measure, int unit) {
  // A length, area, volume or weight may be negative (a difference, a debt of stock).
  if (measure != TMeasure::Temperature) return -std::numeric_limits<long double>::infinity();
  if (unit == Celsius) return -273.15L;
  if (unit == Fahrenheit) return -459.67L;
  // Kelvin, and also any index that is none of the three, including -1 when no unit is selected.
  return 0;
}

}  // namespace kw::utilities
