#pragma once
// Making .DCT dictionaries from word lists: the words as a dictionary holds them, and the file
// with its letter tree (runs of siblings sorted by byte, equal subtrees stored once).

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kw::spell {

// The words of a list file, one a line: UTF-8 when the file is valid UTF-8, else Latin-1.
// Throws kw::Exception when the file cannot be read.
QStringList ReadWordList(const QString& path);

// The words as the dictionary holds them, sorted by byte without duplicates: converted to the OEM
// code page; only words of at most 50 word characters kept; A..Z lower-cased (every lookup does
// the same); for a word starting with an accented small letter, the variant with its capital
// too, so it is known at the start of a sentence; a word ending in "'s" only when the word without
// it is kept as well (lookups drop a final "'s").
QByteArrayList ConvertWordList(const QStringList& words);

// The .DCT file of `words` (sorted by byte, unique, not empty). Throws kw::Exception when the
// words are not so or need more edges than a file can number.
QByteArray BuildDictionary(const QByteArrayList& words);

// A .DCT file of edge words (edge 1 first) after the header.
QByteArray DctFileOfEdges(const std::vector<uint32_t>& edges);

}  // namespace kw::spell
