#pragma once
// Field and path string routines of the installer. Fields are separated by one character (";" in
// every caller) and counted from 1.

#include <QString>
#include <QStringList>
#include <optional>

namespace kw::installer {

// Separators in `text` plus 1, unless `text` ends with ";"; an empty text has no fields.
int PieceCount(const QString& text, QChar separator = u';');
// The n-th field (from 1); empty when `text` has fewer.
QString GetPiece(const QString& text, int n, QChar separator = u';');
// Fields 1 to PieceCount of `text`.
QStringList SplitPieces(const QString& text, QChar separator = u';');

// `path` with "/" appended unless it is empty or already ends with one.
QString AddBackslash(const QString& path);
// `path` without one trailing "/".
QString RemoveBackslash(const QString& path);
// The text after the first ":" of `text` into `result`; `result` is unchanged without a ":".
void AfterColon(const QString& text, QString& result);
// "/" becomes "-"; the double quote and * : ; < > ? \ | are dropped; everything else stays.
QString MakeValidFileName(const QString& text);

// A 32-bit integer: decimal with an optional sign, or hexadecimal after "$" (or "0x"), leading
// blanks allowed. nullopt for anything else or a value out of range.
std::optional<int> TryStrToInt(const QString& text);

}  // namespace kw::installer
