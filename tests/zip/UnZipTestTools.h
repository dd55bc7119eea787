#pragma once
// Shared by the reader's tests: a scratch folder with a tree of sample files, peer programs run in
// it, and comparisons of extracted trees.

#include "tests/support/TestSupport.h"
#include "zip/KwUnZip.h"
#include "zip/KwUnZipDecompress.h"

#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kw::zip::test {

// The date every sample file carries (even seconds: DOS times have 2-second steps).
QDateTime SampleDate();

// Writes src/ under `root`: text, random binary, an empty file, a UTF-8 name, nested folders and
// an empty folder; `bigBytes` adds a large random file.
void MakeSampleTree(const QString& root, qint64 bigBytes = 0);

// Relative paths of the files below `folder`, sorted.
QStringList FilesBelow(const QString& folder);

// Every file of `expected` is in `actual` with the same bytes and modification date.
void ExpectSameTree(const QString& expected, const QString& actual);

// Runs a peer in `workDir`; a failure to start or a non-zero exit fails the test.
QByteArray RunPeer(const QString& program, const QStringList& args, const QString& workDir, const QByteArray& input = {});

// The python3 zipfile peer script.
QString ZipfilePeer();

// Records what the component asked of the user.
class RecordingPrompts : public TZipPrompts {
 public:
  std::optional<QString> ChooseZipFile(const QString&, const QString&, const QString& folder) override {
    chooserFolder = folder;
    return fileAnswer;
  }
  std::optional<QString> ChooseDirectory(const QString&) override { return dirAnswer; }
  bool AskYesNo(const QString& text, const QString&) override {
    questions << text;
    return answerYes;
  }
  void ShowMessage(const QString& text, const QString& caption) override { messages << caption + ": " + text; }

  std::optional<QString> fileAnswer;
  std::optional<QString> dirAnswer;
  QString chooserFolder;
  bool answerYes = false;
  QStringList questions;
  QStringList messages;
};

// A hand-made entry for archives the peers will not write (odd names, bad data, odd fields).
struct TinyEntry {
  QByteArray name;
  QByteArray data;
  int method = 0;         // 0 stored, 8 deflated (by zlib), anything else: `packed` as it is
  uint16_t flags = 0;
  uint32_t dos = 0;       // 0: SampleDate()
  uint16_t madeBy = 20;
  uint32_t externalAttr = 32;
  QByteArray comment;
  int corruptByte = -1;   // flips this byte of the compressed data after the CRC was taken
  QString password;       // traditional encryption when not empty
  QByteArray packed;      // the compressed data of the other methods
  QByteArray extra;       // the extra field, in the local header and the central record
};

// The archive of `entries`, with `prefix` in front (offsets not adjusted) and an archive comment.
QByteArray BuildZip(const std::vector<TinyEntry>& entries, const QByteArray& archiveComment = {},
                    const QByteArray& prefix = {});
// A raw deflate stream made by zlib (the oracle).
QByteArray RawDeflate(const QByteArray& data, int level = 6, int strategy = 0);

// Compressed bytes from memory, decompressed bytes into memory (with the pieces as they came).
class MemorySource : public TUnzipSource {
 public:
  explicit MemorySource(QByteArray data) : data_(std::move(data)) {}
  int ReadPiece(uint8_t* buffer, int length) override {
    const int n = static_cast<int>(std::min<qint64>(length, data_.size() - pos_));
    std::memcpy(buffer, data_.constData() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }

 private:
  QByteArray data_;
  qint64 pos_ = 0;
};

class MemorySink : public TUnzipSink {
 public:
  void WriteOutput(const uint8_t* data, int length) override {
    out.append(reinterpret_cast<const char*>(data), length);
    pieces.push_back(length);
  }
  QByteArray out;
  std::vector<int> pieces;
};

struct Decoded {
  bool ok;
  QByteArray out;
};

// Runs one decompressor on `packed`; EBiggerThanUncompressed passes out.
Decoded Decode(int method, uint16_t flags, const QByteArray& packed, qint64 size);

// Extracts everything of `archive` into `dest` with folders; returns the count.
int ExtractAll(TKwUnZip& zip, const QString& archive, const QString& dest, const QString& password = {});

}  // namespace kw::zip::test
