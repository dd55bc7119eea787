#pragma once
// Text in the character sets that mail declares (charset parameters and encoded words): UTF-8,
// ISO-8859-x, Windows-125x and the others the C library's converters know.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kw::text {

// `bytes` read in the character set `name` (any case). A byte sequence the set does not allow
// becomes U+FFFD. `known` is false, and the result empty, when the name names no set we can read;
// "us-ascii" and an empty name count as unknown, so callers keep their own reading of 8-bit bytes.
QString DecodeCharset(QByteArrayView bytes, QByteArrayView name, bool* known = nullptr);

// Where text of `bytes` in the character set `name` may be cut at or before `size` without
// splitting a letter: the end of the last whole character (or escape sequence) that fits. -1 when
// the name names no set we can read, as for DecodeCharset.
qsizetype WholeCharactersEnd(QByteArrayView bytes, qsizetype size, QByteArrayView name);

// The character of `byte` in a font character set, by the number fonts carry (ANSI_CHARSET 0,
// DEFAULT_CHARSET 1, SYMBOL_CHARSET 2, ... OEM_CHARSET 255; an unknown number reads as ANSI). Empty
// where the set has no character of its own: a control code, a gap, or a lead byte of a
// double-byte set.
QString FontCharsetChar(unsigned char byte, int charset);

}  // namespace kw::text
