#pragma once
// TDCTFile: one open .DCT dictionary. The whole file is read and checked when it is opened (every
// child number and the depth of the tree must be checked before a walk can trust them), so
// lookups read edges from memory.

#include "platform/core/Exception.h"
#include "words/spell/LexEdgD3.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace kw::spell {

// The file could not be opened (missing, or not readable).
class EFOpenError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// A read failed or ended before the data it needed.
class EInOutError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// The file is not a dictionary, or its tree is damaged. The message is always the one the user
// sees ("Dictionary Corrupt."); Detail() says what was wrong and where.
class TEDictionaryCorrupt : public kw::Exception {
 public:
  explicit TEDictionaryCorrupt(const QString& detail)
      : kw::Exception(QStringLiteral("Dictionary Corrupt.")), detail_(detail) {}
  const QString& Detail() const { return detail_; }

 private:
  QString detail_;
};

class TDCTFile {
 public:
  // Reads the file, checks the header and the whole tree (every child number inside the file,
  // every run ended, no path longer than kMaxWordLength, no cycle).
  // Throws EFOpenError ("Dictionary not found : " + path) when the file cannot be opened,
  // EInOutError when it is shorter than the header, TEDictionaryCorrupt for anything else.
  explicit TDCTFile(const QString& fileName);
  TDCTFile(const TDCTFile&) = delete;
  TDCTFile& operator=(const TDCTFile&) = delete;

  const QString& FileName() const { return fileName_; }
  QByteArrayView Header() const { return header_; }
  uint32_t EdgeCount() const { return edgeCount_; }

  // The word of edge n (1..EdgeCount()); throws TEDictionaryCorrupt outside the file.
  uint32_t ReadEdge(uint32_t n) const;
  // The first edge from n on, within its run, whose letter is `letter`; else the run's last edge
  // (the caller compares the letter).
  uint32_t FindSibling(uint32_t n, unsigned char letter) const;
  // True when the word (cut to kMaxWordLength) is a path from the root ending on a word end.
  // Bytes are compared as they are; no case change.
  bool FindWord(QByteArrayView word) const;

 private:
  void CheckTree() const;

  QString fileName_;
  QByteArray header_;
  QByteArray edges_;  // the edge area, edge n at 4 * (n - 1)
  uint32_t edgeCount_ = 0;
};

}  // namespace kw::spell
