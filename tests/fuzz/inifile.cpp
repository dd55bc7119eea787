// An INI file (the engine's alias file, the installer's setup files) of arbitrary bytes: read,
// changed and written back; a value written reads back as written, and every other key and
// value reads back as it did before the write and after the key is deleted again.
#include <QStringList>
#include <cstdlib>

#include "platform/inifiles/IniFiles.h"
#include "tests/fuzz/FuzzFile.h"

namespace {

// Every section's "key=value" lines but those of the key the harness writes.
QStringList Everything(const kw::inifiles::TIniFile& ini) {
  QStringList all;
  for (const QString& section : ini.ReadSections()) {
    all.append(QLatin1Char('[') + section + QLatin1Char(']'));
    for (const QString& line : ini.ReadSectionValues(section))
      if (section.compare(QLatin1String("Aliases"), Qt::CaseInsensitive) != 0 ||
          !line.startsWith(QLatin1String("Zazizo="), Qt::CaseInsensitive))
        all.append(line);
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kw::inifiles::TIniFile ini(kw::fuzz::WriteInput(QStringLiteral("fuzz.ini"), {kw::fuzz::Bytes(data, size)}));
  const QStringList before = Everything(ini);
  ini.WriteString(QStringLiteral("Aliases"), QStringLiteral("Zazizo"), QStringLiteral("/data"));
  if (ini.ReadString(QStringLiteral("Aliases"), QStringLiteral("Zazizo")) != QLatin1String("/data")) abort();
  QStringList written = Everything(ini);
  // A new section stands last, after everything that was there.
  if (!before.contains(QLatin1String("[Aliases]"), Qt::CaseInsensitive) && written.endsWith(QLatin1String("[Aliases]")))
    written.removeLast();
  if (written != before) abort();
  ini.DeleteKey(QStringLiteral("Aliases"), QStringLiteral("Zazizo"));
  QStringList deleted = Everything(ini);
  if (!before.contains(QLatin1String("[Aliases]"), Qt::CaseInsensitive) && deleted.endsWith(QLatin1String("[Aliases]")))
    deleted.removeLast();
  if (deleted != before) abort();
  return 0;
}
