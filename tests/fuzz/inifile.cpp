// An INI file (the engine's alias file, the installer's setup files) of arbitrary bytes: read,
// changed and written back; a value written reads back as written.
#include "platform/inifiles/IniFiles.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kw::inifiles::TIniFile ini(kw::fuzz::WriteInput(QStringLiteral("fuzz.ini"), {kw::fuzz::Bytes(data, size)}));
  for (const QString& section : ini.ReadSections())
    for (const QString& key : ini.ReadSection(section)) ini.ReadString(section, key);
  ini.WriteString(QStringLiteral("Aliases"), QStringLiteral("Zazizo"), QStringLiteral("/data"));
  if (ini.ReadString(QStringLiteral("Aliases"), QStringLiteral("Zazizo")) != QLatin1String("/data")) abort();
  ini.DeleteKey(QStringLiteral("Aliases"), QStringLiteral("Zazizo"));
  return 0;
}
