#pragma once
// The three single-byte code pages the suite speaks: "ANSI" (Windows-1252) for edit controls and
// files, "OEM" (code page 850) for dictionaries, and code page 437 for the fax font.
// Bytes below 0x80 are ASCII in all three. A character a code page cannot hold becomes '?'.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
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

// Plain text files: written in the ANSI code page while it holds every character (so such files
// stay as they always were), else in UTF-8, where no letter turns into '?'. Read back as UTF-8
// when the bytes are valid UTF-8, else as the ANSI code page.
QByteArray UnicodeToAnsiOrUtf8(QStringView text);
QString Utf8OrAnsiToUnicode(QByteArrayView bytes);

// The Windows CharToOem / OemToChar pair: byte text from one page to the other.
QByteArray AnsiToOem(QByteArrayView ansi);
QByteArray OemToAnsi(QByteArrayView oem);

}  // namespace kw::text
