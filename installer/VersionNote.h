#pragma once
// The version record our build stamps into the programs and libraries it ships: an ELF note in
// the section ".note.kwversion" (note name "KwVersion", type 1). Its descriptor holds the fixed
// part of a version resource followed by the string values:
//
//   0  uint32  signature 0xFEEF04BD
//   4  uint32  file version, parts 1 (high word) and 2
//   8  uint32  file version, parts 3 and 4
//  12  uint32  product version, parts 1 and 2
//  16  uint32  product version, parts 3 and 4
//  20  uint32  operating system value      24 uint32 file type      28 uint32 file subtype
//  32  pairs of NUL-terminated UTF-8 texts: key ("040904E4\CompanyName"), value
//
// All integers little-endian. Stamp a file with
//   objcopy --add-section .note.kwversion=<EncodeVersionNote output> <file>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kw::installer {

inline constexpr char kVersionSectionName[] = ".note.kwversion";

struct TVersionStamp {
  std::array<uint16_t, 4> FileVersion{};
  std::array<uint16_t, 4> ProductVersion{};
  uint32_t FileOS = 4;    // 32-bit program
  uint32_t FileType = 1;  // application
  uint32_t FileSubType = 0;
  QList<QPair<QString, QString>> Strings;  // key "LLLLCCCC\Name" -> value
};

// The section's contents (one note) for `stamp`.
QByteArray EncodeVersionNote(const TVersionStamp& stamp);

// The version record of the ELF file `path`, or nullopt when the file cannot be read, is not ELF,
// carries no such section or the section is malformed. Every offset and size taken from the file
// is checked against the file's size and a cap before it is used.
std::optional<TVersionStamp> ReadVersionNote(const QString& path);

// Parses a section's contents; nullopt when malformed.
std::optional<TVersionStamp> DecodeVersionNote(const QByteArray& section);

}  // namespace kw::installer
