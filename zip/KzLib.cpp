/*
 * Gives the zip units their buffered file stream, name tests, DOS date repair, block copy,
 * temporary names and a folder search. The stream opens its file in the constructor and hands it
 * to the base class's buffer, so written bytes can wait there until Commit pushes them out and
 * reports failure. The date functions repair a DOS value before converting it. The search keeps a
 * stack of folder levels: Enter pushes one, and Next resumes from the top level, popping it when
 * its names run out. Failures here surface as EFOpenError, EStreamError or EInOutError, or as a
 * false or empty result.
 */
#include "zip/KzLib.h"

#include "platform/files/DosDateTime.h"
#include "platform/files/OrdinaryFile.h"
#include "platform/files/TempFiles.h"
#include "zip/kzMatch.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <unistd.h>

namespace kw::zip {

TLFNFileStream::TLFNFileStream(const QString& fileName, QIODevice::OpenMode mode)
    : TS_BufferStream(nullptr), fileName_(fileName), file_(std::make_unique<QFile>(fileName)) {
  if (mode == QIODevice::ReadOnly) {
    // An archive is read only from an ordinary file: a pipe would hang, a device never end.
    int fd = -1;
    try {
      fd = kw::files::OpenOrdinaryFile(fileName);
    } catch (const kw::files::EFileReadError& error) {
      QString reason = error.Reason();
      reason[0] = reason[0].toUpper();
      throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason));
    }
    // AutoCloseHandle passes ownership of the descriptor to the QFile once the open succeeds;
    // until then it belongs to this constructor, which is why the failure path closes it by hand.
    if (!file_->open(fd, mode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file_->errorString()));
    }
  } else if (!file_->open(mode | QIODevice::Unbuffered)) {
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file_->errorString()));
  }
  Attach(file_.get());
}

// The flush has to happen in this body: file_ is destroyed right after it, before the base class's
// destructor runs, and the buffer would then have no file to go to.
TLFNFileStream::~TLFNFileStream() {
  try {
    FlushBuffer();
  } catch (const std::exception&) {
    // Destructors cannot report; writers call Commit.
  }
}

void TLFNFileStream::Commit() {
  FlushBuffer();
  // The last piece may be the one the disk has no room for.
  if (FlushFailed()) ThrowWriteError();
  if (!file_->flush())
    throw EStreamError(QStringLiteral("Cannot write \"%1\". %2").arg(ShownName.isEmpty() ? fileName_ : ShownName, file_->errorString()));
}

void SlashesToForward(QString& text) { text.replace('\\', '/'); }
void SlashesToBack(QString& text) { text.replace('/', '\\'); }

bool HasWildcards(const QString& text) {
  for (QChar c : text)
    if (c == '*' || c == '<' || c == '>' || c == '?' || c == '|') return true;
  return false;
}

// Halves go to the even neighbour under the default rounding mode: 1 of 8 is 12.5 and gives 12, 3
// of 8 is 37.5 and gives 38.
int CompressRate(int64_t full, int64_t part) {
  if (full <= 0) return 0;
  const double rate = std::nearbyint(static_cast<double>(part) * 100.0 / static_cast<double>(full));
  return rate > 100 ? 100 : static_cast<int>(rate);
}

// Seconds are stored halved, so a raw 31 reads as 62, is clamped to 59 and goes back as 29,
// meaning 58 seconds. A value of 0 has month 0 and day 0; both become 1, which gives 0x00210000,
// midnight on 1 January 1980.
uint32_t RepairDosDateTime(uint32_t value) {
  unsigned hour = (value >> 11) & 0x1F, minute = (value >> 5) & 0x3F, second = (value & 0x1F) * 2;
  unsigned year = 1980 + ((value >> 25) & 0x7F), month = (value >> 21) & 0x0F, day = (value >> 16) & 0x1F;
  bool clamped = false;
  auto clampAbove = [&clamped](unsigned& v, unsigned max) {
    if (v > max) {
      v = max;
      clamped = true;
    }
  };
  auto clampBelow = [&clamped](unsigned& v, unsigned min) {
    if (v < min) {
      v = min;
      clamped = true;
    }
  };
  clampAbove(hour, 23);
  clampAbove(minute, 59);
  clampAbove(second, 59);
  clampAbove(year, 2099);
  clampAbove(month, 12);
  clampBelow(month, 1);
  clampBelow(day, 1);
  if (!clamped) return value;
  const uint32_t date = ((year - 1980) << 9) | (month << 5) | day;
  const uint32_t time = (hour << 11) | (minute << 5) | (second / 2);
  return date << 16 | time;
}

QDateTime DosDateTimeToDateTime(uint32_t value) { return kw::files::DosToDateTime(RepairDosDateTime(value)); }

