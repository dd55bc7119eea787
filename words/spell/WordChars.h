#pragma once
// Word characters of the spell checker, on bytes of the OEM code page (850): the apostrophe, the
// digits, the ASCII letters, the accented letters at 128..165 and the German sharp s (225).
// Case changes touch only A..Z / a..z; accented letters are compared as the bytes they are.

#include <QByteArray>
#include <QByteArrayView>

namespace kw::spell {

// Every word is held and compared in at most this many characters.
inline constexpr int kMaxWordLength = 50;

inline constexpr unsigned char kOemSharpS = 225;

inline constexpr bool IsWordChar(unsigned char c) {
  return c == '\'' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 128 && c <= 165) || c == kOemSharpS;
}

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
