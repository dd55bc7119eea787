// The version record reader on arbitrary files: the installer reads it from every file it may
// replace, whatever that file holds.
#include "installer/VersionNote.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes = kw::fuzz::Bytes(data, size);
  kw::installer::ReadVersionNote(kw::fuzz::WriteInput(QStringLiteral("program"), {bytes}));
  kw::installer::DecodeVersionNote(bytes.toByteArray());
  return 0;
}
