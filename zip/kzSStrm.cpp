/*
 * Puts one 64 KiB buffer in front of a QIODevice and uses it for either reading or writing at a
 * time. state_ tells which: a read first flushes pending writes, and a write first drops the
 * read-ahead and moves the wrapped stream back to the logical position. Read errors raise at once,
 * while a failed flush only sets flushFailed_ and writeError_, which WriteAll and Seek turn into
 * exceptions. Position, Size and Seek work in logical offsets that take the buffered bytes into
 * account.
 */
#include "zip/kzSStrm.h"

#include "platform/files/AtomicReplace.h"

#include <QFileDevice>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kw::zip {

QString LoadStrRes(const QString& table, int id) {
  static const char* const streamTexts[] = {"Seek error",
                                            "Invalid seek origin (%d)",
                                            "Putback overflow",
                                            "Cannot find resource",
                                            "Cannot access resource",
                                            "Seek past end of resource stream",
                                            "Cannot write to a resource stream"};
  // Ids count from 1. Another table or an id out of range gives an empty string, not an error.
  if (table.compare(QLatin1String("S_Stream"), Qt::CaseInsensitive) != 0 || id < 1 || id > 7) return {};
  return QString::fromLatin1(streamTexts[id - 1]);
}

TS_BufferStream::TS_BufferStream(QIODevice* stream) : stream_(stream), buffer_(new char[BufferSize]) {}

TS_BufferStream::~TS_BufferStream() {
  if (state_ == Writing) {
    try {
      // Virtual calls in a destructor stay at this class, so a descendant that overrides the flush
      // has to flush in its own destructor. The wrapped stream must still be alive here. A short
      // write does not raise, it only sets the flag.
      FlushBuffer();
    } catch (const std::exception&) {
      // A destructor cannot report; callers that care call FlushBuffer themselves.
    }
  }
}

void TS_BufferStream::FillBuffer() {
  DoFillBuffer();
  if (OnFillBuffer) OnFillBuffer(this);
}

void TS_BufferStream::DoFillBuffer() {
  const qint64 got = stream_->read(buffer_.get(), BufferSize);
  if (got < 0) throw EStreamError(QStringLiteral("Stream read error: %1").arg(stream_->errorString()));
  pointer_ = 0;
  end_ = static_cast<int>(got);
  // Nothing read leaves the state at None, which Read takes as the end of the stream.
  state_ = got > 0 ? Reading : None;
}

void TS_BufferStream::FlushBuffer() {
  DoFlushBuffer();
  if (OnFlushBuffer) OnFlushBuffer(this);
}

void TS_BufferStream::DoFlushBuffer() {
  flushFailed_ = false;
  if (state_ == Writing && pointer_ > 0) {
    const qint64 written = stream_->write(buffer_.get(), pointer_);
    if (written != pointer_) {
      flushFailed_ = true;
      // write returns -1 on an error; that counts as nothing written, so the whole buffer is
      // offered again.
      const qint64 done = std::max<qint64>(written, 0);
      writeError_ = ShortWriteCause(buffer_.get() + done, pointer_ - done);
    }
  }
  // The buffer is emptied even after a failed write, and the next flush clears flushFailed_, so
  // the flag has to be checked before then.
  pointer_ = 0;
  end_ = 0;
  state_ = None;
}

qint64 TS_BufferStream::Read(void* buffer, qint64 count) {
  if (state_ == Writing) FlushBuffer();
  auto* out = static_cast<char*>(buffer);
  qint64 done = 0;
  while (done < count) {
    if (state_ != Reading || pointer_ >= end_) {
      // Large reads go straight to the wrapped stream once the buffer is drained.
      if (count - done >= BufferSize) {
        // The buffer no longer belongs to the place the wrapped stream moves on to, so its state
        // is reset before the direct read.
        pointer_ = end_ = 0;
        state_ = None;
        const qint64 got = stream_->read(out + done, count - done);
        if (got < 0) throw EStreamError(QStringLiteral("Stream read error: %1").arg(stream_->errorString()));
        done += got;
        if (got == 0) break;
        continue;
      }
      FillBuffer();
      if (state_ != Reading) break;
    }
    const qint64 n = std::min<qint64>(end_ - pointer_, count - done);
    std::memcpy(out + done, buffer_.get() + pointer_, static_cast<size_t>(n));
    pointer_ += static_cast<int>(n);
    done += n;
  }
  return done;
}

