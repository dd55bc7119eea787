#pragma once
// GMime 3's side of the parse benchmark.
#include <QByteArray>
#include <QList>

struct ParseResult {
  double seconds = 0;  // processor time
  qint64 parts = 0;         // decoded leaf parts
  qint64 decodedBytes = 0;  // their bytes, line breaks not counted
};

// The processor time of the calling thread: the machine is shared, so wall time would count others' work.
double ThreadSeconds();

// Parses every text with GMime and decodes every leaf part into memory.
ParseResult ParseWithGMime(const QList<QByteArray>& texts);

// The bytes of `data` that are not CR or LF: line-break conventions of the parsers differ.
qint64 CountWithoutBreaks(const char* data, qsizetype size);
