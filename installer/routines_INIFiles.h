#pragma once

#include <QString>

namespace kw::installer {

// The value of `ident` in `section` of the INI file `fileName`; empty when missing.
QString ReadIniString(const QString& fileName, const QString& section, const QString& ident);

}  // namespace kw::installer
