// The Utilities and Reference tabs open their windows.
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/core/SuiteGlobals.h"
#include "platform/db/SettingsLines.h"
#include "tests/support/TestSupport.h"

#include "platform/core/SuiteGlobals.h"
#include "platform/db/SettingsLines.h"
#include "tests/shell/SuiteFixture.h"
#include "zip/ui/ZipFrm.h"

namespace {

TEST_F(SuiteTest, KwZipButtonOpensTheArchiver) {
  Start();
  QString title;
  bool isArchiver = false;
  // The handler runs while the window is open, so it copies what the checks need into locals and
  // keeps no pointer to the dialog.
  script_->OnModal([&](QDialog& d) {
    title = d.windowTitle();
    // The cast gives null for any other class, so a different window with the same caption would
    // not pass.
    isArchiver = dynamic_cast<kw::zip::TZipForm*>(&d) != nullptr;
    return int(kw::ui::mrCancel);
  });
  auto* button = MnForm->findChild<QPushButton*>("BtnZip");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "       Kw Zip");
  EXPECT_TRUE(button->isEnabled());
  // The window opens and is answered inside click(), so the results can be read straight after it.
  button->click();
  EXPECT_TRUE(isArchiver);
  EXPECT_EQ(title, "    Kw Zip");
}

// Each utility button opens its window modally with the window's caption.
TEST_F(SuiteTest, UtilityButtonsOpenTheirWindows) {
  Start();
  const std::pair<const char*, const char*> buttons[] = {{"BtnConvert", "    Kw Convert"},
                                                         {"BtnAmort", "    Payment Amortization"},
                                                         {"BtnWipeFile", "  Secure File Delete"},
                                                         {"BtnSysInfo", "  System Information"},
                                                         {"BtnMemInfo", "  Memory Information"},
                                                         {"BtnDrvInfo", "  Drives Information"},
                                                         {"BtnVidInfo", "  Video Information"}};
  for (const auto& [name, caption] : buttons) {
    // Fresh for each button: one that opens nothing leaves it empty and fails, where a shared
    // variable would still hold the previous caption.
    QString title;
    script_->OnModal([&](QDialog& d) {
      title = d.windowTitle();
      return int(kw::ui::mrCancel);
    });
    auto* button = MnForm->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(button->isEnabled()) << name;
    button->click();
    EXPECT_EQ(title, caption) << name;
  }
}

// The Mixmaster button opens the list update only where MIXPATH names the program's complete folder.
TEST_F(SuiteTest, MixButtonOpensTheListUpdateWhenMixmasterIsInstalled) {
  Start();
  ASSERT_NE(SettingsMemo, nullptr);
  QTemporaryDir dir;
  // These four files make the folder complete for the button; a single byte in each is enough.
  for (const char* name : {"mix", "type2.lis", "pubring.mix", "mixrand.bin"}) kw::test::WriteFile(dir.filePath(name), "x");
  SettingsMemo->SetLine(40, dir.filePath("mix"));
  auto* button = MnForm->findChild<QPushButton*>("BtnMix");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "    MixMaster files update");
  // The files and the settings line are already in place, so the refusal that follows comes from
  // the missing variable alone.
  qunsetenv("MIXPATH");
  script_->AnswerMessage(kw::ui::mrOk);
  button->click();
  EXPECT_EQ(script_->Messages(), QStringList{"MixMaster not installed"});
  QString title;
  script_->OnModal([&](QDialog& d) {
    title = d.windowTitle();
    return int(kw::ui::mrCancel);
  });
  // Set after the suite has started and the button has refused once: the variable is looked up at
  // each click, not remembered from the start.
  qputenv("MIXPATH", dir.path().toUtf8());
  button->click();
  // The environment belongs to the whole process and the fixture's TearDown does not clear this
  // variable, so later tests would inherit it.
  qunsetenv("MIXPATH");
  EXPECT_EQ(title, "  MixMaster Actions");
}

// The PGP button opens the keys window when the PGP program of the settings exists.
TEST_F(SuiteTest, PgpButtonOpensTheKeysWindowOrNamesTheMissingProgram) {
  Start();
  ASSERT_NE(SettingsMemo, nullptr);
  auto* button = MnForm->findChild<QPushButton*>("BtnPgp");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "        PGP");
  // Stores the program's path in its settings line, clicks and returns the caption of the window
  // that opened, or an empty string when none did. The new path counts at once, without a restart
  // of the suite.
  const auto clickWith = [&](const QString& program) {
    SettingsMemo->SetLine(32, program);
    QString title;
    script_->OnModal([&](QDialog& d) {
      title = d.windowTitle();
      return int(kw::ui::mrCancel);
    });
    button->click();
    return title;
  };
  // A new user has chosen no program yet (the settings window was never opened): GnuPG serves.
  EXPECT_EQ(clickWith(QString()), "    PGP actions");
  // Needs GnuPG at this path on the machine that runs the test.
  EXPECT_EQ(clickWith(QStringLiteral("/usr/bin/gpg")), "    PGP actions");
  // The next click brings up a message box, not the keys window, so its answer has to be ready
  // beforehand.
  script_->AnswerMessage(kw::ui::mrOk);
  EXPECT_TRUE(clickWith(QStringLiteral("/nowhere/pgp.exe")).isEmpty());
  // The list holds this one message only, so the two earlier clicks showed none. The path stands
  // in quotes on a line of its own.
  EXPECT_EQ(script_->Messages(), QStringList{"Can not find the PGP .exe file\r\n\"/nowhere/pgp.exe\""});
}

}  // namespace
