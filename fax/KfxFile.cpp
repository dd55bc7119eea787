/*
 * Converts the two KFX headers between structs and their fixed-size byte form, and recognises such
 * files by their first six bytes. Serialize and Parse use the same byte positions, so a change to
 * one must be made in the other. Parse fills the caller's struct only once its checks have passed.
 */
#include "fax/KfxFile.h"

#include <QDateTime>
#include <QFile>
#include <QtEndian>
#include <algorithm>

#include "platform/files/DosDateTime.h"

namespace kw::fax {
namespace {

template <typename T>
void Put(QByteArray& bytes, int offset, T value) {
  // Writes sizeof(T) bytes with no bounds check, so the caller must have sized the array first; T
  // sets the field's width.
  qToLittleEndian(value, bytes.data() + offset);
}

template <typename T>
T Get(const QByteArray& bytes, int offset) {
  return qFromLittleEndian<T>(bytes.constData() + offset);
}

bool HasSignature(const QByteArray& bytes) {
  return bytes.size() >= int(kKfxSignature.size()) &&
         std::equal(kKfxSignature.begin(), kKfxSignature.end(), reinterpret_cast<const uint8_t*>(bytes.constData()));
}

}  // namespace

QByteArray TKfxFileHeader::Serialize() const {
  QByteArray bytes(kKfxFileHeaderSize, '\0');
  std::copy(kKfxSignature.begin(), kKfxSignature.end(), bytes.begin());
  Put<uint32_t>(bytes, 6, createdAt);
  const QByteArray id = senderId.left(kStationIdLength);
  bytes[10] = static_cast<char>(id.size());
  // A length byte, then a field of 20 padded with spaces: "555" gives 3 in byte 10, the digits in
  // 11..13 and spaces in 14..30.
  for (int i = 0; i < kStationIdLength; ++i) bytes[11 + i] = i < id.size() ? id[i] : ' ';
  Put<uint16_t>(bytes, 32, pageCount);
  Put<uint32_t>(bytes, 34, firstPageOffset);
  return bytes;
}

bool TKfxFileHeader::Parse(const QByteArray& bytes, TKfxFileHeader* header) {
  if (bytes.size() < kKfxFileHeaderSize || !HasSignature(bytes)) return false;
  header->createdAt = Get<uint32_t>(bytes, 6);
  // Where char is signed, the cast keeps a length byte above 127 from turning negative; the cap
  // keeps the ID inside its field.
  const int idLength = std::min<int>(static_cast<uint8_t>(bytes[10]), kStationIdLength);
  header->senderId = bytes.mid(11, idLength);
  header->pageCount = Get<uint16_t>(bytes, 32);
  header->firstPageOffset = Get<uint32_t>(bytes, 34);
  return true;
}

QByteArray TKfxPageHeader::Serialize() const {
  QByteArray bytes(kKfxPageHeaderSize, '\0');
  Put<uint32_t>(bytes, 0, pageDataLength);
  Put<uint16_t>(bytes, 4, pageFlags);
  return bytes;
}

bool TKfxPageHeader::Parse(const QByteArray& bytes, TKfxPageHeader* header) {
  if (bytes.size() < kKfxPageHeaderSize) return false;
  header->pageDataLength = Get<uint32_t>(bytes, 0);
  header->pageFlags = Get<uint16_t>(bytes, 4);
  return true;
}

uint32_t KfxTimeStamp(const QDateTime& local) {
  const int year = local.date().year();
  // An invalid date has year 0 and so gives 0 too.
  if (year < 1980 || year > 2099) return 0;
  return kw::files::DateTimeToDos(local);
}

bool IsKfxFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return HasSignature(file.read(kKfxSignature.size()));
}

}  // namespace kw::fax
