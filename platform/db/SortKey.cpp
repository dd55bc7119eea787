/*
 * Builds the fold by which texts are ordered and compares texts by it. FoldedForOrder does the
 * reduction, CompareForOrder adds the exact text as tie-break, and the two name functions share
 * one suffix, so a name made by one is recognised by the other.
 */
#include "platform/db/SortKey.h"

namespace kw::db {
namespace {

const QLatin1String kKeySuffix(":sortkey");

// Letters that compatibility decomposition leaves whole, as the plain letters they are filed under.
const char* PlainSpelling(char32_t c) {
  // Both cases are listed because the lookup happens before case folding.
  switch (c) {
    case U'ß': case U'ẞ': return "ss";
    case U'Æ': case U'æ': return "ae";
    case U'Œ': case U'œ': return "oe";
    case U'Ø': case U'ø': return "o";
    case U'Đ': case U'đ': case U'Ð': case U'ð': return "d";
    case U'Þ': case U'þ': return "th";
    case U'Ł': case U'ł': return "l";
    case U'ı': return "i";
    case U'Ħ': case U'ħ': return "h";
    case U'Ŧ': case U'ŧ': return "t";
    default: return nullptr;
  }
}

bool IsAscii(QStringView text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x80) return false;
  return true;
}

}  // namespace

QString FoldedForOrder(QStringView text) {
  QString folded;
  folded.reserve(text.size());
  // Gives what the long way would, since decomposition leaves ASCII unchanged.
  if (IsAscii(text)) {  // most keys: no decomposition to do
    for (const QChar c : text) {
      if (c.unicode() < 0x20) continue;
      folded += c.toLower();
    }
    return folded;
  }
  const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
  // Whole code points, so a character outside the 16-bit range is not judged by its halves. "Ä"
  // arrives as A and a combining mark; the mark is skipped and "a" remains.
  for (const char32_t c : decomposed.toUcs4()) {
    if (c < 0x20 || QChar::category(c) == QChar::Mark_NonSpacing) continue;
    if (const char* plain = PlainSpelling(c)) {
      folded += QLatin1String(plain);
      continue;
    }
    const char32_t lower = QChar::toCaseFolded(c);
    folded += QString::fromUcs4(&lower, 1);
  }
  return folded;
}

int CompareForOrder(QStringView a, QStringView b) {
  const auto order = [](const QByteArray& x, const QByteArray& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  // "Straße" and "Strasse" both fold to "strasse", so the exact bytes decide and "Strasse" comes
  // first. The result is 0 only for identical texts.
  if (const int folded = order(FoldedForOrder(a).toUtf8(), FoldedForOrder(b).toUtf8())) return folded;
  return order(a.toUtf8(), b.toUtf8());
}

QString SortKeyColumnName(const QString& field) { return field + kKeySuffix; }

bool IsSortKeyColumn(const QString& column) { return column.endsWith(kKeySuffix, Qt::CaseInsensitive); }

}  // namespace kw::db
