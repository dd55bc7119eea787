#pragma once
// TKwUnZip: opens a zip archive, reads its directory (also multi-part archives and, by scanning
// for local headers, damaged ones), keeps the entries in a chosen order, answers questions about
// them, reads and changes comments, lists the entries and extracts them (UnZip).
// The writer TKwZip descends from it and uses the protected operations.

#include "zip/KzLib.h"
#include "zip/kzCrypt.h"
#include "zip/kzZipObj.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kw::zip {

class TUnzipDecoder;

// An operation was asked of a component that is in the middle of another one (from an event the
// running one let in); the running one goes on untouched.
class EZipBusy : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// The archive on disk is no longer the one whose directory was read (another program wrote it):
// what was asked refers to entries or edits that are not there any more, so it is not done.
class EZipChanged : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// What tells one state of a file from another: a program that writes a new file and renames it
// over the name changes the first two, one that writes in place the next two, and one that writes
// in place to the same size within one tick of the file system's clock (or sets the time back)
// the digest of the archive's directory, the bytes read to know its entries.
struct TFileIdentity {
  quint64 dev = 0;
  quint64 ino = 0;
  qint64 size = 0;
  qint64 mtimeNs = 0;
  QByteArray directoryDigest;
  bool operator==(const TFileIdentity&) const = default;
};
// The identity of the file at `path` (links followed); nullopt when there is none or its
// directory cannot be read.
std::optional<TFileIdentity> FileIdentityOf(const QString& path);

// What the component asks of the user. Windows supply it; without one, choosers count as
// cancelled, questions as answered No and messages go unseen.
class TZipPrompts {
 public:
  virtual ~TZipPrompts() = default;
  // Open-file chooser; nullopt when cancelled.
  virtual std::optional<QString> ChooseZipFile(const QString& title, const QString& filter, const QString& folder) = 0;
  // Select-directory chooser (create allowed); nullopt when cancelled.
  virtual std::optional<QString> ChooseDirectory(const QString& start) = 0;
  // A Yes/No question; true for Yes.
  virtual bool AskYesNo(const QString& text, const QString& caption) = 0;
  // A message with an OK button.
  virtual void ShowMessage(const QString& text, const QString& caption) = 0;
};

class TKwUnZip : public QObject {
 public:
  static constexpr int CurrentVersion = 214;

  explicit TKwUnZip(QObject* owner = nullptr);
  ~TKwUnZip() override;

  // ---- published properties ----
  int ThisVersion() const { return CurrentVersion; }
  void SetThisVersion(int) {}
  const QString& ZipName() const { return zipName_; }
  // "?" at the end asks for the file; an unchanged name does nothing. Names compare with case.
  virtual void SetZipName(const QString& value);
  const QString& DestDir() const { return destDir_; }
  // "?" asks for the folder; a trailing "/" is removed.
  void SetDestDir(const QString& value);
  const QString& RootDir() const { return rootDir_; }
  // Stored with a trailing "/"; empty clears it.
  void SetRootDir(const QString& value);
  TZipSortMode SortMode() const { return sortMode_; }
  void SetSortMode(TZipSortMode mode);
  bool RecreateDirs = false;
  TUZOverwriteMode OverwriteMode = TUZOverwriteMode::Prompt;
  // Entry names or wildcard patterns; a line with wildcards is always a pattern. Entries the user
  // picked in a list are given with SetPickedEntries instead.
  const QStringList& FilesList() const { return filesList_; }
  QStringList& FilesList() { return filesList_; }
  void SetFilesList(const QStringList& list) { filesList_ = list; }
  bool DoAll = false;
  TIncompleteZipMode IncompleteZipMode = TIncompleteZipMode::izAssumeMulti;
  bool KeepZipOpen = false;
  bool DoProcessMessages = true;
  bool RetainAttributes = true;
  // UnZip flushes what it extracted to the disk before it reports done. Off for a passing copy
  // (a file opened for viewing), which a crash may lose at no cost: the run then never waits for
  // the disk.
  bool SyncToDisk = true;

