// The distribution build of the root install component: setup.1, files.1 and the self-extracting
// setup program with its trailer.

#include "installer/InstallWork.h"
#include "installer/cmp_TInstall.h"
#include "installer/cmp_TInstallFile.h"
#include "installer/cmp_TNetInstallLocation.h"
#include "installer/cmp_TTranslator.h"
#include "installer/exceptions_Brackwell.h"
#include "installer/routines_Strings.h"
#include "platform/core/MainThread.h"
#include "platform/files/AtomicReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QtEndian>
#include <cstring>
#include <memory>

namespace kw::installer {
namespace {

// The trailer closes a self-extracting setup program. Byte 0 holds the length of the signature,
// the signature follows from byte 1, and four little-endian 32-bit offsets stand at bytes 16, 20,
// 24 and 28: first and last byte of setup.1, then first and last byte of files.1. Bytes not filled
// stay zero. AppendArchives writes this layout and ReadSelfExtractTrailer reads it, so the two
// must change together.
constexpr int kTrailerSize = 56;
// A record of the remote file list: size, date, component name, version.
constexpr int kListRecordSize = 72, kListNameSize = 40, kListVersionSize = 20;
constexpr char kSelfExtractingSignature[] = "SELFEXTRACTING";

// Appends all of `source` to `out`; false when fewer bytes went over.
bool AppendFile(QFile& out, const QString& source) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  qint64 copied = 0;
  // An empty block before the end of the file means a failed read; leaving there also keeps the
  // loop from running forever.
  while (!in.atEnd()) {
    const QByteArray block = in.read(1 << 16);
    if (block.isEmpty() || out.write(block) != block.size()) return false;
    copied += block.size();
  }
  return copied == in.size();
}

// The four bytes from `at` on must already be in `bytes`, since nothing is enlarged here. The
// value is narrowed to 32 bits, so it has to lie within the range of qint32.
void Put32(QByteArray& bytes, int at, qint64 value) { qToLittleEndian<qint32>(qint32(value), bytes.data() + at); }

// `text` in UTF-8 in at most `size` bytes, cut only after a whole letter.
QByteArray Utf8Field(const QString& text, qsizetype size) {
  QByteArray field = text.toUtf8();
  if (field.size() <= size) return field;
  // The limit counts bytes but the cut goes by letters, so the text is measured again at each
  // letter boundary. With "aé" and a size of 2 the whole text takes 3 bytes; the boundary after
  // "a" gives 1 byte and fits, the next gives 3 and ends the loop, and "a" is returned. A first
  // letter longer than the field gives an empty one.
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (qsizetype next = letters.toNextBoundary(); next > 0 && text.left(next).toUtf8().size() <= size; next = letters.toNextBoundary())
    end = next;
  return text.left(end).toUtf8();
}

// A text field of the list, NUL-padded UTF-8.
QString FieldText(const char* field, qsizetype size) { return QString::fromUtf8(field, qsizetype(qstrnlen(field, size_t(size)))); }

}  // namespace

// Finds the archives inside a setup program from its last 56 bytes. The end offsets name the last
// byte itself, not the one after it. A loader of 1000 bytes, a setup.1 of 500 and a files.1 of
// 2000 give 1000, 1499, 1500 and 3499 in a file of 3556 bytes.
TSelfExtractTrailer ReadSelfExtractTrailer(const QString& fileName) {
  QFile file(fileName);
  const auto fail = [&] {
    return IEInstall(
        QStringLiteral("Could not read the extraction info from the archive file %1 when trying to find the correct offset into the self extracting file"),
        {fileName});
  };
  // The size is compared first because a shorter file would give a negative seek position.
  if (!file.open(QIODevice::ReadOnly) || file.size() < kTrailerSize || !file.seek(file.size() - kTrailerSize)) throw fail();
  const QByteArray trailer = file.read(kTrailerSize);
  if (trailer.size() != kTrailerSize) throw fail();
  TSelfExtractTrailer t;
  t.Setup1Start = qFromLittleEndian<qint32>(trailer.constData() + 16);
  t.Setup1End = qFromLittleEndian<qint32>(trailer.constData() + 20);
  t.Files1Start = qFromLittleEndian<qint32>(trailer.constData() + 24);
  t.Files1End = qFromLittleEndian<qint32>(trailer.constData() + 28);
  // An offset outside the file would make every later read (and the floppy copy) go wrong far from
  // its cause: setup.1 lies between the loader and the trailer, files.1 (when there is one) after it.
  const qint64 limit = file.size() - kTrailerSize;
  if (t.Setup1Start <= 0 || t.Setup1End < t.Setup1Start || t.Setup1End >= limit) throw fail();
  // Two zeros are what AppendArchives leaves when there was no files.1; a single zero is still
  // checked as an offset and refused.
  const bool noFiles = t.Files1Start == 0 && t.Files1End == 0;
  if (!noFiles && (t.Files1Start <= t.Setup1End || t.Files1End < t.Files1Start || t.Files1End >= limit)) throw fail();
  return t;
}

