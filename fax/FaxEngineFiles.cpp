/*
 * Moves fax files between disk and the engine's records, for sending and for receiving. TFaxFile
 * keeps its own position and advances it only after a whole transfer; the functions after it work
 * on the engine's open file. To send, a file is opened, a page sought, its header read and its
 * data taken in blocks through the modem's data buffer. To receive, a file is created, a
 * provisional page header written, bytes gathered in that same buffer, and the length and page
 * count filled in when the page ends.
 */
#include "fax/FaxEngineFiles.h"

#include <QDate>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kw::fax {

TFaxFile::~TFaxFile() { Close(); }

int TFaxFile::OpenRead(const QString& name) {
  Close();
  fd_ = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
  position_ = 0;
  return fd_ < 0 ? IoErrorCode(errno, false) : 0;
}

int TFaxFile::Create(const QString& name) {
  Close();
  // Readable as well as writable, because EndReceivedPage walks the page headers of the file it is
  // still writing.
  fd_ = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  position_ = 0;
  return fd_ < 0 ? IoErrorCode(errno, true) : 0;
}

int TFaxFile::CreateNew(const QString& name, bool& existed) {
  Close();
  fd_ = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // Tells a taken name from other failures, so the caller can try the next one. errno is read
  // before another call can change it.
  existed = fd_ < 0 && errno == EEXIST;
  position_ = 0;
  return fd_ < 0 ? IoErrorCode(errno, true) : 0;
}

// All or nothing for the position: a short file gives ecReadBeyondEof and leaves position_ where
// it was, though part of the buffer may already be filled.
int TFaxFile::Read(void* data, int64_t length) {
  if (fd_ < 0) return ecDeviceReadError;
  auto* bytes = static_cast<char*>(data);
  int64_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd_, bytes + done, length - done, position_ + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return IoErrorCode(errno, false);
    if (n == 0) return ecReadBeyondEof;
    done += n;
  }
  position_ += done;
  return 0;
}