QDateTime FileDateTime(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.exists()) return QDateTime::currentDateTime();
  // The trip through the DOS format makes the result comparable with times stored in an archive:
  // it keeps only two-second steps.
  const QDateTime converted = DosDateTimeToDateTime(kw::files::DateTimeToDos(info.lastModified()));
  return converted.isValid() ? converted : QDateTime::currentDateTime();
}

bool ForceDirs(const QString& folder) { return QDir().mkpath(folder); }
bool FileExists(const QString& name) {
  const QFileInfo info(name);
  return info.exists() && !info.isDir();
}
bool DirExists(const QString& name) { return QFileInfo(name).isDir(); }
QString GetCurDir() { return QDir::currentPath(); }

// The current folder belongs to the whole process, so relative names used elsewhere resolve
// against the new one too.
void SetCurDir(const QString& folder) {
  if (!QDir::setCurrent(folder)) throw EInOutError(QStringLiteral("Cannot change to folder \"%1\"").arg(folder));
}

void CopyFileBlocks(const QString& source, const QString& dest) {
  QFile in(source);
  QFile out(dest);
  // The source is opened first, so one that cannot be read leaves an existing destination
  // untouched instead of truncated.
  if (!in.open(QIODevice::ReadOnly)) throw EInOutError(QStringLiteral("Cannot read \"%1\". %2").arg(source, in.errorString()));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EInOutError(QStringLiteral("Cannot write \"%1\". %2").arg(dest, out.errorString()));
  char block[2048];
  while (true) {
    const qint64 got = in.read(block, sizeof block);
    if (got < 0) throw EInOutError(QStringLiteral("Cannot read \"%1\". %2").arg(source, in.errorString()));
    if (got == 0) break;
    if (out.write(block, got) != got) throw EInOutError(QStringLiteral("Cannot write \"%1\". %2").arg(dest, out.errorString()));
  }
}

QString TempFileNameIn(const QString& folder) {
  try {
    // What a killed update left in the folder goes first.
    kw::files::RemoveStaleTempFilesOnce(folder, QStringLiteral("KZT"), QStringLiteral(".tmp"));
    return kw::files::CreateTempFile(QStringLiteral("KZT"), QStringLiteral(".tmp"), folder);
  } catch (const std::exception& e) {
    throw EInOutError(QString::fromUtf8(e.what()));
  }
}

TDirSearch::TDirSearch(const QString& folder, bool recurse, const QString& mask) : mask_(mask), recurse_(recurse) {
  QString start = folder;
  if (!start.endsWith('/')) start += '/';
  qsizetype firstWild = -1;
  for (qsizetype i = 0; i < start.size() && firstWild < 0; ++i)
    if (HasWildcards(start.mid(i, 1))) firstWild = i;
  if (firstWild >= 0) {
    const qsizetype cut = start.lastIndexOf('/', firstWild) + 1;
    folderPatterns_ = start.mid(cut).split('/', Qt::SkipEmptyParts);
    start = start.left(cut);
  }
  Enter(start);
}

// Each folder's files come before its subfolders, each in name order, so results do not depend
// on the file system's own order.
void TDirSearch::Enter(const QString& folder) {
  TSearchData level;
  level.folder = folder;
  const QDir dir(folder);
  const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
  // QDir::System also lists pipes, devices and broken links, so a name returned by Next need not
  // be an ordinary file.
  level.entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, order);
  level.entries += dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, order);
  levels_.push_back(std::move(level));
}

QString TDirSearch::Next() {
  while (!levels_.empty()) {
    if (levels_.back().index >= levels_.back().entries.size()) {
      levels_.pop_back();
      continue;
    }
    if (OnStep && ++sinceStep_ == 256) {
      // Reset before the call, so the count starts afresh even when OnStep throws to stop the
      // search.
      sinceStep_ = 0;
      OnStep();
    }
    TSearchData& current = levels_.back();
    // The name is copied and the index advanced before Enter can run: Enter grows levels_, which
    // may move its items and leave `current` dangling.
    const QString name = current.entries[current.index++];
    const QString full = current.folder + name;
    const bool isFolder = QFileInfo(full).isDir();
    const auto depth = static_cast<qsizetype>(levels_.size()) - 1;
    const bool deeperAllowed = levels_.size() < MaxLevels;
    // Levels still covered by a pattern only lead downward, and their files are passed over. With
    // "a*" and "b?", depth 0 looks for "a*", depth 1 for "b?", and files are returned from depth 2
    // on.
    if (depth < folderPatterns_.size()) {
      // Linked folders are entered here, unlike in the recursive part below; the number of
      // patterns limits how deep this can go.
      if (isFolder && deeperAllowed && IsMatch(folderPatterns_[depth], name)) Enter(full + '/');
      continue;
    }
    if (isFolder) {
      // A linked folder could lead back up the tree.
      if (recurse_ && deeperAllowed && !QFileInfo(full).isSymLink()) Enter(full + '/');
      continue;
    }
    if (IsMaskMatch(mask_, name)) return full;
  }
  return {};
}

}  // namespace kw::zip
