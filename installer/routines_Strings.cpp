/*
 * Cuts separated texts into fields, adjusts path slashes, builds file names and parses integers,
 * keeping no changing state between calls. SplitPieces gets the number of fields from PieceCount
 * and then fetches each with GetPiece, which scans from the start of the text every time.
 */
#include "installer/routines_Strings.h"

namespace kw::installer {

int PieceCount(const QString& text, QChar separator) {
  if (text.isEmpty()) return 0;
  const int count = int(text.count(separator));
  // A closing ";" ends the last field instead of opening an empty one: "a;b" and "a;b;" both have
  // 2 fields.
  return text.endsWith(u';') ? count : count + 1;
}

QString GetPiece(const QString& text, int n, QChar separator) {
  if (n < 1) return {};
  qsizetype start = 0;
  for (int skipped = 0; skipped < n - 1; ++skipped) {
    const qsizetype at = text.indexOf(separator, start);
    if (at < 0) return {};
    start = at + 1;
  }
  // For field 2 of "a;b;c", start is 2 and end is 3, giving "b". The last field has no separator
  // after it, and -1 makes mid take the rest.
  const qsizetype end = text.indexOf(separator, start);
  return text.mid(start, end < 0 ? -1 : end - start);
}

QStringList SplitPieces(const QString& text, QChar separator) {
  QStringList list;
  const int count = PieceCount(text, separator);
  for (int i = 1; i <= count; ++i) list.append(GetPiece(text, i, separator));
  return list;
}

QString AddBackslash(const QString& path) {
  if (path.isEmpty() || path.endsWith(u'/')) return path;
  return path + u'/';
}

QString RemoveBackslash(const QString& path) { return path.endsWith(u'/') ? path.chopped(1) : path; }

void AfterColon(const QString& text, QString& result) {
  const qsizetype at = text.indexOf(u':');
  if (at >= 0) result = text.mid(at + 1);
}

QString MakeValidFileName(const QString& text) {
  static const QString dropped = QStringLiteral("\"*:;<>?\\|");
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'/')
      out.append(u'-');
    else if (!dropped.contains(c))
      out.append(c);
  }
  return out;
}

std::optional<int> TryStrToInt(const QString& text) {
  QString t = text;
  while (!t.isEmpty() && t.front() == u' ') t.remove(0, 1);
  bool ok = false;
  qlonglong value = 0;
  if (t.startsWith(u'$'))
    value = t.mid(1).toLongLong(&ok, 16);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    value = t.mid(2).toLongLong(&ok, 16);
  else
    value = t.toLongLong(&ok, 10);
  // toLongLong accepts a sign after "$" and blanks at the end; an integer here has neither.
  if (!ok || t.endsWith(u' ') || (t.startsWith(u'$') && (t.size() < 2 || !t.at(1).isLetterOrNumber())))
    return std::nullopt;
  // "$FFFFFFFF" parses as 4294967295 and is returned as -1, while the decimal 2147483648 gives
  // nullopt.
  if (value < INT32_MIN || value > INT32_MAX) {
    // Hexadecimal texts name the bit pattern, as 32-bit integers are written.
    if (t.startsWith(u'$') && value >= 0 && value <= 0xFFFFFFFFLL) return int(uint32_t(value));
    return std::nullopt;
  }
  return int(value);
}

}  // namespace kw::installer
