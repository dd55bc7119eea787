#include "zip/kzCrypt.h"

#include <QString>

namespace kw::zip {

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

uint32_t UpdateCrc(uint32_t crc, const uint8_t* data, size_t length) {
  const auto& table = CrcTable();
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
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