int TFaxFile::Write(const void* data, int64_t length) {
  if (fd_ < 0) return ecDeviceWriteError;
  const auto* bytes = static_cast<const char*>(data);
  int64_t done = 0;
  while (done < length) {
    const ssize_t n = ::pwrite(fd_, bytes + done, length - done, position_ + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == ENOSPC ? ecDeviceWriteError : IoErrorCode(errno, true);
    // Without this a write that makes no progress would loop forever.
    if (n == 0) return ecDeviceWriteError;
    done += n;
  }
  position_ += done;
  return 0;
}

int TFaxFile::Seek(int64_t position) {
  if (fd_ < 0 || position < 0) return ecDeviceReadError;
  position_ = position;
  return 0;
}

void TFaxFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

QString WithExtension(const QString& name, const QString& extension) {
  if (name.isEmpty()) return name;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Only a dot after the last slash counts as an extension: "in.box/fax" gains one,
  // "in.box/fax.kfx" stays as it is.
  if (dot >= 0 && !name.mid(dot + 1).contains(QLatin1Char('/'))) return name;
  return name + QLatin1Char('.') + extension;
}

int OpenFaxFile(TFaxEngine& e, const QString& name) {
  e.modem.fileName = WithExtension(name, e.call.fileExtension);
  e.file = std::make_unique<TFaxFile>();
  int rc = e.file->OpenRead(e.modem.fileName);
  QByteArray header(kKfxFileHeaderSize, '\0');
  if (rc == 0) rc = e.file->Read(header.data(), header.size());
  if (rc == 0 && !TKfxFileHeader::Parse(header, &e.modem.fileHeader)) rc = ecFaxBadFormat;
  if (rc == ecReadBeyondEof) rc = ecFaxBadFormat;  // shorter than a header: not a fax file
  if (rc != 0) e.file.reset();
  return rc;
}

void CloseFaxFile(TFaxEngine& e) { e.file.reset(); }

// Leaves the position at the header of page n, counted from 1. Page offsets come from the chain of
// lengths, so reaching page 3 reads the headers of pages 1 and 2, whose stored lengths must
// already be right.
int SeekToPage(TFaxEngine& e, int n) {
  if (!e.file) return ecReadBeyondEof;
  if (n < 1 || n > e.modem.fileHeader.pageCount) return ecReadBeyondEof;
  int rc = e.file->Seek(e.modem.fileHeader.firstPageOffset);
  for (int page = 1; rc == 0 && page < n; ++page) {
    QByteArray bytes(kKfxPageHeaderSize, '\0');
    TKfxPageHeader header;
    rc = e.file->Read(bytes.data(), bytes.size());
    if (rc == 0 && !TKfxPageHeader::Parse(bytes, &header)) rc = ecFaxBadFormat;
    if (rc == 0) rc = e.file->Seek(e.file->Position() + header.pageDataLength);
  }
  return rc;
}

int ReadPageHeader(TFaxEngine& e) {
  if (!e.file) return ecDeviceReadError;
  QByteArray bytes(kKfxPageHeaderSize, '\0');
  const int rc = e.file->Read(bytes.data(), bytes.size());
  if (rc != 0) return rc;
  if (!TKfxPageHeader::Parse(bytes, &e.modem.pageHeader)) return ecFaxBadFormat;
  e.modem.lengthWordPage = e.modem.pageHeader.pageFlags & pfLengthPrefixed;
  return 0;
}

int ReadPageBlock(TFaxEngine& e) {
  TFaxModemState& m = e.modem;
  if (!e.file) return ecDeviceReadError;
  // Here each block is one record behind a two-byte length, low byte first: bytes 10 and 1 mean
  // 266.
  if (m.lengthWordPage) {
    uint8_t word[2];
    int rc = e.file->Read(word, 2);
    if (rc != 0) return rc;
    const int n = std::min(word[0] | (word[1] << 8), kDataBufferSize);
    rc = e.file->Read(m.dataBuffer.data(), n);
    if (rc != 0) return rc;
    m.bytesRead = n;
    // Short records are filled with zeros up to minLineBytes. With 10 bytes read and a minimum of
    // 24, bytesRead becomes 24 while bytesThisPage grows by 12, since the fill is not in the file.
    if (n < m.minLineBytes) {
      const int fill = std::min(m.minLineBytes, kDataBufferSize);
      std::fill(m.dataBuffer.begin() + n, m.dataBuffer.begin() + fill, 0);
      m.bytesRead = fill;
    }
    e.call.bytesThisPage += n + 2;
    return 0;
  }
  const int64_t left = e.call.pageLength - e.call.bytesThisPage;
  // A page of 10000 bytes comes as 4096, 4096 and 1808; after that the call succeeds with
  // bytesRead 0.
  const int n = static_cast<int>(std::clamp<int64_t>(left, 0, kDataBufferSize));
  const int rc = e.file->Read(m.dataBuffer.data(), n);
  if (rc != 0) return rc;
  m.bytesRead = n;
  e.call.bytesThisPage += n;
  return 0;
}

namespace {

// The engine's own name, by the owner's rule (the counter where the rule has no numbers). Taken
// exclusively: a file the window names late, or another program's, is never written over.
int CreateOwnNamedFile(TFaxEngine& e) {
  const int mode = e.call.fileNaming == 2 ? 2 : 1;
  for (int attempt = 0; attempt < 9999; ++attempt) {
    const QString name = ReceivedFileName(mode, e.call.destinationDir, e.call.fileExtension, QDate::currentDate());
    if (name.isEmpty()) break;
    bool existed = false;
    const int rc = e.file->CreateNew(name, existed);
    // The name was free when ReceivedFileName looked but was taken before the open, so the search
    // runs again.
    if (existed) continue;
    if (rc == 0) e.call.faxFile = name;
    return rc;
  }
  return ecFaxNamesExhausted;
}

}  // namespace

int CreateReceivedFile(TFaxEngine& e) {
  TFaxModemState& m = e.modem;
  e.call.currentPage = 1;
  m.fileHeader = TKfxFileHeader{};
  m.fileHeader.createdAt = KfxTimeStamp(QDateTime::currentDateTime());
  m.fileHeader.senderId = e.call.remoteId.leftJustified(kStationIdLength, ' ', true);
  m.fileHeader.pageCount = 0;
  m.fileHeader.firstPageOffset = kKfxFileHeaderSize;
  // Cleared first so that an empty name after AskFaxName means the owner gave none, not a name
  // left from the previous fax.
  e.call.faxFile.clear();
  e.file = std::make_unique<TFaxFile>();
  int rc = 0;
  // No answer in time lets the engine choose a name; an empty answer fails the file instead. A
  // name from the owner is opened with Create, which empties an existing file.
  if (!e.AskFaxName()) rc = CreateOwnNamedFile(e);
  else if (e.call.faxFile.isEmpty()) rc = ecFaxNamesExhausted;
  else rc = e.file->Create(e.call.faxFile);
  m.fileName = e.call.faxFile;
  if (rc == 0) rc = e.file->Write(m.fileHeader.Serialize().constData(), kKfxFileHeaderSize);
  if (rc != 0) {
    e.file.reset();
    e.call.errorCode = rc;
  }
  return rc;
}

int StartReceivedPage(TFaxEngine& e) {
  if (!e.file) return ecDeviceWriteError;
  TKfxPageHeader header;
  header.pageFlags = static_cast<uint16_t>((e.modem.fineResolution ? pfHighResolution : 0) | (e.modem.widePage ? pfWide : 0));
  // Kept so that EndReceivedPage has only the length to add before writing the header again.
  e.modem.pageHeader = header;
  return e.file->Write(header.Serialize().constData(), kKfxPageHeaderSize);
}

int FlushReceiveBuffer(TFaxEngine& e) {
  TFaxModemState& m = e.modem;
  int rc = 0;
  if (m.receiveBufferFill > 0) rc = e.file ? e.file->Write(m.dataBuffer.data(), m.receiveBufferFill) : ecDeviceWriteError;
  // Emptied even when the write failed, or the next StoreDataByte would index past the full
  // buffer.
  m.receiveBufferFill = 0;
  if (rc != 0) e.RaiseFaxError(rc);
  return rc;
}

uint8_t StoredBitOrder(const TFaxEngine& e, uint8_t b) {
  if (e.call.faxClass != fcClass2) return b;
  uint8_t r = 0;
  // Mirrors the byte, bit 0 going to bit 7: 0x13 becomes 0xC8.
  for (int bit = 0; bit < 8; ++bit) r |= ((b >> bit) & 1) << (7 - bit);
  return r;
}

int StoreDataByte(TFaxEngine& e, uint8_t b) {
  TFaxModemState& m = e.modem;
  // Keeps the count within the 32 bits that EndReceivedPage casts it to.
  if (e.call.bytesThisPage >= kMaxReceivedPage) return ecFaxPageTooLong;
  b = StoredBitOrder(e, b);
  m.dataBuffer[m.receiveBufferFill++] = b;
  ++e.call.bytesThisPage;
  if (m.receiveBufferFill < kDataBufferSize) return 0;
  return FlushReceiveBuffer(e);
}

// Rewrites the file header and then this page's header in place, and returns to the end of the
// data for the next page. It does not flush: bytes still buffered are already counted in
// bytesThisPage and must be written before the next page's header.
int EndReceivedPage(TFaxEngine& e) {
  TFaxModemState& m = e.modem;
  if (!e.file) return ecDeviceWriteError;
  // Raised before SeekToPage, which refuses a page number above pageCount.
  ++m.fileHeader.pageCount;
  m.fileHeader.senderId = e.call.remoteId.left(kStationIdLength);
  m.fileHeader.createdAt = KfxTimeStamp(QDateTime::currentDateTime());
  const int64_t position = e.file->Position();
  int rc = e.file->Seek(0);
  if (rc == 0) rc = e.file->Write(m.fileHeader.Serialize().constData(), kKfxFileHeaderSize);
  if (rc == 0) {
    m.pageHeader.pageDataLength = static_cast<uint32_t>(e.call.bytesThisPage);
    rc = SeekToPage(e, e.call.currentPage);
  }
  if (rc == 0) rc = e.file->Write(m.pageHeader.Serialize().constData(), kKfxPageHeaderSize);
  e.file->Seek(position);
  return rc;
}

}  // namespace kw::fax
