#pragma once
// A private home for install tests: HOME, the XDG folders, the registry, the engine configuration
// and the program files prefix all point into one temporary folder while a test runs.

#include "installer/cmp_TInstall.h"
#include "installer/cmp_TInstallFile.h"
#include "installer/cmp_TNetInstallLocation.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kw::installer::test {

// The arguments of a desktop entry's Exec value as a desktop starts it: quoted arguments
// unescaped, "%%" a "%".
QStringList ExecArguments(const QByteArray& entry);

// The product the install scripts of the tests install.
inline const QString kProduct = QStringLiteral("Ve Ruvevu");

class InstallFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QString Path(const QString& relative) const { return dir_.filePath(relative); }
  QString Prefix() const { return Path("opt"); }
  // A source file below src/ with `data` (its folders made).
  QString MakeSource(const QString& relative, const QByteArray& data);
  // A copy of a real program (or of `from`) stamped with `version` ("a.b.c.d").
  QString MakeProgram(const QString& path, const QString& version, const QString& from = QStringLiteral("/usr/bin/true"));
  // A file of the script: created, attached to `container`, source `source`.
  TInstallFile* AddFile(TFileContainer* container, const QString& source, TOverwriteType mode = owAlways);
  // A script of one file, src/readme.txt (made here), installed into <prefix>/Ve Ruvevu; its root
  // on `owner`, which must be script_, its archive taken from build/. With a `location` the root is
  // loaded with it and the distribution `type`.
  TInstall* OneFileScript(QObject* owner, TCustomNetInstallLocation* location = nullptr,
                          TDistributeType type = dtTraditional);
  // A root as a loaded script makes it: with its network `location` and distribution `type`, which
  // only loading may set.
  static TInstall* LoadedRoot(QObject* owner, TCustomNetInstallLocation* location, TDistributeType type);
  // The string values of a registry key (local machine).
  std::map<QString, QString> RegValues(const QString& key) const;

  // A fresh script owner; the previous one and its components are freed.
  QObject* NewScript();
  std::unique_ptr<QObject> script_;
  // In the system's temporary folder whatever TMPDIR the caller set: paths keep their length and
  // every user the tests start reaches it.
  QTemporaryDir dir_{QStringLiteral("/tmp/test_installer-XXXXXX")};
  // Sets (a null value: unsets) a variable for this test; TearDown restores it.
  void SetEnv(const char* name, const QString& value);
  // Starts an X server of its own in `xserver` and sets DISPLAY to it for this test.
  void StartDisplay(QProcess& xserver);

 private:
  std::map<std::string, std::optional<QByteArray>> saved_;
};

}  // namespace kw::installer::test
