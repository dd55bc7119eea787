#pragma once
// Word characters of the spell checker, on bytes of its OEM code page: code page 850, which holds
// the accented letters of the seven languages but for Œ, œ and Ÿ; these three take box-drawing
// bytes of it, which no word holds. Word characters: the apostrophe, the digits, the ASCII letters,
// the bytes 128..165 (the accented letters there) and every other letter of the page.
// Case changes touch only A..Z / a..z; accented letters are compared as the bytes they are.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace kw::spell {

// Every word is held and compared in at most this many characters.
inline constexpr int kMaxWordLength = 50;

inline constexpr unsigned char kOemSharpS = 225;
inline constexpr unsigned char kOemCapitalOE = 0xB9, kOemSmallOE = 0xBA, kOemCapitalYDiaeresis = 0xBB;
// Stands in the scanned text for a letter the page cannot hold (ř, ł), so the word around it stays
// one word; no dictionary word holds it, so such a word is always asked about.
inline constexpr unsigned char kOemForeignLetter = 0xBC;

inline constexpr bool IsWordChar(unsigned char c) {
  if (c == '\'' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 165))
    return true;
  // The letters of the page above 165: Á Â À, Œ œ Ÿ, ã Ã, ð Ð Ê Ë È ı Í Î Ï, Ì, Ó ß Ô Ò õ Õ, þ Þ Ú Û Ù ý Ý.
  constexpr unsigned char kLetters[] = {0xB5, 0xB6, 0xB7, kOemCapitalOE, kOemSmallOE, kOemCapitalYDiaeresis, kOemForeignLetter, 0xC6,
                                        0xC7, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xDE, 0xE0,
                                        kOemSharpS, 0xE2, 0xE3, 0xE4, 0xE5, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED};
  for (const unsigned char letter : kLetters)
    if (c == letter) return true;
  return false;
}

// Conversions to and from the OEM code page above. A character it cannot hold becomes '?'; the
// typographic apostrophe (’) becomes the apostrophe, as the ANSI page's conversion makes it.
unsigned char OemByte(char16_t ch, bool* ok = nullptr);
char16_t OemChar(unsigned char byte);
QByteArray UnicodeToOem(QStringView text);
QString OemToUnicode(QByteArrayView oem);
// The Windows CharToOem / OemToChar pair between the ANSI code page (Windows-1252) and this one.
QByteArray AnsiToOem(QByteArrayView ansi);
QByteArray OemToAnsi(QByteArrayView oem);
// Text of an edit control for scanning, one byte per UTF-16 unit: as UnicodeToOem, but a letter (or
// a mark on one) that the page cannot hold becomes kOemForeignLetter.
QByteArray ScanTextToOem(QStringView text);

// The key of a word whose scan holds kOemForeignLetter, for comparing it with other words: the
// stand-in, then the word's own letters in UTF-8 with A..Z in capitals or small letters, so no word
// that differs in a letter the page lacks shares it.
QByteArray ForeignWordKey(QString word, bool upper);

inline constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

inline constexpr unsigned char LowerAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}
inline constexpr unsigned char UpperAscii(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

inline QByteArray LowerWord(QByteArrayView word) {
  QByteArray out(word.data(), word.size());
  for (char& c : out) c = static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
  return out;
}

// The first kMaxWordLength characters of a word.
inline QByteArrayView CutWord(QByteArrayView word) { return word.first(qMin<qsizetype>(word.size(), kMaxWordLength)); }

}  // namespace kw::spell
