/*
 * Converts between UTF-16 text and the checker's one-byte characters, one byte for each UTF-16
 * unit, so a position in the bytes is the same position in the text. OemByte and OemChar decide on
 * single characters, asking their own small table before the platform's code page, and the string
 * conversions loop over them. Text to be scanned takes a variant that tells foreign letters from
 * other characters the page lacks.
 */
#include "words/spell/WordChars.h"

#include "platform/text/CodePages.h"

#include <utility>

namespace kw::spell {
namespace {

// Read in both directions, so each byte and each letter may stand here only once.
constexpr std::pair<unsigned char, char16_t> kAdded[] = {
    {kOemCapitalOE, u'\u0152'}, {kOemSmallOE, u'\u0153'}, {kOemCapitalYDiaeresis, u'\u0178'}};

}  // namespace

unsigned char OemByte(char16_t ch, bool* ok) {
  if (ch == u'\u2019') ch = u'\'';
  for (const auto& [byte, added] : kAdded)
    if (ch == added) {
      if (ok) *ok = true;
      return byte;
    }
  // The page has characters of its own at the three bytes: ╣ is 0xB9 in code page 850. It is
  // reported as not held, or it would come back from OemChar as Œ.
  bool held = false;
  const unsigned char byte = text::CharToByte(ch, text::CodePage::Oem, &held);
  // The bytes given to the added letters stand for them alone.
  for (const auto& [taken, added] : kAdded)
    if (held && byte == taken) held = false;
  if (ok) *ok = held;
  return held ? byte : '?';
}

char16_t OemChar(unsigned char byte) {
  for (const auto& [taken, added] : kAdded)
    if (byte == taken) return added;
  return text::ByteToChar(byte, text::CodePage::Oem);
}

QByteArray UnicodeToOem(QStringView text) {
  QByteArray oem(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) oem[i] = static_cast<char>(OemByte(text[i].unicode()));
  return oem;
}

QString OemToUnicode(QByteArrayView oem) {
  QString text(oem.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < oem.size(); ++i) text[i] = QChar(OemChar(static_cast<unsigned char>(oem[i])));
  return text;
}

QByteArray ScanTextToOem(QStringView text) {
  QByteArray oem(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    bool held = false;
    const unsigned char byte = OemByte(text[i].unicode(), &held);
    char32_t point = text[i].unicode();
    // Either half of a surrogate pair is judged by the whole code point, so both get the same
    // answer to whether it is a letter. One half alone is never a letter.
    if (text[i].isHighSurrogate() && i + 1 < text.size()) point = QChar::surrogateToUcs4(text[i], text[i + 1]);
    if (text[i].isLowSurrogate() && i > 0) point = QChar::surrogateToUcs4(text[i - 1], text[i]);
    const bool letter = QChar::isLetter(point) || QChar::isMark(point);
    // So ř gives 0xBC and keeps its word together, while a symbol the page lacks gives '?', which
    // is no word character and ends the word.
    oem[i] = static_cast<char>(held ? byte : letter ? kOemForeignLetter : '?');
  }
  return oem;
}

QByteArray ForeignWordKey(QString word, bool upper) {
  for (QChar& c : word) {
    const char16_t u = c.unicode();
    if (upper && u >= u'a' && u <= u'z') c = QChar(u - 32);
    if (!upper && u >= u'A' && u <= u'Z') c = QChar(u + 32);
  }
  // Kuře with upper false gives the byte 0xBC and then kuře in UTF-8, six bytes in all, as ř takes
  // two.
  return char(kOemForeignLetter) + word.toUtf8();
}

QByteArray AnsiToOem(QByteArrayView ansi) { return UnicodeToOem(text::AnsiToUnicode(ansi)); }
QByteArray OemToAnsi(QByteArrayView oem) { return text::UnicodeToAnsi(OemToUnicode(oem)); }

}  // namespace kw::spell
