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

// `text` with compatibility forms made plain ("０２２１／１" is "0221/1") and every decimal digit of
// any script ("٥", "५") written as its ASCII digit; other characters stay as they are.
inline QString AsciiDigits(const QString& text) {
  QString plain;
  for (const uint point : text.normalized(QString::NormalizationForm_KC).toUcs4()) {
    const int digit = QChar::digitValue(char32_t(point));
    if (digit >= 0 && QChar::category(char32_t(point)) == QChar::Number_DecimalDigit)
      plain += QChar(u'0' + digit);
    else
      plain += QString::fromUcs4(reinterpret_cast<const char32_t*>(&point), 1);
  }
  return plain;
}

}  // namespace kw::text
