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

}  // namespace kw::text
