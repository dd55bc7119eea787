#pragma once
// A path the user names may be anything the file system holds: a chain of links, a folder, a
// device, a pipe or a socket. Only an ordinary file is read or replaced: a pipe would hang the
// program, a device like /dev/zero fill its memory, and a rename would put a file in place of a
// link or a device node.

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/stat.h>

#include "platform/files/FileError.h"

namespace kw::files {

// Why a file of this kind is not an ordinary file ("it is a folder"), empty for an ordinary file.
QString NotOrdinaryFileReason(const struct stat& info);

// A file could not be read. what() is `Cannot open "<path>": <reason>.`
class EFileReadError : public EFileError {
 public:
  EFileReadError(const QString& path, const QString& reason);
};

// A descriptor open for reading on the ordinary file at `path` (links followed); the caller closes
// it. Anything else is refused without a wait (a pipe is never waited on): EFileReadError says why
// ("it is a folder"), as it does for a file that cannot be opened.
int OpenOrdinaryFile(const QString& path);

// The whole content of the ordinary file at `path` (links followed), or its first `maxBytes` bytes
// when that is not negative; `longer`, when given, tells whether the file holds more. Anything
// else is refused without being opened: EFileReadError says why ("it is a device"), as it does for
// a file that cannot be opened or read.
QByteArray ReadOrdinaryFile(const QString& path, qint64 maxBytes = -1, bool* longer = nullptr);

// One state of a file: which file it is, its size and when it was last written or changed. A file
// written in place or put under the name since has another.
struct TFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  bool operator==(const TFileStamp& other) const;
};

// The stamp of the file at `path` now (links followed); none when there is no file.
std::optional<TFileStamp> FileStamp(const QString& path);

}  // namespace kw::files
