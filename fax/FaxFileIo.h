#pragma once
// Files of the fax converter with the engine's error codes: failures give negated run-time I/O
// codes (-2 "File not found", -3 "Path not found", -5 "File access denied", -101 "Disk is full").

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace kw::fax {

// A buffered input file read as text lines ending in CR, LF or CR LF.
class TFaxInputFile {
 public:
  TFaxInputFile() = default;
  ~TFaxInputFile();
  TFaxInputFile(const TFaxInputFile&) = delete;
  TFaxInputFile& operator=(const TFaxInputFile&) = delete;

  int Open(const QString& path);
  // Size in bytes, measured by seeking to the end and back; -100 when the file cannot seek.
  int Size(int64_t* size);
  // The next line without its line end, at most `maxBytes` of it (the rest is skipped);
  // `consumed` tells how many bytes of the file the line took, line end included; `utf8`, when
  // given, whether the whole line, skipped bytes too, reads as UTF-8.
  int ReadLine(QByteArray* line, int maxBytes, int64_t* consumed, bool* utf8 = nullptr);
  bool AtEnd();
  // Binary access for image files: up to `length` bytes into `data` (`*got` tells how many; fewer
  // only at the end of the file), and moving to an absolute position.
  int Read(void* data, int64_t length, int64_t* got);
  int Seek(int64_t position);
  // Exactly `length` bytes from `position`; -100 when the file ends before them.
  int ReadExactAt(int64_t position, void* data, int64_t length);
  int Close();

 private:
  int Fill();  // refills the buffer; 0, or a negative code
  int Peek();  // next byte, -1 at the end of the file, below -1 an error code

  int fd_ = -1;
  std::array<uint8_t, 8192> buffer_{};
  int start_ = 0;
  int end_ = 0;
};

// A new file written whole under a temporary name beside its target and renamed over the
// target by Commit(); dropped when the object goes without a commit. Writes go through a
// 4096-byte buffer.
class TFaxOutputFile {
 public:
  TFaxOutputFile() = default;
  ~TFaxOutputFile();
  TFaxOutputFile(const TFaxOutputFile&) = delete;
  TFaxOutputFile& operator=(const TFaxOutputFile&) = delete;

  int Create(const QString& target);
  int Write(const void* data, int64_t length);
  int Write(const QByteArray& data) { return Write(data.constData(), data.size()); }
  // Rewrites bytes already written (headers whose counts are known only later).
  int WriteAt(int64_t position, const QByteArray& data);
  int64_t Position() const { return flushed_ + fill_; }
  int Commit();
  void Discard();

 private:
  int Flush();

  int fd_ = -1;
  QString target_;
  QString temporary_;
  std::array<uint8_t, 4096> buffer_{};
  int fill_ = 0;
  int64_t flushed_ = 0;
};

}  // namespace kw::fax
