// The Utilities and Reference tabs open their windows.
#include <QPushButton>

#include "tests/shell/SuiteFixture.h"
#include "zip/ui/ZipFrm.h"

namespace {

TEST_F(SuiteTest, KwZipButtonOpensTheArchiver) {
  Start();
  QString title;
  bool isArchiver = false;
  script_->OnModal([&](QDialog& d) {
    title = d.windowTitle();
    isArchiver = dynamic_cast<kw::zip::TZipForm*>(&d) != nullptr;
    return int(kw::ui::mrCancel);
  });
  auto* button = MnForm->findChild<QPushButton*>("BtnZip");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "       Kw Zip");
  EXPECT_TRUE(button->isEnabled());
  button->click();
  EXPECT_TRUE(isArchiver);
  EXPECT_EQ(title, "    Kw Zip");
}

}  // namespace
