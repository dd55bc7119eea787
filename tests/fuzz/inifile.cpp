// An INI file (the engine's alias file, the installer's setup files) of arbitrary bytes: read,
// changed and written back; a value written reads back as written.
#include <QFile>
#include <QTemporaryDir>

#include "platform/inifiles/IniFiles.h"

namespace {

QTemporaryDir* gDir = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gDir = new QTemporaryDir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = gDir->filePath(QStringLiteral("fuzz.ini"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
  file.write(reinterpret_cast<const char*>(data), qint64(size));
  file.close();
  kw::inifiles::TIniFile ini(path);
  for (const QString& section : ini.ReadSections())
    for (const QString& key : ini.ReadSection(section)) ini.ReadString(section, key);
  ini.WriteString(QStringLiteral("Aliases"), QStringLiteral("Zazizo"), QStringLiteral("/data"));
  if (ini.ReadString(QStringLiteral("Aliases"), QStringLiteral("Zazizo")) != QLatin1String("/data")) abort();
  ini.DeleteKey(QStringLiteral("Aliases"), QStringLiteral("Zazizo"));
  return 0;
}
