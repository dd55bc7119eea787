#pragma once
// Cutting text to a length in UTF-16 units (as field sizes and control limits count) without
// leaving half of a character outside the basic plane behind.

#include <QString>
#include <QStringView>

namespace kw::text {

// The first `length` units of `text`, one fewer when the last would be the first half of a
// surrogate pair.
inline QString LeftWhole(QStringView text, qsizetype length) {
  if (length <= 0) return {};
  if (length >= text.size()) return text.toString();
  if (text[length - 1].isHighSurrogate()) --length;
  return text.left(length).toString();
}

}  // namespace kw::text
