#pragma once
// The engine's KFX files: the fax file read page by page for sending, received pages written to a
// new file. Routines answer 0 or an error code: negated run-time I/O codes, -8001 for a file that
// is not a KFX file, -100 for a page outside the file, -160 for a short write.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>

#include "fax/FaxEngine.h"

namespace kw::fax {

// A file of the engine, opened for reading or created for writing.
class TFaxFile {
 public:
  TFaxFile() = default;
  ~TFaxFile();
  TFaxFile(const TFaxFile&) = delete;
  TFaxFile& operator=(const TFaxFile&) = delete;

  int OpenRead(const QString& name);
  int Create(const QString& name);
  // Creates a file that must not exist yet; `existed` tells a name taken meanwhile from a failure.
  int CreateNew(const QString& name, bool& existed);
  int Read(void* data, int64_t length);  // all of it, or -100 at the end of the file
  int Write(const void* data, int64_t length);  // all of it, or -160
  int Seek(int64_t position);
  int64_t Position() const { return position_; }
  void Close();

 private:
  int fd_ = -1;
  int64_t position_ = 0;
};

// The name with "." + extension added when it has none ("." in its last part); empty stays empty.
QString WithExtension(const QString& name, const QString& extension);

int OpenFaxFile(TFaxEngine& e, const QString& name);
void CloseFaxFile(TFaxEngine& e);
// Positions the file at page n's header (1-based).
int SeekToPage(TFaxEngine& e, int n);
int ReadPageHeader(TFaxEngine& e);
// Reads the next block of the current page into the data buffer; the bytes read are in
// modem.bytesRead (length-prefixed rows are padded to the minimum line bytes).
int ReadPageBlock(TFaxEngine& e);

// Asks the owner for a name and creates the received file with its header. An owner that does not
// answer in time leaves the naming to the engine: the naming rule's first free name, taken
// exclusively.
int CreateReceivedFile(TFaxEngine& e);
// Writes the page header of a new page at the current position (document state 2).
int StartReceivedPage(TFaxEngine& e);
int FlushReceiveBuffer(TFaxEngine& e);
// Stores one received data byte (bit order reversed for Class 2); 0, or the code that ends the page.
int StoreDataByte(TFaxEngine& e, uint8_t b);
// A received byte in the bit order it is stored in: the first bit on the line is bit 0.
uint8_t StoredBitOrder(const TFaxEngine& e, uint8_t b);

// Counts the ends of line (eleven 0 bits or more, then a 1) in page data in stored bit order.
class TRowCounter {
 public:
  void Reset() { zeros_ = 0, rows_ = 0; }
  // True when the byte ended a row.
  bool Take(uint8_t b) {
    if (b == 0) {
      zeros_ = std::min(zeros_ + 8, 64);
      return false;
    }
    const int64_t before = rows_;
    for (int bit = 0; bit < 8; ++bit) {
      if ((b >> bit) & 1) {
        if (zeros_ >= 11) ++rows_;
        zeros_ = 0;
      } else {
        ++zeros_;
      }
    }
    return rows_ != before;
  }
  int64_t Rows() const { return rows_; }

 private:
  int zeros_ = 0;
  int64_t rows_ = 0;
};
// Counts the page in the file header and writes its page header with the bytes stored.
int EndReceivedPage(TFaxEngine& e);

}  // namespace kw::fax