  // ---- published events ----
  std::function<void(QObject* sender, int numFiles, qint64 totalBytes, bool& stopNow)> OnStartUnZipInfo;
  std::function<void(QObject* sender, int percent)> OnFilePercentDone;
  std::function<void(QObject* sender, int percent)> OnTotalPercentDone;
  std::function<void(QObject* sender, int fileIndex, const QString& fName, bool& skip)> OnStartUnZip;
  std::function<void(QObject* sender, int fileIndex, const QString& fName)> OnEndUnZip;
  std::function<void(QObject* sender, bool& overWriteIt, int fileIndex, QString& fName)> OnPromptForOverwrite;
  std::function<void(QObject* sender, TSkipReason reason, int fileIndex)> OnSkippingFile;
  std::function<void(QObject* sender, int fileIndex, QString& newPassword)> OnBadPassword;
  std::function<void(QObject* sender, int calcCrc, int storedCrc, int fileIndex)> OnBadCRC;
  std::function<void(QObject* sender, TIncompleteZipMode& incompleteMode)> OnInCompleteZip;
  // NextDisk counts from 1.
  std::function<void(QObject* sender, int nextDisk, QString& fName)> OnGetNextDisk;
  // An operation found the archive changed on disk since its directory was read, and read it again.
  std::function<void(QObject* sender)> OnArchiveChanged;

  // Entries the user picked, by their index (as for the entry questions): two entries may share a
  // name, and a name may hold wildcard characters. UnZip and RemoveEntries act on exactly these
  // entries, besides the ones FilesList names; an empty list picks none.
  // When the archive is read again after another program changed it, a picked entry that is still
  // there, unchanged at its place, stays picked; when one is gone, the operation that acts on the
  // picked entries raises EZipChanged instead (see CheckPicksStillThere).
  void SetPickedEntries(const QList<int>& indexes);
  bool IsPicked(const TZipHeaderInfo& entry) const { return pickedSet_.contains(&entry); }

  // ---- public state ----
  QString Password;
  TZipPrompts* Prompts = nullptr;  // not owned
  virtual bool GetCheckDiskLabels() const { return checkDiskLabels_; }
  virtual void SetCheckDiskLabels(bool value) { checkDiskLabels_ = value; }
  virtual TMultiMode GetMultiMode() const { return multiMode_; }
  virtual void SetMultiMode(TMultiMode value) { multiMode_ = value; }
  TZipHeaderInfo CurrentHeader;
  TSortedZip* MasterList() const { return lookupList_ ? lookupList_ : masterList_.get(); }
  TSortedZip* ViewList() const { return lookupList_ ? lookupList_ : viewList_; }
  QDateTime ZipFileDate;
  bool Recovering = false;
  int CurrentDisk = 0;
  TLFNFileStream* ZipStream() const { return zipStream_.get(); }
  uint32_t Crc = 0xFFFFFFFF;
  uint8_t LocalBuffer[LocalHeaderSize] = {};
  TEndCentral EndCentral;
  TZipKeys Keys;
  bool Canceled = false;
  qint64 TotalBytes = 0;
  qint64 TotalDone = 0;

  // ---- entry questions (Index in ViewList order; out of range raises EListError) ----
  int Count();
  QString EntryFileName(int index);
  QString EntryPath(int index);
  QString EntryFullName(int index);
  QString EntryMethod(int index);
  // Now when the stored value does not convert.
  QDateTime EntryDateTime(int index);
  qint64 EntryCompressedSize(int index);
  qint64 EntryUncompressedSize(int index);
  bool EntryEncrypted(int index);
  bool EntryHasComment(int index);
  QString EntryComment(int index);
  int EntryDisk(int index);
  QString ZipComment();
  // Size of the open archive part; 0 without a name.
  qint64 ZipSize();

  // Setting the text already held does nothing; otherwise EndCentral.Modified becomes true.
  void SetEntryComment(int index, const QString& text);
  void SetZipComment(const QString& text);

  // ---- operations ----
  void ReadZip();
  // Extracts the chosen entries; returns how many were extracted.
  int UnZip();
  void Sort(TZipSortMode mode);
  void Cancel() { Canceled = true; }
  void ListEntries(QStringList& lines);
  // True while an operation (extraction, a writing pass, a directory read, a sort) runs. Another
  // one asked meanwhile, or a change of the name, the order, the picked entries or a comment,
  // raises EZipBusy: it would share the CRC, the keys and the lists the running one works on.
  bool Busy() const { return busy_; }
  // True while the file at ZipName is the one whose directory is loaded.
  bool ArchiveUnchanged() const;

