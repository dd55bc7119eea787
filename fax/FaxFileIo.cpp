/*
 * Reads files through a buffer and writes new ones so that the target is replaced whole or not at
 * all, turning system errors into the engine's negative codes. On the input side, line and binary
 * reads draw on one buffer, which Fill loads and Seek drops, so both kinds of access can be mixed.
 * On the output side, Create opens a temporary file in the target's folder, Write appends, WriteAt
 * patches, and Commit renames the result over the target. Writing and committing need a Create
 * that succeeded.
 */
#include "fax/FaxFileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "fax/FaxErrors.h"
#include "platform/files/AtomicReplace.h"
#include "platform/files/TempFiles.h"

namespace kw::fax {
namespace {

// ENOENT means a missing folder ("Path not found") as well as a missing file.
int OpenErrorCode(int error, const QString& path) {
  if (error == ENOENT && !QFileInfo(path).absoluteDir().exists()) return ecPathNotFound;
  return IoErrorCode(error, false);
}

// A negative position appends at the descriptor's own offset; otherwise pwrite is used, which
// leaves that offset alone. The loop is needed because a write may take only part of the data.
int WriteAll(int fd, const uint8_t* data, int64_t length, int64_t position) {
  while (length > 0) {
    const ssize_t n = position < 0 ? ::write(fd, data, length) : ::pwrite(fd, data, length, position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? IoErrorCode(errno, true) : ecDiskFull;
    data += n;
    length -= n;
    if (position >= 0) position += n;
  }
  return ecOK;
}

}  // namespace

TFaxInputFile::~TFaxInputFile() { Close(); }

int TFaxInputFile::Open(const QString& path) {
  Close();
  fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return OpenErrorCode(errno, path);
  struct stat info {};
  // Opening a folder read-only succeeds, so it is recognised here; otherwise the failure would
  // show only at the first read.
  if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
    Close();
    return ecAccessDenied;
  }
  start_ = end_ = 0;
  return ecOK;
}

// The descriptor's offset is put back where it was, so bytes already buffered still join up with
// the next Fill.
int TFaxInputFile::Size(int64_t* size) {
  const off_t here = ::lseek(fd_, 0, SEEK_CUR);
  const off_t last = here < 0 ? -1 : ::lseek(fd_, 0, SEEK_END);
  if (last < 0 || ::lseek(fd_, here, SEEK_SET) < 0) return ecReadBeyondEof;
  *size = last;
  return ecOK;
}

// Overwrites the whole buffer, so it may be called only once start_ has reached end_. Success with
// end_ at 0 means the end of the file.
int TFaxInputFile::Fill() {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return IoErrorCode(errno, false);
    start_ = 0;
    end_ = static_cast<int>(n);
    return ecOK;
  }
}

int TFaxInputFile::Peek() {
  if (start_ == end_) {
    if (const int rc = Fill(); rc < 0) return rc;
    if (end_ == 0) return -1;
  }
  return buffer_[start_];
}

// A read error is not the end: the answer is then false, and the code comes from a read that meets
// the error.
bool TFaxInputFile::AtEnd() { return Peek() == -1; }

namespace {

// Checks bytes as UTF-8 one at a time, so that a line is judged whole without being kept whole.
class TUtf8Check {
 public:
  // A lead byte sets how many continuation bytes must follow and the range of the first. For ED A0
  // 80, a surrogate, ED allows 80 to 9F next, so A0 makes the line invalid; the verdict is never
  // taken back.
  void Add(uint8_t b) {
    if (pending_ > 0) {
      if (b < low_ || b > high_) valid_ = false;
      low_ = 0x80;  // only the first continuation byte has narrower bounds
      high_ = 0xBF;
      --pending_;
      return;
    }
    // The first continuation byte's range rules out overlong forms, surrogates and code points
    // beyond U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) Expect(1, 0x80, 0xBF);
    else if (b == 0xE0) Expect(2, 0xA0, 0xBF);
    else if (b == 0xED) Expect(2, 0x80, 0x9F);
    else if (b >= 0xE1 && b <= 0xEF) Expect(2, 0x80, 0xBF);
    else if (b == 0xF0) Expect(3, 0x90, 0xBF);
    else if (b >= 0xF1 && b <= 0xF3) Expect(3, 0x80, 0xBF);
    else if (b == 0xF4) Expect(3, 0x80, 0x8F);
    else if (b >= 0x80) valid_ = false;
  }
  // A sequence cut off by the line end leaves pending_ above 0 and counts as invalid; an empty
  // line is valid.
  bool Valid() const { return valid_ && pending_ == 0; }

