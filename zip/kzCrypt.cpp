/*
 * Computes the zip CRC-32 and runs the password cipher, whose keys are stirred by the same CRC
 * table. The tables are built on first use and shared by all later calls. A cipher run starts with
 * InitKeys and then takes the bytes in stream order, since each plain byte changes the keys for
 * the next one; the keys left by one buffer are the start of the next.
 */
#include "zip/kzCrypt.h"

#include <QString>

namespace kw::zip {

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Polynomial division, low bit first. For n = 128 seven shifts leave 1 and the eighth step
      // gives 0xEDB88320, which is t[128].
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

namespace {

// Eight tables for eight bytes a step; the result equals the byte-wise table method.
const std::array<std::array<uint32_t, 256>, 8>& SliceTables() {
  static const auto tables = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    t[0] = CrcTable();
    // t[k][n] is byte n followed by k zero bytes, so table k needs table k - 1 finished.
    for (int k = 1; k < 8; ++k)
      for (int n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
  }();
  return tables;
}

}  // namespace

uint32_t UpdateCrc(uint32_t crc, const uint8_t* data, size_t length) {
  const auto& t = SliceTables();
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const uint32_t low = crc ^ (uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
                                uint32_t(data[i + 3]) << 24);
    // The first byte has seven more behind it in this step, hence t[7]; the last has none, hence
    // t[0].
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][data[i + 4]] ^ t[2][data[i + 5]] ^ t[1][data[i + 6]] ^ t[0][data[i + 7]];
  }
  for (; i < length; ++i) crc = t[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32Of(QByteArrayView data) {
  return ~UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(data.data()), static_cast<size_t>(data.size()));
}

void TZipKeys::InitKeys(QByteArrayView password) {
  Key[0] = 0x12345678;
  Key[1] = 0x23456789;
  Key[2] = 0x34567890;
  for (char c : password) UpdateKeys(static_cast<uint8_t>(c));
}

void TZipKeys::UpdateKeys(uint8_t plain) {
  const auto& table = CrcTable();
  Key[0] = table[(Key[0] ^ plain) & 0xFF] ^ (Key[0] >> 8);
  // Uses the Key[0] just updated, as Key[2] uses the new Key[1]; the order is part of the cipher.
  // The product wraps at 32 bits.
  Key[1] = (Key[1] + (Key[0] & 0xFF)) * 134775813u + 1;
  Key[2] = table[(Key[2] ^ (Key[1] >> 24)) & 0xFF] ^ (Key[2] >> 8);
}

void TZipKeys::DecryptBuffer(uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) data[i] = Decrypt(data[i]);
}

void TZipKeys::EncryptBuffer(uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) data[i] = Encrypt(data[i]);
}

QByteArray PasswordBytes(const QString& password) { return password.toUtf8(); }

}  // namespace kw::zip