 protected:
  // Where an operation begins, and only there: opens the archive and reads its directory unless
  // the one loaded is of the file now at ZipName (same identity); an archive changed on disk is
  // opened anew and read again (OnArchiveChanged). Comment edits that were not written yet cannot
  // be laid over the new file: they are dropped and EZipChanged says so.
  void OpenZip();
  // Inside an operation, which may hold entries of the loaded directory: opens the archive to read
  // more of it but never reads the directory again. Raises EZipChanged when the file is no longer
  // the one read.
  void OpenLoadedArchive();
  void CloseZip();
  const std::optional<TFileIdentity>& ReadIdentity() const { return readIdentity_; }
  // After a writer put a new file in place: it is the one loaded, as the writer left it (a look at
  // the name afterwards would take in what another program wrote there meanwhile).
  void RememberIdentity(const std::optional<TFileIdentity>& written) { readIdentity_ = written; }
  // Raises EZipChanged when entries the user picked went away with a change of the archive.
  void CheckPicksStillThere() const;
  void ClearZip();
  // Drops the loaded directory and any comment edits; the next operation reads the file again.
  void ForgetDirectory();
  void ReadDirectory();
  // Closes the current part and opens part `nextDisk` (1-based); returns its stream.
  TS_BufferStream* LoadDisk(int nextDisk);
  TS_BufferStream* NextPartHandler() { return LoadDisk(CurrentDisk + 2); }
  void InitKeys(const QString& password) { Keys.InitKeys(PasswordBytes(password)); }
  void UpdateKeys(uint8_t plain) { Keys.UpdateKeys(plain); }
  uint8_t DecryptByte() const { return Keys.DecryptByte(); }
  void DecryptBuffer(uint8_t* buffer, int length) { Keys.DecryptBuffer(buffer, static_cast<size_t>(length)); }
  // Sets the keys from the password, decrypts the 12-byte encryption header (a copy of it) and
  // returns its last plain byte; the keys then stand ready for the data.
  uint8_t DecryptHeader(const QString& password, const uint8_t* header);
  void UpdateCrc(const uint8_t* buffer, int length) { Crc = kw::zip::UpdateCrc(Crc, buffer, static_cast<size_t>(length)); }

  // Lets the application process its messages; a cancel request then raises EUserCanceled.
  void CheckCancel();

  // Marks the component busy for its life; refuses to begin while it already is.
  class TBusy {
   public:
    explicit TBusy(TKwUnZip& zip);
    ~TBusy() { zip_.busy_ = false; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

   private:
    TKwUnZip& zip_;
  };
  void RefuseWhileBusy() const;
  // What ReadZip, Sort and SetZipName do, for an operation that already runs.
  void LoadDirectory();
  void SortView(TZipSortMode mode);
  void ChangeZipName(const QString& value);
  QString ReadEntryComment(int index);
  QString ReadZipComment();
  // Directory lists as the writer leaves them after a pass: the new master list in file order,
  // and optionally a view over the same entries in the view's own SortMode.
  void SetDirectory(std::unique_ptr<TSortedZip> master);
  void SetView(std::unique_ptr<TSortedZip> view);
  void SetZipNameDirect(const QString& name) { zipName_ = name; }
  const TZipEntry& Entry(int index);
  // Reads an entry's comment from its central record in `stream`, keeping the stream position.
  void LoadEntryComment(TZipHeaderInfo& entry, TS_BufferStream& stream);
  void LoadZipComment(TS_BufferStream& stream);

  std::unique_ptr<TLFNFileStream> zipStream_;

  // While it lives, MasterList, ViewList and the entry questions answer from `list` (a writing
  // pass's own directory), so an event handler can look up the entry whose index it is given.
  class TListsPointedAt {
   public:
    TListsPointedAt(TKwUnZip& zip, TSortedZip* list) : zip_(zip), old_(zip.lookupList_) { zip.lookupList_ = list; }
    ~TListsPointedAt() { zip_.lookupList_ = old_; }
    TListsPointedAt(const TListsPointedAt&) = delete;
    TListsPointedAt& operator=(const TListsPointedAt&) = delete;

   private:
    TKwUnZip& zip_;
    TSortedZip* old_;
  };

 private:
  class TExtraction;
  friend class TExtraction;

  bool RecoveryScan();
  // Picks the entries of the directory just read that stand where the picked ones stood.
  void RemapPicks();
  // True when the open file holds a signature of any zip record; a file without one is no
  // archive, no part of a set and nothing to recover.
  bool HoldsZipSignature();
  void ReadCentralRecords();

  QString zipName_;
  QString destDir_;
  QString rootDir_;
  TZipSortMode sortMode_ = TZipSortMode::ByNone;
  QStringList filesList_;
  bool checkDiskLabels_ = true;
  TMultiMode multiMode_ = TMultiMode::mmNone;
  std::unique_ptr<TSortedZip> masterList_;
  std::unique_ptr<TSortedZip> separateView_;
  TSortedZip* viewList_ = nullptr;
  TSortedZip* lookupList_ = nullptr;
  std::vector<TZipEntry> picked_;  // kept alive, so that no later entry takes a picked one's address
  QSet<const TZipHeaderInfo*> pickedSet_;
  bool picksLost_ = false;
  std::optional<TFileIdentity> readIdentity_;
  bool busy_ = false;
};

}  // namespace kw::zip
