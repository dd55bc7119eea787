#pragma once
// Whole numbers typed by the user, in whatever decimal digits the user's script writes.

#include <QChar>
#include <QString>
#include <limits>
#include <optional>

namespace kw::text {

// `text` (blanks around it allowed, an optional sign) as a whole number when every other
// character is a decimal digit of any script: "42", "۴۲", "４２". Nothing when it is not one or
// does not fit.
inline std::optional<int> ReadWholeNumber(const QString& text) {
  const QList<uint> points = text.trimmed().toUcs4();
  qsizetype i = 0;
  const bool negative = !points.isEmpty() && points[0] == u'-';
  if (!points.isEmpty() && (points[0] == u'-' || points[0] == u'+')) ++i;
  if (i == points.size()) return std::nullopt;
  long long value = 0;
  for (; i < points.size(); ++i) {
    const int digit = QChar::digitValue(char32_t(points[i]));
    if (digit < 0 || QChar::category(char32_t(points[i])) != QChar::Number_DecimalDigit) return std::nullopt;
    value = value * 10 + digit;
    if (value > std::numeric_limits<int>::max() + 1LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return std::nullopt;
  return int(value);
}

}  // namespace kw::text
