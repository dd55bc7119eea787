// The uninstaller: removes the installation of the product named on its command line (the words
// joined by blanks) from what the installation recorded.

#include "installer/Uninstall.h"
#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString product = app.arguments().mid(1).join(u' ').trimmed();
  if (product.isEmpty()) {
    std::fprintf(stderr, "Usage: kwuninstall PRODUCT NAME\n");
    return 2;
  }
  try {
    const kw::installer::TUninstallResult result = kw::installer::UninstallProduct(product);
    for (const QString& kept : result.Kept) std::printf("kept: %s\n", qPrintable(kept));
    for (const QString& failed : result.Failed) std::fprintf(stderr, "could not remove: %s\n", qPrintable(failed));
    std::printf("%s has been removed.\n", qPrintable(product));
    if (!result.UserData.isEmpty()) {
      std::printf("Kept, as they hold your data:\n");
      for (const QString& kept : result.UserData) std::printf("  %s\n", qPrintable(kept));
    }
    return result.Failed.isEmpty() ? 0 : 1;
  } catch (const kw::Exception& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
    return 1;
  }
}
