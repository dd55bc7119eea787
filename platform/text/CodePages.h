#pragma once
// The three single-byte code pages the suite speaks: "ANSI" (Windows-1252) for edit controls and
// files, "OEM" (code page 850) for dictionaries, and code page 437 for the fax font.
// Bytes below 0x80 are ASCII in all three. A character a code page cannot hold becomes '?'.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kw::text {

enum class CodePage { Ansi, Oem, Cp437 };

QString ToUnicode(QByteArrayView bytes, CodePage page);
QByteArray FromUnicode(QStringView text, CodePage page);

// One byte each way; `ok` (when given) is false when the character has no byte in the page.
char16_t ByteToChar(unsigned char byte, CodePage page);
unsigned char CharToByte(char16_t ch, CodePage page, bool* ok = nullptr);

inline QString AnsiToUnicode(QByteArrayView bytes) { return ToUnicode(bytes, CodePage::Ansi); }
inline QByteArray UnicodeToAnsi(QStringView text) { return FromUnicode(text, CodePage::Ansi); }
inline QString OemToUnicode(QByteArrayView bytes) { return ToUnicode(bytes, CodePage::Oem); }
inline QByteArray UnicodeToOem(QStringView text) { return FromUnicode(text, CodePage::Oem); }

// How a plain text file is written: found by reading it, so a write keeps it.
enum class TextEncoding { Ansi, Utf8, Utf8WithMark };

// Plain text files read back exactly as written. Read: after a UTF-8 byte-order mark, or when the
// bytes are valid UTF-8 with a letter beyond ASCII, as UTF-8; else in the ANSI code page.
// Written as Ansi: in the ANSI code page while it holds every character and its bytes could not
// be taken for UTF-8 (so such files stay as they always were), else in UTF-8, where no letter
// turns into '?'. As Utf8: in UTF-8. The mark goes in front for Utf8WithMark, and for a text
// beginning with one, which reading would drop.
QByteArray UnicodeToAnsiOrUtf8(QStringView text, TextEncoding encoding = TextEncoding::Ansi);
QString Utf8OrAnsiToUnicode(QByteArrayView bytes, TextEncoding* found = nullptr);
// How Utf8OrAnsiToUnicode reads `bytes`, found without making their text.
TextEncoding FindTextEncoding(QByteArrayView bytes);
// A piece of such a text that starts and ends at whole characters, the mark in front left out.
QString DecodeTextPiece(QByteArrayView piece, TextEncoding encoding);
// Drops a UTF-8 sequence cut off at the end of `data` (read only in part): else the whole would
// no longer read as UTF-8.
void ChopPartialUtf8(QByteArray& data);

// A plain text file of lines (a list the suite keeps, one entry a line): read as above, split at
// LF or CR LF; a line break at the end adds no line, an empty file has none.
QStringList TextFileLines(QByteArrayView bytes, TextEncoding* found = nullptr);
// The lines written back, each ended by CR LF, as UnicodeToAnsiOrUtf8 writes them.
QByteArray TextFileOfLines(const QStringList& lines, TextEncoding encoding = TextEncoding::Ansi);

// The Windows CharToOem / OemToChar pair: byte text from one page to the other.
QByteArray AnsiToOem(QByteArrayView ansi);
QByteArray OemToAnsi(QByteArrayView oem);

}  // namespace kw::text