// The offset stays set on the shared compressor after this call, until other code changes it. It
// is 0 when the setup program carries no files.1.
void TCustomInstall::SetExtractOffset() {
  SharedCompressor().Offset = ReadSelfExtractTrailer(GetFullArchiveFile()).Files1Start;
}

// Takes the self-extracting program apart again: the loader and setup.1 are copied as plain files
// to the first disk, then the compressor splits files.1 over the rest of that disk and the
// following ones. The copied loader ends where setup.1 began, so it carries no trailer.
void TCustomInstall::TransferToFloppies(const QString& drive) {
  const TInstallWork work;
  const TBusyCursor busy;
  core::ProcessMessages();
  if (!SelfExtracting)
    throw IEInstall(QStringLiteral("Sorry... You can only transfer this installation to floppies through the self-extracting file. Usage example: setup.exe *TODISK"));
  const QString setupPath = GetFullArchiveFile();
  const TSelfExtractTrailer trailer = ReadSelfExtractTrailer(setupPath);
  PushStatusText(QStringLiteral("Transferring this installation to floppies. Please wait..."));
  TBrkwCompress& compressor = SharedCompressor();
  // The compressor is shared, so its disk settings and the callback, which holds `this`, must be
  // taken back both on success and on an exception.
  const auto restore = [&] {
    PopStatusText();
    compressor.OnNewDisk = nullptr;
    compressor.DiskCapacity = compressor.FirstDiskUsed = 0;
    compressor.Offset = 0;
  };
  try {
    QDir().mkpath(drive);
    QFile setup(setupPath);
    if (!setup.open(QIODevice::ReadOnly)) throw IEInstall(QStringLiteral("Cannot open the file %1"), {setupPath});
    // Copies [from, to) of the setup program into `target`; false when it does not fit or falls short.
    qint64 used = 0;
    const auto copyPart = [&](qint64 from, qint64 to, const QString& target) {
      // The room is checked before the target is opened, so a part that cannot fit leaves an
      // existing file of that name alone. With a DiskCapacity of 1,400,000, a loader of 300,000
      // bytes leaves 1,100,000 for setup.1.
      if (used + (to - from) > DiskCapacity || !setup.seek(from)) return false;
      QFile out(AddBackslash(drive) + target);
      if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
      for (qint64 at = from; at < to;) {
        const QByteArray block = setup.read(std::min<qint64>(8192, to - at));
        if (block.isEmpty() || out.write(block) != block.size()) return false;
        at += block.size();
        // Pending events are handled after each block, so the program keeps responding while a
        // slow disk is written.
        core::ProcessMessages();
      }
      used += to - from;
      return true;
    };
    if (!copyPart(0, trailer.Setup1Start, QString::fromLatin1(kSetupProgram)))
      throw IEInstall(QStringLiteral("Cannot create setup.exe on the A drive. Probably not enough room"));
    // A newly created file does not get the execute bits by itself on Unix-like systems, and the
    // copied loader has to be startable.
    QFile::setPermissions(AddBackslash(drive) + QString::fromLatin1(kSetupProgram),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                              QFile::ReadOther | QFile::ExeOther);
    // The trailer names the last byte of setup.1 while copyPart takes the position after it, hence
    // the 1 added: 1000 to 1499 becomes [1000, 1500), which is 500 bytes. The sum is made in 64
    // bits.
    if (!copyPart(trailer.Setup1Start, qint64(trailer.Setup1End) + 1, QStringLiteral("setup.1")))
      throw IEInstall(QStringLiteral("Cannot create setup.1 on the A drive. Probably not enough room"));
    // A missing PromptForDisk counts as a refusal, just like an answer of false. The exception
    // leaves through SplitToDisks and the handler below, which resets the compressor.
    compressor.OnNewDisk = [this](TBrkwCompress&, int number, QString&) {
      if (!PromptForDisk || !PromptForDisk(number)) throw IEInstall(QStringLiteral("Aborted by user"));
    };
    compressor.DiskCapacity = DiskCapacity;
    // The loader and setup.1 already lie on the first disk, so their bytes are handed on as used
    // there.
    compressor.FirstDiskUsed = used;
    // files.1 is read straight out of the setup program, so the compressor gets that file together
    // with the position where the archive begins.
    compressor.Offset = trailer.Files1Start;
    compressor.SetCompressedFile(setupPath);
    compressor.SplitToDisks(drive, QStringLiteral("files.1"));
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// Adds the recorded digests to ArchiveDigests; an entry of the same name is replaced, and without
// a digest file the map stays as it is.
void TCustomInstall::ReadArchiveDigests(const QString& folder) {
  QFile file(AddBackslash(folder) + QString::fromLatin1(kDigestFile));
  if (!file.open(QIODevice::ReadOnly)) return;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    // The last space divides name and digest, so the name may hold spaces itself: "my files.1
    // ab12" gives "my files.1" and "ab12". Lines without a space are passed over.
    const qsizetype space = line.lastIndexOf(u' ');
    if (space > 0) ArchiveDigests.insert(line.left(space), line.mid(space + 1));
  }
}

void TCustomInstall::WriteArchiveDigests(const QString& folder) const {
  const QString path = AddBackslash(folder) + QString::fromLatin1(kDigestFile);
  // The old file goes first, even when there is nothing to write: BuildSetupArchive packs a digest
  // file whenever it finds one, and a leftover would bring the digests of an earlier build into
  // setup.1.
  QFile::remove(path);
  if (ArchiveDigests.isEmpty()) return;
  QByteArray text;
  for (auto it = ArchiveDigests.cbegin(); it != ArchiveDigests.cend(); ++it) {
    // Each entry takes one line, so a break within the name would be read back as two entries.
    if (it.key().contains(u'\r') || it.key().contains(u'\n'))
      throw IEInstall(QStringLiteral("The archive name %1 holds a line break"), {it.key()});
    text += (it.key() + u' ' + it.value() + u'\n').toUtf8();
  }
  try {
    files::WriteFileAtomically(path, text);
  } catch (const std::runtime_error&) {
    throw IEInstall(QStringLiteral("Cannot create the file %1"), {path});
  }
}

// Writes the list that ReadRemoteFileList reads back: a 32-bit count, then one record of 72 bytes
// per file, with the size at 0, the date as a double at 4, the name at 12 and the version at 52.
// Two files make 4 + 2 * 72 = 148 bytes.
void TCustomInstall::WriteRemoteFileList(const QString& buildFolder) {
  const QString folder = AddBackslash(buildFolder) + NetPath();
  const QString path = folder + u'/' + QString::fromLatin1(kRemoteFileList);
  std::vector<const TCustomInstallFile*> listed;
  for (const TCustomInstallFile* file : InstallFiles())
    if (file->Compressed == 1 || file->Compressed == 2) listed.push_back(file);
  // The buffer starts out as zeros, which supplies the NUL padding behind each name and version.
  QByteArray list(4 + kListRecordSize * qsizetype(listed.size()), '\0');
  Put32(list, 0, qint64(listed.size()));
  for (size_t i = 0; i < listed.size(); ++i) {
    const int at = 4 + kListRecordSize * int(i);
    Put32(list, at, listed[i]->Size);
    qToLittleEndian<double>(listed[i]->FileDate, list.data() + at + 4);
    // One byte less than the field is used, so at least one NUL ends the name.
    const QByteArray name = Utf8Field(listed[i]->Name(), kListNameSize - 1);
    std::memcpy(list.data() + at + 12, name.constData(), size_t(name.size()));
    const QByteArray version = Utf8Field(listed[i]->FileVersion, kListVersionSize - 1);
    std::memcpy(list.data() + at + 12 + kListNameSize, version.constData(), size_t(version.size()));
  }
  try {
    QDir().mkpath(folder);
    files::WriteFileAtomically(path, list);
  } catch (const std::runtime_error&) {
    throw IEInstall(QStringLiteral("Cannot create the file %1"), {path});
  }
  // The digest is taken from the file as written, and has to be in the map before
  // WriteArchiveDigests stores the map.
  ArchiveDigests.insert(QString::fromLatin1(kRemoteFileList), FileDigest(path));
}

// Brings size, date and version of the install files up to those in the server's list. The list is
// downloaded into a temporary folder, which disappears when the method ends, and its digest is
// compared before any record is used. Files without a record keep their values.
void TCustomInstall::ReadRemoteFileList() {
  TCustomNetInstallLocation* location = NetLocation();
  if (!location) throw IEFileRel_NoNetLocation(QStringLiteral("Could not find a net install location for %1"), {Name()});
  const QTemporaryDir folder;
  const QString temporary = folder.filePath(QStringLiteral("bat"));
  const QString remote = QString::fromLatin1(kRemoteFileList);
  // The list holds one record for each file of the script at the most.
  location->Download(remote, temporary, 4 + kListRecordSize * qint64(InstallFiles().size()) + kDownloadMargin);
  if (NetDownloadAborted) throw EAIUserAbort();
  // The list decides which files are replaced: it is used only when it is the one of this build.
  const QString expected = ArchiveDigests.value(remote);
  if (expected.isEmpty())
    throw ENIL_DigestMismatch(TranslateEnglishText(QStringLiteral("No digest is recorded for the file %1")).arg(remote));
  if (FileDigest(temporary).compare(expected, Qt::CaseInsensitive) != 0)
    throw ENIL_DigestMismatch(
        TranslateEnglishText(QStringLiteral("The file %1 from the server is not the one this installation was built with")).arg(remote));
  QFile file(temporary);
  // A file that cannot be opened gives an empty list, which the size check below turns into an
  // exception.
  const QByteArray list = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  const auto shortList = [&] { return IEInstall(QStringLiteral("Cannot read the remote list of files: %1"), {temporary}); };
  if (list.size() < 4) throw shortList();
  const qint32 count = qFromLittleEndian<qint32>(list.constData());
  // The list length is divided instead of multiplying the count, because a huge count times 72
  // would overflow. A list of 148 bytes has room for (148 - 4) / 72 = 2 records, so a count of 3
  // is refused.
  if (count < 0 || (list.size() - 4) / kListRecordSize < count) throw shortList();
  for (int i = 0; i < count; ++i) {
    const char* record = list.constData() + 4 + kListRecordSize * i;
    const QString name = FieldText(record + 12, kListNameSize);
    for (TCustomInstallFile* install : InstallFiles()) {
      // Records are matched by component name, with case. A name the script does not have is
      // passed over, and the first file that matches takes the record.
      if (install->Name() != name) continue;
      install->Size = qFromLittleEndian<qint32>(record);
      install->FileDate = qFromLittleEndian<double>(record + 4);
      install->FileVersion = FieldText(record + 12 + kListNameSize, kListVersionSize);
      break;
    }
  }
}

// Makes the whole distribution in a fixed order: files.1, the remote list, the digest file,
// setup.1 with the loader, and last the joined program. Each step uses what the earlier ones left
// in the folder. The separate setup.1 and files.1 remain after they have been joined to setup.exe.
void TCustomInstall::Build(const QString& exeName, const QString& buildFolder, bool selfExtracting) {
  if (selfExtracting && !UseLoadingProgram)
    throw IEInstall(QStringLiteral("Cannot build a stand alone executable if the UseLoadingProgram property of the TInstall is set to False"));
  QDir().mkpath(buildFolder);
  const QString folder = AddBackslash(buildFolder);
  const QString setupExe = folder + QString::fromLatin1(kSetupProgram), setup1 = folder + QStringLiteral("setup.1"),
                files1 = folder + QStringLiteral("files.1");
  // A build that fails leaves no part of a setup behind: a broken one would be taken for good.
  const QStringList outputs{setupExe, setup1, files1, folder + QString::fromLatin1(kDigestFile)};
  try {
    // AppendArchives goes by the mere presence of files.1, so one from an earlier build must be
    // gone before compressing starts.
    QFile::remove(files1);
    // The script's own archive settings are replaced by files.1 for the build only. They are kept
    // here and put back after compressing, also when it fails.
    TCustomPathSpecifier* const oldType = ArchiveFileType();
    const QString oldArchive = ArchiveFile();
    StoreArchiveSettings(nullptr, files1);
    ArchiveDigests.clear();
    // The distribution types differ in one option: the traditional one forces net files to be
    // local, the web one forces files onto the net, and any other type forces neither.
    const TCompressOptions options = distributeType_ == dtTraditional ? coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll
                                     : distributeType_ == dtWeb       ? coMirrorArchives | coBuild | coForceFilesNet | coIncludeAll
                                                                      : coMirrorArchives | coBuild | coIncludeAll;
    try {
      Compress(options);
      if (distributeType_ != dtTraditional) WriteRemoteFileList(buildFolder);
    } catch (...) {
      StoreArchiveSettings(oldType, oldArchive);
      throw;
    }
    StoreArchiveSettings(oldType, oldArchive);
    // The digests travel in setup.1, beside the installer that checks the downloads.
    WriteArchiveDigests(buildFolder);
    CopyLoaderProgram(buildFolder, exeName);
    // This has to come after CopyLoaderProgram, which creates the setup.exe and setup.1 that are
    // joined here.
    if (selfExtracting) AppendArchives(setupExe, setup1, files1);
  } catch (...) {
    for (const QString& output : outputs) QFile::remove(output);
    throw;
  }
}

// Without the loading program the installation application itself is copied under its own name and
// no setup.1 is made. Otherwise the application goes into setup.1 and the loader becomes the setup
// program.
void TCustomInstall::CopyLoaderProgram(const QString& buildFolder, const QString& exeName) {
  const QString folder = AddBackslash(buildFolder);
  if (!UseLoadingProgram) {
    const QString target = folder + QFileInfo(exeName).fileName();
    // QFile::copy does not overwrite, so an existing target would make it fail.
    QFile::remove(target);
    if (!QFile::copy(exeName, target))
      throw IEInstall(QStringLiteral("Cannot copy the installation application from %1 to %2"), {exeName, target});
    return;
  }
  try {
    BuildSetupArchive(buildFolder, exeName);
  } catch (const EbrcDiskFull&) {
    throw IEInstall(QStringLiteral("The disk that you have specified has been determined to be either too full or is corrupt while trying to copy the SETUP.1 archive file. You should probably clear all files off of the drive. Minimally, you should leave enough space on the drive for the SETUP.1 archive file."));
  }
  const QString library = FindLibraryFolder(false);
  if (library.isEmpty())
    throw IEInstall(QStringLiteral("The loader program %1 is missing. It was looked for in: %2"),
                    {QString::fromLatin1(kLoaderProgram), LibraryFolderCandidates().join(QStringLiteral(", "))});
  const QString loader = AddBackslash(library) + QString::fromLatin1(kLoaderProgram);
  const QString setupExe = folder + QString::fromLatin1(kSetupProgram);
  QFile::remove(setupExe);
  if (!QFile::copy(loader, setupExe))
    throw IEInstall(QStringLiteral("Cannot copy the loading program from %1 to %2"), {loader, setupExe});
  // The copy takes over the permissions of the loader. Were that one read-only, AppendArchives
  // could not open the setup program for writing.
  QFile::setPermissions(setupExe, QFile::permissions(setupExe) | QFile::WriteOwner);
}

void TCustomInstall::BuildSetupArchive(const QString& buildFolder, const QString& exeName) {
  if (exeName.trimmed().isEmpty()) throw IEInstall(QStringLiteral("Cannot create setup file. Executable is blank"));
  if (!QFileInfo::exists(exeName)) throw IEInstall(QStringLiteral("TInstall: Cannot find the executable file %1"), {exeName});
  const QString setup1 = AddBackslash(buildFolder) + QStringLiteral("setup.1");
  QStringList files{exeName};
  for (const QString& line : PresetupFiles)
    if (!line.trimmed().isEmpty()) files << line.trimmed();
  const QString digests = AddBackslash(buildFolder) + QString::fromLatin1(kDigestFile);
  // The digest file must have been written by now. It is absent when no digests were recorded, and
  // setup.1 is then built without it.
  if (QFileInfo::exists(digests)) files << digests;
  bool first = true;
  for (const QString& path : files) {
    // A file of its own, outside the tree, so its settings touch nothing of the script.
    const std::unique_ptr<TCustomInstallFile> file(new TInstallFile(nullptr));
    file->SetIncludeFromDir(RemoveBackslash(QFileInfo(path).path()));
    file->SetFileName(QFileInfo(path).fileName());
    // The first file, the application, replaces a setup.1 left in the folder; the following ones
    // are added to it. Overwriting each time would leave just the last file in the archive.
    file->AddToArchive = first ? lzcOverwrite : lzcOnlyAdd;
    file->StoreArchiveSettings(nullptr, setup1);
    file->Compress();
    first = false;
  }
}

// Joins loader, setup.1, files.1 and trailer into one program, taking each offset from the length
// the output has at that moment.
void TCustomInstall::AppendArchives(const QString& setupExe, const QString& setup1, const QString& files1) {
  QByteArray trailer(kTrailerSize, '\0');
  // The signature has 14 characters; its closing NUL is left out of both the length and the copy.
  trailer[0] = char(sizeof kSelfExtractingSignature - 1);
  std::memcpy(trailer.data() + 1, kSelfExtractingSignature, sizeof kSelfExtractingSignature - 1);
  QFile out(setupExe);
  if (!out.open(QIODevice::ReadWrite | QIODevice::Append))
    throw IEInstall(QStringLiteral("Cannot create the self-extracting exe because %1 could not be loaded onto %2"), {setup1, setupExe});
  // The length before appending is the position of the archive's first byte: 1000 for a loader of
  // 1000 bytes. After 500 bytes of setup.1 the length is 1500, so the last byte stored is 1499.
  Put32(trailer, 16, out.size());
  if (!AppendFile(out, setup1))
    throw IEInstall(QStringLiteral("Cannot create the self-extracting exe because %1 could not be loaded onto %2"), {setup1, setupExe});
  Put32(trailer, 20, out.size() - 1);
  // Without files.1 both of its offsets stay zero, which the reader takes as no such archive.
  if (QFileInfo::exists(files1)) {
    Put32(trailer, 24, out.size());
    if (!AppendFile(out, files1))
      throw IEInstall(QStringLiteral("Cannot create the self-extracting exe because %1 could not be loaded onto %2"), {files1, setupExe});
    Put32(trailer, 28, out.size() - 1);
  }
  // The trailer must be the last thing written, since the reader looks for it by counting back
  // from the end of the file.
  if (out.write(trailer) != kTrailerSize)
    throw IEInstall(QStringLiteral("Cannot create the self-extracting exe because %1 could not be loaded onto %2"), {setup1, setupExe});
}

}  // namespace kw::installer
