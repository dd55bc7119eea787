#pragma once
// The zip CRC-32 and the traditional PKWARE encryption, shared by the reader and the writer.

#include <QByteArrayView>
#include <array>
#include <cstddef>
#include <cstdint>

namespace kw::zip {

// The 256-entry table of the zip CRC-32 (reflected polynomial 0xEDB88320).
const std::array<uint32_t, 256>& CrcTable();

// Running CRC: start with 0xFFFFFFFF, complement the end result.
uint32_t UpdateCrc(uint32_t crc, const uint8_t* data, size_t length);
// The finished CRC-32 of a whole buffer.
uint32_t Crc32Of(QByteArrayView data);

// The three keys of the traditional encryption.
struct TZipKeys {
  uint32_t Key[3] = {0x12345678, 0x23456789, 0x34567890};

  // Initial keys, then every password byte through UpdateKeys.
  void InitKeys(QByteArrayView password);
  void UpdateKeys(uint8_t plain);
  // The key stream byte, from the low 16 bits of the third key.
  uint8_t DecryptByte() const {
    const uint32_t temp = (Key[2] | 2) & 0xFFFF;
    return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
  }
  uint8_t Decrypt(uint8_t cipher) {
    const uint8_t plain = cipher ^ DecryptByte();
    UpdateKeys(plain);
    return plain;
  }
  uint8_t Encrypt(uint8_t plain) {
    const uint8_t cipher = plain ^ DecryptByte();
    UpdateKeys(plain);
    return cipher;
  }
  void DecryptBuffer(uint8_t* data, size_t length);
  void EncryptBuffer(uint8_t* data, size_t length);
};

// Password text as the keys take it (UTF-8 bytes, as Info-ZIP and 7-Zip do on Linux).
QByteArray PasswordBytes(const QString& password);

}  // namespace kw::zip
