#pragma once
// The US/metric converter's measures, units and conversion factors. Each factor is the converter's
// own value from one unit to another (7 significant digits or an exact fraction); a conversion and
// its reverse need not multiply to exactly 1.

#include <QStringList>

namespace kw::utilities {

enum class TMeasure { Area, Distance, Temperature, Volume, Weight };

// The units of a measure, in list order.
QStringList UnitsOf(TMeasure measure);

// `value` in unit `from` converted to unit `to` (indexes into UnitsOf). The same unit, or an index
// out of range, gives the value itself.
long double ConvertValue(TMeasure measure, int from, int to, long double value);

// The lowest value unit `unit` of the measure has: absolute zero for a temperature; the other
// measures have none (minus infinity).
long double LowestValue(TMeasure measure, int unit);

}  // namespace kw::utilities
