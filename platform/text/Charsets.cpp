#include "platform/text/Charsets.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "platform/text/CodePages.h"

namespace kw::text {
namespace {

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// The Symbol font's codes 0x20..0xFF (0: no character).
constexpr std::array<char16_t, 224> kSymbol = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220D, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F, 0xF8E5, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0x03D2, 0x2032, 0x2264,
    0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0xF8E6, 0xF8E7, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9,
    0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    0x22C4, 0x2329, 0xF8E8, 0xF8E9, 0xF8EA, 0x2211, 0xF8EB, 0xF8EC, 0xF8ED, 0xF8EE, 0xF8EF, 0xF8F0,
    0xF8F1, 0xF8F2, 0xF8F3, 0xF8F4, 0,      0x232A, 0x222B, 0x2320, 0xF8F5, 0x2321, 0xF8F6, 0xF8F7,
    0xF8F8, 0xF8F9, 0xF8FA, 0xF8FB, 0xF8FC, 0xF8FD, 0xF8FE, 0};

// The code page the C library knows a font character set by; empty for ANSI, OEM and Symbol.
QByteArrayView CharsetCodePage(int charset) {
  switch (charset) {
    case 77: return "macintosh";
    case 128: return "cp932";
    case 129: return "cp949";
    case 130: return "johab";
    case 134: return "cp936";
    case 136: return "cp950";
    case 161: return "cp1253";
    case 162: return "cp1254";
    case 163: return "cp1258";
    case 177: return "cp1255";
    case 178: return "cp1256";
    case 186: return "cp1257";
    case 204: return "cp1251";
    case 222: return "cp874";
    case 238: return "cp1250";
    default: return {};
  }
}

// A converter from the set `set` (lower case) to UTF-8; empty for a set we cannot read, and for
// US-ASCII and an empty name, whose 8-bit bytes callers read their own way.
Converter ToUtf8From(const QByteArray& set) {
  if (set.isEmpty() || set == "us-ascii" || set == "ascii") return {};
  const iconv_t cd = iconv_open("UTF-8", set.constData());
  return Converter(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

// How many bytes the set `set` (lower case) writes a letter in at the least: 2 for UTF-16, 4 for
// UTF-32, 1 for a set of bytes.
qsizetype UnitBytes(const QByteArray& set) {
  const iconv_t cd = iconv_open(set.constData(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 1;
  // A byte order mark comes before the first letter only: the second "a" is one unit.
  size_t unit = 0;
  for (int i = 0; i < 2; ++i) {
    char in[] = "a";
    char* inPtr = in;
    size_t inLeft = 1;
    char buffer[16];
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    unit = sizeof buffer - outLeft;
  }
  iconv_close(cd);
  return std::max<qsizetype>(static_cast<qsizetype>(unit), 1);
}

// Runs `cd`, a converter from `set`, over `bytes` into `out` (UTF-8); a unit of the set it does
// not allow becomes U+FFFD and counts as a character of its own: in UTF-16 a lone surrogate,
// skipped a byte at a time, would put every letter after it out of step. A character cut short at
// the end ends the run when `stopAtCut`, else it is such a unit. Returns how many bytes were read.
qsizetype Convert(iconv_t cd, const QByteArray& set, QByteArrayView bytes, QByteArray& out, bool stopAtCut) {
  QByteArray in = bytes.toByteArray();
  char* inPtr = in.data();
  size_t inLeft = static_cast<size_t>(in.size());
  char buffer[4096];
  qsizetype unit = 0;  // asked at the first fault only: most texts have none
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
    if (done != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno == EINVAL && stopAtCut) break;
    out.append("\xEF\xBF\xBD");  // one unit is lost
    if (unit == 0) unit = UnitBytes(set);
    const size_t lost = std::min(static_cast<size_t>(unit), inLeft);
    inPtr += lost;
    inLeft -= lost;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return inPtr - in.data();
}

}  // namespace

QString DecodeCharset(QByteArrayView bytes, QByteArrayView name, bool* known) {
  if (known) *known = true;
  const QByteArray set = name.toByteArray().trimmed().toLower();
  if (set == "utf-8" || set == "utf8") return QString::fromUtf8(bytes);
  const Converter converter = ToUtf8From(set);
  if (!converter) {
    if (known) *known = false;
    return {};
  }
  QByteArray out;
  Convert(converter.get(), set, bytes, out, false);
  // A set that combines letters (Windows-1258) holds the last one back until told the text ended.
  char buffer[64];
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  if (iconv(converter.get(), nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1))
    out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
  return QString::fromUtf8(out);
}

qsizetype WholeCharactersEnd(QByteArrayView bytes, qsizetype size, QByteArrayView name) {
  const QByteArray set = name.toByteArray().trimmed().toLower();
  const Converter converter = ToUtf8From(set);
  if (!converter) return -1;
  QByteArray out;
  return Convert(converter.get(), set, bytes.first(std::clamp<qsizetype>(size, 0, bytes.size())), out, true);
}

QString FontCharsetChar(unsigned char byte, int charset) {
  const auto control = [](char16_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); };
  char16_t ch = 0;
  if (charset == 2) {
    ch = byte < 0x20 ? 0 : kSymbol[byte - 0x20];
  } else if (const QByteArrayView page = CharsetCodePage(charset); !page.isEmpty()) {
    const char raw = static_cast<char>(byte);
    const QString text = DecodeCharset(QByteArrayView(&raw, 1), page);
    if (text.size() != 1) return {};
    ch = text[0].unicode();
    if (ch == 0xFFFD) return {};
  } else {
    ch = ByteToChar(byte, charset == 255 ? CodePage::Oem : CodePage::Ansi);
  }
  return ch == 0 || control(ch) ? QString() : QString(QChar(ch));
}

}  // namespace kw::text
