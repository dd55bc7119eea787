#pragma once
// A read and write buffer in front of another stream (a file, or a QBuffer in tests).

#include "platform/core/Exception.h"

#include <QIODevice>
#include <functional>
#include <memory>

namespace kw::zip {

class EStreamError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

enum TSeekOrigin { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TS_BufferStream {
 public:
  static constexpr int BufferSize = 1 << 16;

  // `stream` is not owned and must be open; it stays in use until this object goes.
  explicit TS_BufferStream(QIODevice* stream);
  virtual ~TS_BufferStream();
  TS_BufferStream(const TS_BufferStream&) = delete;
  TS_BufferStream& operator=(const TS_BufferStream&) = delete;

  // Up to `count` bytes; fewer only at the end of the wrapped stream. Errors of the wrapped
  // stream raise EStreamError.
  qint64 Read(void* buffer, qint64 count);
  // Returns the number of bytes taken; fewer when the wrapped stream writes short.
  qint64 Write(const void* buffer, qint64 count);
  // Origin 2 counts |offset| bytes back from the logical end. Returns the new position.
  qint64 Seek(qint64 offset, int origin);
  qint64 Position() const;
  qint64 Size() const;
  // Steps back one byte and stores `c` there; at the start of the buffer "Putback overflow".
  void PutBack(char c);

  // Reads exactly `count` bytes or returns false (the position is then undefined).
  bool ReadExact(void* buffer, qint64 count) { return Read(buffer, count) == count; }
  // Writes all bytes or raises EStreamError.
  void WriteAll(const void* buffer, qint64 count);

  virtual void FillBuffer();
  virtual void FlushBuffer();

  // The file its write errors name when not the wrapped one's: the file a work file becomes.
  QString ShownName;

  std::function<void(TS_BufferStream*)> OnFillBuffer;
  std::function<void(TS_BufferStream*)> OnFlushBuffer;

 protected:
  // Raises EStreamError for the failed write, naming the file and the cause when known.
  [[noreturn]] void ThrowWriteError() const;
  bool FlushFailed() const { return flushFailed_; }
  virtual void DoFillBuffer();
  virtual void DoFlushBuffer();
  QIODevice* Wrapped() const { return stream_; }
  // For descendants that open their stream after the base is made.
  void Attach(QIODevice* stream) { stream_ = stream; }

 private:
  enum State { None, Reading, Writing };

  QIODevice* stream_;
  std::unique_ptr<char[]> buffer_;
  int pointer_ = 0;  // next byte of the buffer
  int end_ = 0;      // end of valid bytes (reading)
  State state_ = None;
  bool flushFailed_ = false;
  int writeError_ = 0;  // errno of the last failed write, 0 when unknown
  int ShortWriteCause(const char* data, qint64 count) const;
};

// The stream's texts (the string table "S_Stream").
QString LoadStrRes(const QString& table, int id);

}  // namespace kw::zip