 private:
  void Expect(int pending, uint8_t low, uint8_t high) {
    pending_ = pending;
    low_ = low;
    high_ = high;
  }

  int pending_ = 0;
  uint8_t low_ = 0x80;
  uint8_t high_ = 0xBF;
  bool valid_ = true;
};

}  // namespace

// At the end of the file the line is empty and `consumed` is 0, which tells it from a blank line,
// where `consumed` is at least 1. `utf8` is set only on success.
int TFaxInputFile::ReadLine(QByteArray* line, int maxBytes, int64_t* consumed, bool* utf8) {
  line->clear();
  *consumed = 0;
  TUtf8Check check;
  auto done = [&](int rc) {
    if (utf8) *utf8 = check.Valid();
    return rc;
  };
  for (;;) {
    const int c = Peek();
    if (c < -1) return c;
    if (c == -1) return done(ecOK);
    ++start_;
    ++*consumed;
    if (c == '\n') return done(ecOK);
    if (c == '\r') {
      // Peek refills when CR was the last buffered byte, so a CR LF split across two fills still
      // counts as one line end. "ab\r\n" gives "ab" with 4 bytes consumed.
      const int next = Peek();
      if (next < -1) return next;
      if (next == '\n') {
        ++start_;
        ++*consumed;
      }
      return done(ecOK);
    }
    check.Add(static_cast<uint8_t>(c));
    if (line->size() < maxBytes) line->append(static_cast<char>(c));
  }
}

// Bytes left in the buffer by earlier reads are handed out first. On an error `*got` still tells
// how many bytes were copied.
int TFaxInputFile::Read(void* data, int64_t length, int64_t* got) {
  auto out = static_cast<uint8_t*>(data);
  *got = 0;
  while (*got < length) {
    if (start_ == end_) {
      if (const int rc = Fill(); rc < 0) return rc;
      if (end_ == 0) return ecOK;
    }
    const int64_t n = std::min<int64_t>(length - *got, end_ - start_);
    std::memcpy(out + *got, buffer_.data() + start_, n);
    start_ += static_cast<int>(n);
    *got += n;
  }
  return ecOK;
}

int TFaxInputFile::Seek(int64_t position) {
  if (position < 0 || ::lseek(fd_, position, SEEK_SET) < 0) return ecReadBeyondEof;
  // The buffered bytes belong to the old position. Seeking past the end succeeds, and a later read
  // then finds no bytes.
  start_ = end_ = 0;
  return ecOK;
}

int TFaxInputFile::ReadExactAt(int64_t position, void* data, int64_t length) {
  if (const int rc = Seek(position); rc != ecOK) return rc;
  int64_t got = 0;
  if (const int rc = Read(data, length, &got); rc != ecOK) return rc;
  return got == length ? ecOK : ecReadBeyondEof;
}

int TFaxInputFile::Close() {
  if (fd_ < 0) return ecOK;
  const int rc = ::close(fd_);
  // The descriptor is forgotten even when close fails, so a later Close cannot hit a number the
  // system has given out again.
  fd_ = -1;
  return rc == 0 ? ecOK : IoErrorCode(errno, false);
}

TFaxOutputFile::~TFaxOutputFile() { Discard(); }

