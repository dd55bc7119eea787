// The uninstaller: removes the installation of the product named on its command line (the words
// joined by blanks) from what the installation recorded. Started from a terminal, as its menu
// entry does, it asks first and keeps the window open until the user has read the result.

#include "installer/InstallRunLock.h"
#include "installer/Uninstall.h"
#include "platform/core/Exception.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <string>

namespace {

std::string ReadAnswer() {
  std::string line;
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) line += static_cast<char>(c);
  return line;
}

bool UserAgrees(const QString& product) {
  std::printf("Remove %s from this computer? Your own documents and data are kept. [y/N] ", qPrintable(product));
  std::fflush(stdout);
  const QString answer = QString::fromLocal8Bit(ReadAnswer()).trimmed().toLower();
  return answer == u"y" || answer == u"yes";
}

void WaitForEnter() {
  std::printf("Press Enter to close.\n");
  std::fflush(stdout);
  ReadAnswer();
}

// Says what was removed, what stays and why; success only when nothing failed.
int Report(const QString& product, const kw::installer::TUninstallResult& result) {
  for (const QString& kept : result.Kept) std::printf("kept: %s\n", qPrintable(kept));
  for (const QString& failed : result.Failed) std::fprintf(stderr, "could not remove: %s\n", qPrintable(failed));
  if (result.Failed.isEmpty())
    std::printf("%s has been removed.\n", qPrintable(product));
  else
    std::fprintf(stderr, "%s could not be removed completely.\n", qPrintable(product));
  if (!result.UserData.isEmpty()) {
    std::printf("Kept, as they hold your data:\n");
    for (const QString& kept : result.UserData) std::printf("  %s\n", qPrintable(kept));
  }
  return result.Failed.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString product = app.arguments().mid(1).join(u' ').trimmed();
  if (product.isEmpty()) {
    std::fprintf(stderr, "Usage: kwuninstall PRODUCT NAME\n");
    return 2;
  }
  // Scripts run it without a terminal and are not asked.
  const bool interactive = isatty(STDIN_FILENO);
  int exitCode = 0;
  try {
    // Whether it may is known before the question: a user is not asked for what he cannot do.
    kw::installer::CheckMayUninstall(product);
    // Never beside a setup of the product, whose records it would take away under it.
    const auto lock = kw::installer::TInstallRunLock::Acquire(product);
    if (interactive && !UserAgrees(product)) {
      std::printf("Nothing was removed.\n");
      return 0;
    }
    exitCode = Report(product, kw::installer::UninstallProduct(product));
  } catch (const kw::Exception& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
    exitCode = 1;
  }
  if (interactive) WaitForEnter();
  return exitCode;
}
