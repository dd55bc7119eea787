/*
 * Pairs the bytes of a file with the text expected from them, for tests to compare. Rows hold
 * functions, not data, so a long text is built only when its function is called. Bytes may end
 * lines with LF, CR or CR LF; the expected text has CR LF for each.
 */
#pragma once
// Texts of every shape a document may hold, as file bytes and as the document shows them.

#include <QByteArray>
#include <QString>

namespace kw::test {

struct ShapeCase {
  const char* name;
  // Must be a lambda without captures, since no other converts to a plain function pointer.
  QByteArray (*bytes)();
  QString (*text)();  // what the document shows, paragraphs joined by CR LF
};

inline QString Repeated(const QString& piece, int times) { return piece.repeated(times); }

// A StackedMarks line takes 82 bytes (1 + 40 * 2 + 1) but 43 UTF-16 units as text. The E9 and EF
// bytes in Ansi are not valid UTF-8 there, so each stands for one character.
inline const ShapeCase kShapes[] = {
    {"OrdinaryLines", [] { return QByteArray("The quick brown fox jumps over the lazy dog.\r\n").repeated(4000); },
     [] { return Repeated(QStringLiteral("The quick brown fox jumps over the lazy dog.\r\n"), 4000); }},
    {"EmptyLines", [] { return QByteArray(60000, '\n'); }, [] { return Repeated(QStringLiteral("\r\n"), 60000); }},
    {"OneLongLine", [] { return QByteArray("word ").repeated(40000); }, [] { return Repeated(QStringLiteral("word "), 40000); }},
    {"StackedMarks", [] { return (QString(u'a') + QString(40, QChar(0x0301)) + u'\n').repeated(3000).toUtf8(); },
     [] { return Repeated(QString(u'a') + QString(40, QChar(0x0301)) + QStringLiteral("\r\n"), 3000); }},
    {"Cjk", [] { return QString::fromUtf8("日本語の文章です中文的句子").repeated(20000).toUtf8(); },
     [] { return QString::fromUtf8("日本語の文章です中文的句子").repeated(20000); }},
    {"RightToLeft", [] { return QString::fromUtf8("שלום עולם مرحبا\r\n").repeated(8000).toUtf8(); },
     [] { return QString::fromUtf8("שלום עולם مرحبا\r\n").repeated(8000); }},
    {"Ansi", [] { return QByteArray("caf\xE9 na\xEFve\r").repeated(9000); },
     [] { return Repeated(QString::fromUtf8("café naïve\r\n"), 9000); }},
    {"NulBytes", [] { return QByteArray(100000, '\0'); }, [] { return QString(100000, QChar(0)); }},
};

}  // namespace kw::test
