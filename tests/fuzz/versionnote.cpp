// The version record reader on arbitrary files: the installer reads it from every file it may
// replace, whatever that file holds.
#include <QFile>
#include <QTemporaryDir>

#include "installer/VersionNote.h"

namespace {

QTemporaryDir* gDir = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gDir = new QTemporaryDir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString path = gDir->filePath(QStringLiteral("program"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
  file.write(bytes);
  file.close();
  kw::installer::ReadVersionNote(path);
  kw::installer::DecodeVersionNote(bytes);
  return 0;
}
