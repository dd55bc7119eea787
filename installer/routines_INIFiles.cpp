/*
 * Reads one INI value through a TIniFile made for that call, with an empty default.
 */
#include "installer/routines_INIFiles.h"

#include "platform/inifiles/IniFiles.h"

namespace kw::installer {

QString ReadIniString(const QString& fileName, const QString& section, const QString& ident) {
  return inifiles::TIniFile(fileName).ReadString(section, ident, {});
}

}  // namespace kw::installer
