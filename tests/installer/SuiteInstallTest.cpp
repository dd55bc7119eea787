// The suite's installation end to end: `kwinstall -b` builds the self-extracting setup from the
// build's program folder, the wizard (scripted) installs it into a private prefix from inside the
// setup program, Kwoffice's db layer opens the Data folder through the alias, and the installed
// uninstaller removes it again.

#include "installer/cmp_TInstallShellLink.h"
#include "installer/ui/InstallPages.h"
#include "installer/ui/InstallerTexts.h"
#include "installer/ui/SuiteScript.h"
#include "installer/ui/WidgetComponentAccess.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QProcessEnvironment>

namespace kw::installer::test {
namespace {

class SuiteInstallTest : public InstallFixture {
 protected:
  // The library folder: the installer, the loader and the uninstaller, with BUILD.INF.
  QString MakeLibrary() {
    const QString library = Path("library");
    QDir().mkpath(library);
    for (const char* program : {"kwinstall", "kwsetup", "kwuninstall"})
      EXPECT_TRUE(QFile::copy(QFileInfo(KW_SETUP).path() + "/" + program, library + "/" + program)) << program;
    kw::test::WriteFile(library + "/BUILD.INF", (Path("build") + "\n").toUtf8());
    return library;
  }
  static void Next(QDialog& wizard, const char* button = "ProceedBtn") {
    auto* container = dynamic_cast<TBaseFormContainer*>(&wizard);
    ASSERT_NE(container, nullptr);
    container->Pages[size_t(container->TabIndex())]->findChild<QPushButton*>(button)->click();
  }
};

TEST_F(SuiteInstallTest, BuildInstallOpenAndUninstall) {
  const QString library = MakeLibrary();
  // Compressing the sanitizer builds of two programs takes a while on a loaded machine.
  const auto built = kw::test::RunProgram(library + "/kwinstall", {"-b"}, {}, 540000);
  ASSERT_EQ(built.exitCode, 0) << built.err.toStdString();
  ASSERT_TRUE(QFileInfo(Path("build/setup")).isExecutable());

  // The run as the setup program starts it: -s the distribution's folder, -e the setup program.
  TTranslator translator;
  UseWidgetAccess(translator);
  LoadInstallerTexts(translator);
  QObject* owner = NewScript();
  TSuiteScript suite = MakeSuiteScript(owner, KW_APPDIR, library);
  suite.Install1->ParseCommandLine({"-s" + Path("build"), "-esetup"});
  suite.Install1->SetExtractOffset();
  ui::TScriptedDialogs dialogs;
  dialogs.OnModal([](QDialog& wizard) {
    for (int i = 0; i < 4; ++i) Next(wizard);
    return wizard.result();
  });
  dialogs.OnModal([](QDialog& wizard) {
    Next(wizard, "FinishBtn");
    return wizard.result();
  });
  suite.Install1->Process();
  SharedCompressor().Offset = 0;
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join(", ").toStdString();

  const QString folder = Prefix() + "/Ve Ruvevu";
  EXPECT_TRUE(QFileInfo(folder + "/kwoffice").isExecutable());
  EXPECT_EQ(kw::test::ReadFile(folder + "/Dict/english.dct"), kw::test::ReadFile(QString(KW_APPDIR) + "Dict/english.dct"));
  const QString shipped = QString(KW_APPDIR);
  QStringList files = QDir(shipped + "Help").entryList(QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  for (QString& page : files) page.prepend("Help/");
  files << "proxies.txt" << "mixfiles.txt";
  for (const QString& file : files) {
    EXPECT_TRUE(QFileInfo(folder + "/" + file).isFile()) << file.toStdString();
    EXPECT_EQ(kw::test::ReadFile(folder + "/" + file), kw::test::ReadFile(shipped + file)) << file.toStdString();
  }
  EXPECT_EQ(kw::db::TEngineConfig().AliasPath("Zazizo"), folder + "/Data");
  EXPECT_NO_THROW(kw::db::TDatabase::Open(kw::db::DatabaseFileOf("Zazizo")));
  for (const QString& link : {Path("home/Desktop/Ve Ruvevu.desktop"),
                              Path("home/.local/share/applications/Ve Ruvevu/Ve Ruvevu.desktop"),
                              Path("home/.local/share/applications/Ve Ruvevu.desktop")}) {
    const auto valid = kw::test::RunProgram("desktop-file-validate", {link});
    EXPECT_EQ(valid.exitCode, 0) << link.toStdString() << valid.out.toStdString();
    EXPECT_TRUE(kw::test::ReadFile(link).contains(("Exec=\"" + folder + "/kwoffice\"").toUtf8()));
  }

  script_.reset();
  const auto removed = kw::test::RunProgram(folder + "/uninstall/kwuninstall", {"Ve", "Ruvevu"});
  EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
  EXPECT_FALSE(QDir(folder).exists());
  EXPECT_FALSE(QFile::exists(Path("home/Desktop/Ve Ruvevu.desktop")));
  EXPECT_TRUE(kw::db::TEngineConfig().AliasPath("Zazizo").isEmpty());
}

}  // namespace
}  // namespace kw::installer::test
