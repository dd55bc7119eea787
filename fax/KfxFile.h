#pragma once
// The KFX fax image file: a 64-byte file header, then pages of a 16-byte page header and the
// page data (Modified Huffman rows, usually as length-prefixed records). Integers little-endian.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

namespace kw::fax {

constexpr std::array<uint8_t, 6> kKfxSignature{'K', 'F', 'X', '1', '0', 26};
constexpr int kKfxFileHeaderSize = 64;
constexpr int kKfxPageHeaderSize = 16;
constexpr int kKfxMaxRecord = 4096;
constexpr int kStationIdLength = 20;

// PageFlags bits.
enum : uint16_t {
  pfHighResolution = 1,
  pfWide = 2,
  pfLengthPrefixed = 4,
};

struct TKfxFileHeader {
  uint32_t createdAt = 0;  // MS-DOS date (high word) and time (low word); 0 outside 1980..2099
  QByteArray senderId;     // at most 20 bytes
  uint16_t pageCount = 0;
  uint32_t firstPageOffset = kKfxFileHeaderSize;

  QByteArray Serialize() const;
  // False when the bytes are not a KFX file header (short or another signature).
  static bool Parse(const QByteArray& bytes, TKfxFileHeader* header);
};

struct TKfxPageHeader {
  uint32_t pageDataLength = 0;
  uint16_t pageFlags = 0;

  QByteArray Serialize() const;
  static bool Parse(const QByteArray& bytes, TKfxPageHeader* header);
};

// CreatedAt for a local date and time: the packed MS-DOS value, 0 when the year is outside 1980..2099.
uint32_t KfxTimeStamp(const QDateTime& local);

// True when the file can be opened for reading and starts with the KFX signature.
bool IsKfxFile(const QString& fileName);

}  // namespace kw::fax
