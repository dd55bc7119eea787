/*
 * Converts text between bytes and UTF-16 through fixed 128-entry tables, and decides whether a
 * plain text file is read and written in the ANSI page or in UTF-8. Bytes below 0x80 pass straight
 * through; the rest index a table on the way in and are found by binary search in a sorted copy on
 * the way out. The file functions build on this: the reader tries UTF-8 strictly before falling
 * back to ANSI, and the writer tests its ANSI bytes against that same check, so the two must
 * change together. The only shared state is the sorted tables, constant once built.
 */
#include "platform/text/CodePages.h"

#include <algorithm>
#include <array>
#include <optional>

#include <QStringDecoder>

namespace kw::text {
namespace {

// Windows-1252: bytes 0x80..0xFF.
constexpr char16_t kAnsiHigh[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// code page 850: bytes 0x80..0xFF.
constexpr char16_t kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// code page 437: bytes 0x80..0xFF.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

const char16_t* HighTable(CodePage page) {
  switch (page) {
    case CodePage::Ansi: return kAnsiHigh;
    case CodePage::Oem: return kOemHigh;
    case CodePage::Cp437: return kCp437High;
  }
  // Reached only by a value outside the enumerators, which then reads as ANSI; Reverse falls back
  // the same way, so both directions agree.
  return kAnsiHigh;
}

// Reverse lookup over the 128 high characters; built once per page.
struct ReverseTable {
  std::array<std::pair<char16_t, unsigned char>, 128> entries{};
  explicit ReverseTable(const char16_t* high) {
    // The index is the byte less 0x80, so entry 0 of the ANSI table becomes the pair (0x20AC,
    // 0x80).
    for (int i = 0; i < 128; ++i) entries[i] = {high[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(entries.begin(), entries.end());
  }
  bool Find(char16_t ch, unsigned char* byte) const {
    // Byte 0 sorts before every stored byte, all 0x80 or above, so the search lands on the entry
    // for `ch` itself if there is one.
    auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<char16_t, unsigned char>{ch, 0});
    if (it == entries.end() || it->first != ch) return false;
    *byte = it->second;
    return true;
  }
};

const ReverseTable& Reverse(CodePage page) {
  // All three are built on the first call, whichever page is asked for; C++ makes this
  // initialisation happen once even with several threads.
  static const ReverseTable ansi(kAnsiHigh), oem(kOemHigh), cp437(kCp437High);
  switch (page) {
    case CodePage::Ansi: return ansi;
    case CodePage::Oem: return oem;
    case CodePage::Cp437: return cp437;
  }
  return ansi;
}

}  // namespace

char16_t ByteToChar(unsigned char byte, CodePage page) {
  // Byte 0x82 is U+201A in the ANSI page but U+00E9 in the OEM one.
  return byte < 0x80 ? char16_t(byte) : HighTable(page)[byte - 0x80];
}

unsigned char CharToByte(char16_t ch, CodePage page, bool* ok) {
  if (ok) *ok = true;
  if (ch < 0x80) return static_cast<unsigned char>(ch);
  unsigned char byte = 0;
  if (Reverse(page).Find(ch, &byte)) return byte;
  if (ok) *ok = false;
  // A real '?' returns the same byte with `ok` true, so only `ok` tells a replacement from the
  // character itself.
  return '?';
}

QString ToUnicode(QByteArrayView bytes, CodePage page) {
  // One UTF-16 unit per byte in each page, so the length is known and the loop fills every unit
  // left uninitialised here.
  QString text(bytes.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i)
    text[i] = QChar(ByteToChar(static_cast<unsigned char>(bytes[i]), page));
  return text;
}

QByteArray FromUnicode(QStringView text, CodePage page) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A surrogate pair is one character outside every single-byte page.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    // U+FFFF is in none of the tables, so a pair, or a lone half, gives a single '?': four units
    // holding "A", an emoji and "B" become the three bytes "A?B".
    bytes.append(static_cast<char>(CharToByte(c.isSurrogate() ? u'\xFFFF' : c.unicode(), page)));
  }
  return bytes;
}

namespace {

// U+FEFF in UTF-8; the readers skip it with sliced(3), which relies on its length.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool IsAscii(QByteArrayView bytes) {
  // The cast matters where char is signed: a high byte would be negative and pass as below 0x80.
  // Empty input counts as ASCII.
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text when `bytes` are valid UTF-8; a mark in front is kept as a character.
std::optional<QString> Utf8(QByteArrayView bytes) {
  // Stateless makes a sequence cut off at the end an error instead of being held for a next call.
  // Without ConvertInitialBom a second mark, which belongs to the text, would be lost.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = utf8(bytes);
  if (utf8.hasError()) return std::nullopt;
  return text;
}

std::optional<QByteArray> AnsiOnly(QStringView text) {
  for (const QChar c : text) {
    bool ok = false;
    // Asked unit by unit, since a '?' in the converted bytes could be a genuine one.
    CharToByte(c.unicode(), CodePage::Ansi, &ok);
    if (!ok) return std::nullopt;
  }
  return FromUnicode(text, CodePage::Ansi);
}

}  // namespace

QByteArray UnicodeToAnsiOrUtf8(QStringView text, TextEncoding encoding) {
  if (encoding == TextEncoding::Ansi)
    if (std::optional<QByteArray> ansi = AnsiOnly(text); ansi && (IsAscii(*ansi) || !Utf8(*ansi))) return *ansi;
  // "é" is the ANSI byte E9, invalid as UTF-8, and stays ANSI; "Ã©" would be C3 A9, which reads
  // back as "é", so it comes here. A text starting with U+FEFF gets two marks, of which the reader
  // drops one.
  const bool mark = encoding == TextEncoding::Utf8WithMark || text.startsWith(QChar(0xFEFF));
  return (mark ? QByteArray(kByteOrderMark) : QByteArray()) + text.toUtf8();
}

void ChopPartialUtf8(QByteArray& data) {
  for (int back = 1; back <= 4 && back <= data.size(); ++back) {
    const auto byte = uint8_t(data[data.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    // The lead byte tells the full length: after E2 82 the lead is at `back` 2 but needs 3, so
    // both bytes go; E2 82 AC is complete and stays.
    const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length > back) data.chop(back);
    return;
  }
}

QString Utf8OrAnsiToUnicode(QByteArrayView bytes, TextEncoding* found) {
  auto as = [found](TextEncoding encoding, QString text) {
    if (found) *found = encoding;
    return text;
  };
  if (bytes.startsWith(kByteOrderMark))
    if (std::optional<QString> text = Utf8(bytes.sliced(3))) return as(TextEncoding::Utf8WithMark, *std::move(text));
  if (!IsAscii(bytes))
    if (std::optional<QString> text = Utf8(bytes)) return as(TextEncoding::Utf8, *std::move(text));
  // Pure ASCII is reported as Ansi. A mark followed by invalid UTF-8 also ends here, its three
  // bytes read as ANSI characters.
  return as(TextEncoding::Ansi, ToUnicode(bytes, CodePage::Ansi));
}

TextEncoding FindTextEncoding(QByteArrayView bytes) {
  // Checked a stretch at a time, each starting at a whole character: no text of the whole is made.
  const auto isUtf8 = [](QByteArrayView all) {
    constexpr qsizetype kStretch = qsizetype(1) << 20;
    for (qsizetype from = 0; from < all.size();) {
      qsizetype to = std::min(from + kStretch, all.size());
      // A character has at most three continuation bytes, so three steps back reach its lead byte
      // in valid text; more of them fail the check anyway.
      for (int back = 0; back < 3 && to < all.size() && (uint8_t(all[to]) & 0xC0) == 0x80; ++back) --to;
      if (!Utf8(all.sliced(from, to - from))) return false;
      from = to;
    }
    return true;
  };
  // Same tests in the same order as Utf8OrAnsiToUnicode; a difference would make the two disagree
  // about a file.
  if (bytes.startsWith(kByteOrderMark) && isUtf8(bytes.sliced(3))) return TextEncoding::Utf8WithMark;
  if (!IsAscii(bytes) && isUtf8(bytes)) return TextEncoding::Utf8;
  return TextEncoding::Ansi;
}

QString DecodeTextPiece(QByteArrayView piece, TextEncoding encoding) {
  if (encoding == TextEncoding::Ansi) return ToUnicode(piece, CodePage::Ansi);
  // A piece that cuts a character in half is invalid and gives an empty string.
  return Utf8(piece).value_or(QString());
}

QStringList TextFileLines(QByteArrayView bytes, TextEncoding* found) {
  QString text = Utf8OrAnsiToUnicode(bytes, found);
  // Splitting an empty text would give one empty line instead of none.
  if (text.isEmpty()) return {};
  // Only one line break goes: "a\r\n\r\n" gives "a" and an empty line.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return lines;
}

QByteArray TextFileOfLines(const QStringList& lines, TextEncoding encoding) {
  QString text;
  // A line that itself holds a LF would be read back as two.
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return UnicodeToAnsiOrUtf8(text, encoding);
}

// Goes through Unicode: E9 (é) becomes 82, while 80 (the euro sign) has no place in the OEM page
// and becomes '?', so the trip back does not restore it.
QByteArray AnsiToOem(QByteArrayView ansi) { return FromUnicode(ToUnicode(ansi, CodePage::Ansi), CodePage::Oem); }
QByteArray OemToAnsi(QByteArrayView oem) { return FromUnicode(ToUnicode(oem, CodePage::Oem), CodePage::Ansi); }

}  // namespace kw::text
