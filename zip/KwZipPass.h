#pragma once
// One writing pass of TKwZip: its working state and steps. Internal to the writer.

#include "zip/KwZip.h"

#include "platform/files/AtomicReplace.h"

#include <QFile>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw::zip {

// The free bytes of the file system that holds `path`; -1 when it cannot be asked.
qint64 FreeSpaceOf(const QString& path);
// Copies `count` bytes, calling `afterBlock` after each block; a source that ends early raises
// EFatalUnzipError.
void CopyStreamBytes(TS_BufferStream& from, TS_BufferStream& to, qint64 count,
                     const std::function<void()>& afterBlock);

class TKwZip::TPass {
 public:
  // `replaceArchive`: a file named ZipName is replaced by the new archive, not updated.
  TPass(TKwZip& zip, bool removeMode, bool replaceArchive = false);
  ~TPass();
  TPass(const TPass&) = delete;
  TPass& operator=(const TPass&) = delete;

  // Runs the pass; returns the files added (or, removing, the entries removed).
  int Run();

 private:
  friend class TKwZip::TStreams;

  // ---- file list (KwZipFiles.cpp)
  void ExpandFilesList();
  void AddPatternMatches(QString pattern);
  bool ArchiveHolds(const QString& fileName) const;
  bool IsArchiveItself(const QString& fileName) const;
  // Path as the entry of `fileName` is stored: "" or relative, ending in "/".
  QString StoredPath(const QString& fileName) const;
  bool NameMatchesEntry(const QString& name, const TZipHeaderInfo& entry) const;
  // The entry name a name without wildcards stands for: as given when removing, else the path and
  // name the file would be stored under.
  QString EntryNameOf(const QString& name) const;
  // Removing: a line with wildcards that is not the exact name of an entry.
  // Asks OnDeleteEntry; true when the entry is to go.
  bool DeletionAllowed(const TZipHeaderInfo& entry);

  // ---- the archive (KwZipPass.cpp)
  void OpenOutput();
  // Every file the pass writes (the archive or one of its parts) goes to a work file beside the
  // file its name leads to (links followed by the system) and replaces that file only when whole.
  void OpenPart();
  // The part is whole: a spanned disk's part takes its place now, a block waits for the end.
  void FinishPart();
  // Puts every file written in place.
  void CommitParts();
  // Raises EZipChanged unless the file to be replaced is still the archive whose entries are copied.
  void CheckArchiveUnchanged() const;
  // What stands in front of the first entry (the program of a self-extracting archive).
  void CopyStub();
  void CarryOverEntries();
  void CopyEntry(TZipHeaderInfo& entry);
  bool AddFile(const QString& fileName);
  // Index in the name view of the entry stored under `entry`'s path and name; -1 when none.
  int StoredIndexOf(const TZipHeaderInfo& entry) const;
  void CompressFile(TZipHeaderInfo& entry, QFile& input);
  void WriteEncryptionHeader(uint32_t crc);
  void CountFile(const TZipEntry& entry, const QString& fileName);
  void WriteCentralDirectory();
  void RefuseMultiPartArchive();
  void Succeed(bool existed);
  void Fail();
  // Lets the application process its messages; a cancel asked meanwhile raises EUserCanceled.
  void LetEventsIn();
  void CheckOffset(qint64 position) const;

  // ---- multi-part output (KwZipParts.cpp)
  bool MultiPart() const { return multiMode_ != TMultiMode::mmNone; }
  void FirstRoom();
  qint64 SpanRoom() const;
  qint64 RoomLeft() const;
  void NextPart();
  // A part file that exists may be a file of the user's, who named only the archive: it is
  // replaced only when they say so; otherwise the pass is cancelled.
  void ConfirmPartReplace(const QString& part) const;
  // Starts a new part when the current one has no more than `needed` bytes left (or fewer than
  // `needed` when `strictly`); a fresh part that still lacks the room raises.
  void MakeRoom(qint64 needed, bool strictly);
  void CopyDataToParts();
  QString SettleBlockNames();
  static QString BlockName(const QString& name, int part);

  // The stream that takes an added file's data: the data stream in multi-part output.
  TS_BufferStream& DataTarget() { return dataStream_ ? *dataStream_ : *output_; }

  TKwZip& zip_;
  const bool removeMode_;
  const bool replaceArchive_;
  const QString startZipName_;
  const TZipSortMode savedSortMode_;
  const bool savedKeepZipOpen_;

  bool updating_ = false;
  TMultiMode multiMode_ = TMultiMode::mmNone;
  int fileCount_ = 0;
  std::unique_ptr<TSortedZip> newDirectory_;  // in the order written
  std::unique_ptr<TSortedZip> nameView_;      // the same entries by name
  TEndCentral newEnd_;
  QString outputName_;  // the name of the archive or part being written
  std::unique_ptr<kw::files::TFileReplacement> outputFile_;
  std::vector<std::unique_ptr<kw::files::TFileReplacement>> heldParts_;
  // The archive as written, before it went in place.
  std::optional<TFileIdentity> writtenIdentity_;
  std::unique_ptr<TLFNFileStream> output_;  // writes outputFile_'s work file
  std::unique_ptr<TLFNFileStream> dataStream_;
  QString dataName_;
  std::unique_ptr<TDeflateBuffers> buffers_;
  qint64 room_ = 0;
  QStringList disposeList_;
  mutable std::optional<QSet<QString>> heldNames_;  // Freshen: the names the archive holds

  // Up to `count` bytes of the file being added, `done` of them read before; throws when it holds
  // more than its size when opened (a file still growing would be read without end) or cannot be read.
  qint64 ReadInputFile(QFile& input, char* buffer, qint64 count, qint64 done) const;

  // The file being added.
  QFile* input_ = nullptr;
  qint64 fileBytesRead_ = 0;
  qint64 inputSize_ = 0;
  std::vector<uint8_t> scratch_;
};

// The compressor's input and output: reads the file (CRC, progress), encrypts and writes.
class TKwZip::TStreams : public TDeflateStreams {
 public:
  explicit TStreams(TPass& pass) : pass_(pass) {}
  int ReadInput(uint8_t* buffer, int count) override;
  void WriteOutput(const uint8_t* buffer, int count) override;

 private:
  TPass& pass_;
};

}  // namespace kw::zip