int TFaxOutputFile::Create(const QString& target) {
  Discard();
  const QFileInfo info(target);
  // A folder as target is refused now, since the rename would fail only after the whole file had
  // been written.
  if (info.isDir()) return ecAccessDenied;
  // A name the folder cannot hold is said before the work, not when the file is put in place.
  struct stat st {};
  if (::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) != 0 && errno == ENAMETOOLONG)
    return IoErrorCode(errno, true);
  try {
    // A short work name, as the suite's other replacements make them: a target whose name is as
    // long as the file system allows can still be written.
    const kw::files::TNewTempFile made =
        kw::files::OpenTempFile(QStringLiteral(".kw~"), QStringLiteral(".part"), info.absolutePath());
    fd_ = made.fd;
    temporary_ = made.path;
  } catch (const std::system_error& error) {
    return OpenErrorCode(error.code().value(), target);
  }
  ::fchmod(fd_, 0644);
  target_ = info.absoluteFilePath();
  fill_ = 0;
  flushed_ = 0;
  return ecOK;
}

int TFaxOutputFile::Flush() {
  const int rc = WriteAll(fd_, buffer_.data(), fill_, -1);
  if (rc == ecOK) flushed_ += fill_;
  fill_ = 0;
  return rc;
}

// Keeps fill_ below 4096 after success. With 4000 bytes buffered and 5000 to write, 96 top up the
// buffer, 4096 go straight to the file and 808 stay buffered; Position() grows by 5000.
int TFaxOutputFile::Write(const void* data, int64_t length) {
  auto bytes = static_cast<const uint8_t*>(data);
  if (fill_ + length < int64_t(buffer_.size())) {
    std::memcpy(buffer_.data() + fill_, bytes, length);
    fill_ += static_cast<int>(length);
    return ecOK;
  }
  // Top the buffer up, write it, then whole buffers straight from the caller's data.
  const int head = static_cast<int>(buffer_.size()) - fill_;
  std::memcpy(buffer_.data() + fill_, bytes, head);
  fill_ += head;
  if (const int rc = Flush(); rc != ecOK) return rc;
  bytes += head;
  length -= head;
  const int64_t direct = length - length % int64_t(buffer_.size());
  if (const int rc = WriteAll(fd_, bytes, direct, -1); rc != ecOK) return rc;
  flushed_ += direct;
  std::memcpy(buffer_.data(), bytes + direct, length - direct);
  fill_ = static_cast<int>(length - direct);
  return ecOK;
}

int TFaxOutputFile::WriteAt(int64_t position, const QByteArray& data) {
  // Bytes still in the buffer must reach the file before they are patched, or the later flush
  // would overwrite the patch. Neither flushed_ nor the append offset moves, so the range must lie
  // within what was written.
  if (position + data.size() > flushed_) {
    if (const int rc = Flush(); rc != ecOK) return rc;
  }
  return WriteAll(fd_, reinterpret_cast<const uint8_t*>(data.constData()), data.size(), position);
}

int TFaxOutputFile::Commit() {
  // Flushed to disk before the rename: after a power cut the target is the old file or the new one.
  int rc = Flush();
  if (rc == ecOK && ::fsync(fd_) != 0) rc = IoErrorCode(errno, true);
  // Closing happens after a failure too, and the first error is the one reported.
  if (::close(fd_) != 0 && rc == ecOK) rc = IoErrorCode(errno, true);
  fd_ = -1;
  if (rc == ecOK && ::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0)
    rc = IoErrorCode(errno, true);
  if (rc != ecOK) ::unlink(QFile::encodeName(temporary_).constData());
  else kw::files::SyncFolder(QFileInfo(target_).absolutePath());
  // With the name cleared, a later Discard has nothing to remove.
  temporary_.clear();
  return rc;
}

void TFaxOutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.isEmpty()) ::unlink(QFile::encodeName(temporary_).constData());
  temporary_.clear();
}

}  // namespace kw::fax
