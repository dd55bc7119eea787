/*
 * Writes and reads a version stamp as an ELF note: three 32-bit sizes and type, then the name and
 * the descriptor, each padded to 4 bytes. EncodeVersionNote and DecodeDescriptor use the same
 * field order, so a change to one needs the same change in the other. ReadVersionNote finds the
 * section by its name in the file's section header table and passes its bytes to
 * DecodeVersionNote, which walks the notes up to the first that matches. A check that fails on the
 * way gives nullopt.
 */
#include "installer/VersionNote.h"

#include <QFile>
#include <QtEndian>

namespace kw::installer {
namespace {

constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr uint32_t kNoteType = 1;
constexpr char kNoteName[] = "KwVersion";  // with its NUL: 10 bytes
// Eight 32-bit fields: the signature, two for each of the two versions, then FileOS, FileType and
// FileSubType.
constexpr int kFixedSize = 32;
constexpr qint64 kMaxSectionSize = 64 * 1024;
constexpr qint64 kMaxNamesSize = 1024 * 1024;
constexpr uint32_t kMaxSections = 4096;
constexpr uint32_t kNoBits = 8;  // a section that occupies no bytes of the file

void PutU32(QByteArray& out, uint32_t v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

void PadTo4(QByteArray& out) {
  while (out.size() % 4) out.append('\0');
}

uint32_t JoinWords(uint16_t high, uint16_t low) { return uint32_t(high) << 16 | low; }

// A (cursor, end) reader over bytes that refuses to read past the end.
class Cursor {
 public:
  // Keeps a reference only, so the array must outlive the cursor.
  explicit Cursor(const QByteArray& data) : data_(data) {}
  bool Has(qint64 n) const { return n >= 0 && pos_ + n <= data_.size(); }
  uint32_t U32() { return Take<uint32_t>(); }
  // Does not test the bounds itself: the caller makes sure of the bytes first, by Has or by a
  // check of the array's size.
  template <typename T>
  T Take() {
    const T v = qFromLittleEndian<T>(data_.constData() + pos_);
    pos_ += sizeof(T);
    return v;
  }
  void Skip(qint64 n) { pos_ += n; }
  qint64 Pos() const { return pos_; }
  const char* Here() const { return data_.constData() + pos_; }

 private:
  const QByteArray& data_;
  qint64 pos_ = 0;
};

std::optional<TVersionStamp> DecodeDescriptor(const QByteArray& desc) {
  if (desc.size() < kFixedSize) return std::nullopt;
  Cursor c(desc);
  if (c.U32() != kFixedInfoSignature) return std::nullopt;
  TVersionStamp stamp;
  for (auto* version : {&stamp.FileVersion, &stamp.ProductVersion}) {
    const uint32_t ms = c.U32();
    const uint32_t ls = c.U32();
    *version = {uint16_t(ms >> 16), uint16_t(ms & 0xFFFF), uint16_t(ls >> 16), uint16_t(ls & 0xFFFF)};
  }
  stamp.FileOS = c.U32();
  stamp.FileType = c.U32();
  stamp.FileSubType = c.U32();
  // Two texts "a" and "b", each with its NUL, split into "a", "b" and an empty piece, so the count
  // is 2. No texts at all give one empty piece and a count of 0, which is valid.
  const QList<QByteArray> texts = desc.mid(kFixedSize).split('\0');
  // split() gives one empty piece after the last NUL; an odd count of texts is malformed.
  const qsizetype count = texts.size() - 1;
  if (count % 2 != 0 || !texts.last().isEmpty()) return std::nullopt;
  for (qsizetype i = 0; i + 1 < count; i += 2)
    stamp.Strings.append({QString::fromUtf8(texts[i]), QString::fromUtf8(texts[i + 1])});
  return stamp;
}

// Reads `size` bytes at `offset`, or nothing when they do not lie inside the file.
std::optional<QByteArray> ReadAt(QFile& file, quint64 offset, quint64 size) {
  const quint64 fileSize = quint64(file.size());
  // Subtracting instead of adding offset and size keeps a huge offset from wrapping round to a
  // small sum that would pass.
  if (offset > fileSize || size > fileSize - offset) return std::nullopt;
  if (!file.seek(qint64(offset))) return std::nullopt;
  QByteArray data = file.read(qint64(size));
  if (quint64(data.size()) != size) return std::nullopt;
  return data;
}

struct SectionHeader {
  uint32_t name = 0;
  quint64 offset = 0;
  quint64 size = 0;
  uint32_t type = 0;
};

// `raw` must hold at least the 40 bytes read here for 64-bit, or 24 for 32-bit; ReadVersionNote's
// test of the entry size sees to that.
SectionHeader ParseSectionHeader(const QByteArray& raw, bool is64) {
  Cursor c(raw);
  SectionHeader h;
  h.name = c.U32();
  h.type = c.U32();
  if (is64) {
    c.Skip(8 + 8);  // flags, address
    h.offset = c.Take<quint64>();
    h.size = c.Take<quint64>();
  } else {
    c.Skip(4 + 4);
    h.offset = c.U32();
    h.size = c.U32();
  }
  return h;
}

}  // namespace

QByteArray EncodeVersionNote(const TVersionStamp& stamp) {
  QByteArray desc;
  PutU32(desc, kFixedInfoSignature);
  for (const auto& v : {stamp.FileVersion, stamp.ProductVersion}) {
    PutU32(desc, JoinWords(v[0], v[1]));
    PutU32(desc, JoinWords(v[2], v[3]));
  }
  PutU32(desc, stamp.FileOS);
  PutU32(desc, stamp.FileType);
  PutU32(desc, stamp.FileSubType);
  // Keys and values must contain no NUL, since it would read back as a separator and shift the
  // pairs after it.
  for (const auto& [key, value] : stamp.Strings) {
    desc.append(key.toUtf8()).append('\0');
    desc.append(value.toUtf8()).append('\0');
  }
  QByteArray note;
  PutU32(note, sizeof kNoteName);
  PutU32(note, uint32_t(desc.size()));
  PutU32(note, kNoteType);
  note.append(kNoteName, sizeof kNoteName);
  // The header and name take 12 + 10 = 22 bytes, so two zeros put the descriptor at offset 24. The
  // sizes written above leave the padding out.
  PadTo4(note);
  note.append(desc);
  PadTo4(note);
  return note;
}

std::optional<TVersionStamp> DecodeVersionNote(const QByteArray& section) {
  Cursor c(section);
  while (c.Has(12)) {
    const uint32_t nameSize = c.U32();
    const uint32_t descSize = c.U32();
    const uint32_t type = c.U32();
    // Widened before rounding up: 10 gives 12, and 0xFFFFFFFF gives 0x100000000 where 32 bits
    // would wrap to 0.
    const qint64 namePadded = (qint64(nameSize) + 3) & ~qint64(3);
    const qint64 descPadded = (qint64(descSize) + 3) & ~qint64(3);
    if (!c.Has(namePadded)) return std::nullopt;
    const QByteArray name(c.Here(), nameSize);
    c.Skip(namePadded);
    // Only the unpadded size is required here, so a last note without its closing padding still
    // decodes; the padding is needed only to step to a next note.
    if (!c.Has(descSize)) return std::nullopt;
    const QByteArray desc(c.Here(), descSize);
    if (type == kNoteType && name == QByteArray(kNoteName, sizeof kNoteName)) return DecodeDescriptor(desc);
    if (!c.Has(descPadded)) return std::nullopt;
    c.Skip(descPadded);
  }
  return std::nullopt;
}

std::optional<TVersionStamp> ReadVersionNote(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const auto ident = ReadAt(file, 0, 64);
  if (!ident || !ident->startsWith("\x7F" "ELF")) return std::nullopt;
  const char elfClass = ident->at(4);
  if ((elfClass != 1 && elfClass != 2) || ident->at(5) != 1) return std::nullopt;  // little-endian only
  const bool is64 = elfClass == 2;
  Cursor c(*ident);
  // The table's offset lies at 0x28 or 0x20. Past it and the 10 skipped bytes the cursor stands at
  // 0x3A or 0x2E, where the entry size begins.
  c.Skip(is64 ? 0x28 : 0x20);
  const quint64 shOffset = is64 ? c.Take<quint64>() : c.U32();
  c.Skip(4 + 2 + 2 + 2);  // flags, header size, program header entry size and count
  const uint16_t shEntrySize = c.Take<uint16_t>();
  const uint16_t shCount = c.Take<uint16_t>();
  const uint16_t shNames = c.Take<uint16_t>();
  const uint16_t minEntry = is64 ? 64 : 40;
  // Entries larger than the minimum are accepted, as the table is stepped through by the size the
  // file states.
  if (shCount == 0 || shCount > kMaxSections || shEntrySize < minEntry || shNames >= shCount) return std::nullopt;
  const auto table = ReadAt(file, shOffset, quint64(shCount) * shEntrySize);
  if (!table) return std::nullopt;
  auto header = [&](int i) { return ParseSectionHeader(table->mid(qsizetype(i) * shEntrySize, shEntrySize), is64); };
  const SectionHeader namesHeader = header(shNames);
  if (namesHeader.size > kMaxNamesSize) return std::nullopt;
  const auto names = ReadAt(file, namesHeader.offset, namesHeader.size);
  if (!names) return std::nullopt;
  for (int i = 0; i < shCount; ++i) {
    const SectionHeader h = header(i);
    if (h.name >= quint64(names->size())) continue;
    const char* name = names->constData() + h.name;
    // QByteArray's own closing NUL would otherwise let a name cut off by the end of the table pass
    // as whole.
    if (qstrnlen(name, names->size() - h.name) == size_t(names->size() - h.name)) continue;  // unterminated
    if (qstrcmp(name, kVersionSectionName) != 0) continue;
    if (h.type == kNoBits) return std::nullopt;
    if (h.size > kMaxSectionSize) return std::nullopt;
    // The first section of this name decides: if it cannot be read or decoded, no later one is
    // tried.
    const auto section = ReadAt(file, h.offset, h.size);
    if (!section) return std::nullopt;
    return DecodeVersionNote(*section);
  }
  return std::nullopt;
}

}  // namespace kw::installer