qint64 TS_BufferStream::Write(const void* buffer, qint64 count) {
  if (state_ == Reading) {
    // Writing where the reader stands: drop the read-ahead first.
    stream_->seek(Position());
    pointer_ = end_ = 0;
    state_ = None;
  }
  const auto* in = static_cast<const char*>(buffer);
  qint64 done = 0;
  while (done < count) {
    const qint64 n = std::min<qint64>(BufferSize - pointer_, count - done);
    std::memcpy(buffer_.get() + pointer_, in + done, static_cast<size_t>(n));
    pointer_ += static_cast<int>(n);
    done += n;
    state_ = Writing;
    // Flushing as soon as the buffer is full keeps room for at least one byte at the top of the
    // loop, so each pass makes progress.
    if (pointer_ == BufferSize) {
      FlushBuffer();
      if (flushFailed_) break;
    }
  }
  return done;
}

// Qt tells of a short write without its cause: the rest is offered once more straight to the
// file's descriptor, which fails with the system's reason (a full disk, a quota). The write counts
// as failed either way, as the stream's position no longer follows the file.
int TS_BufferStream::ShortWriteCause(const char* data, qint64 count) const {
  auto* file = qobject_cast<QFileDevice*>(stream_);
  // A stream that is no file, or has no descriptor, has no cause to ask for; 0 means unknown.
  if (!file || file->handle() < 0) return 0;
  ssize_t n = 0;
  do {
    n = ::write(file->handle(), data, size_t(count));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? errno : 0;
}

void TS_BufferStream::WriteAll(const void* buffer, qint64 count) {
  // The count alone is not enough: when the last byte fills the buffer and that flush fails, Write
  // has still taken all of them. Bytes that merely sit in the buffer pass here and can fail at a
  // later flush.
  if (Write(buffer, count) == count && !flushFailed_) return;
  ThrowWriteError();
}

void TS_BufferStream::ThrowWriteError() const {
  if (auto* file = qobject_cast<QFileDevice*>(stream_); file && writeError_ != 0)
    throw EStreamError(
        QString::fromUtf8(kw::files::EFileWriteError(ShownName.isEmpty() ? file->fileName() : ShownName,
                                                     kw::files::WriteFailureReason(writeError_))
                              .what()));
  throw EStreamError(QStringLiteral("Stream write error: %1").arg(stream_->errorString()));
}

qint64 TS_BufferStream::Position() const {
  const qint64 base = stream_->pos();
  // The wrapped stream stands at the end of the block. After a full first block with 100 bytes
  // consumed this is 65536 + 100 - 65536 = 100.
  if (state_ == Reading) return base + pointer_ - end_;
  if (state_ == Writing) return base + pointer_;
  return base;
}

// Bytes still in the buffer may reach past the wrapped stream's end and count as well.
qint64 TS_BufferStream::Size() const { return std::max(stream_->size(), Position()); }

qint64 TS_BufferStream::Seek(qint64 offset, int origin) {
  const qint64 current = Position();
  qint64 target = 0;
  switch (origin) {
    case soFromBeginning: target = offset; break;
    case soFromCurrent: target = current + offset; break;
    // The sign does not matter: with a size of 100, both 22 and -22 give 78.
    case soFromEnd: target = Size() - (offset < 0 ? -offset : offset); break;
    default: throw EStreamError(LoadStrRes(QStringLiteral("S_Stream"), 2).replace(QLatin1String("%d"), QString::number(origin)));
  }
  if (target == current) return current;
  if (target < 0) throw EStreamError(LoadStrRes(QStringLiteral("S_Stream"), 1));
  if (state_ == Reading) {  // within the block read last: no system call
    const qint64 blockStart = stream_->pos() - end_;
    // The block's end is allowed too: pointer_ then equals end_ and the next Read refills.
    if (target >= blockStart && target <= blockStart + end_) {
      pointer_ = static_cast<int>(target - blockStart);
      return target;
    }
  }
  if (state_ == Writing) {
    // Pending bytes must go out before the wrapped stream moves, or they would land at the new
    // position.
    FlushBuffer();
    if (flushFailed_) throw EStreamError(LoadStrRes(QStringLiteral("S_Stream"), 1));
  }
  if (!stream_->seek(target)) throw EStreamError(LoadStrRes(QStringLiteral("S_Stream"), 1));
  pointer_ = end_ = 0;
  state_ = None;
  return target;
}

void TS_BufferStream::PutBack(char c) {
  if (state_ != Reading || pointer_ == 0) throw EStreamError(LoadStrRes(QStringLiteral("S_Stream"), 3));
  // Only the buffer changes, not the wrapped stream; the byte is gone once the buffer is refilled.
  buffer_[--pointer_] = c;
}

}  // namespace kw::zip
