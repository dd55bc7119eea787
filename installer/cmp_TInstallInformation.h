#pragma once
// The product an installation puts on the computer.

#include <QString>

namespace kw::installer {

struct TInstallInformation {
  QString CompanyName = QStringLiteral("My Company");
  QString ProductName = QStringLiteral("My product");
  QString Version = QStringLiteral("1.0");
};

}  // namespace kw::installer
