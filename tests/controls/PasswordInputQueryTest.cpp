#include "controls/PasswordInputQuery.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/ui/ScriptedDialogs.h"

using kw::ui::TScriptedDialogs;

namespace {
// Types into the dialog's edit as a user would, then presses a key or clicks a button.
std::function<int(QDialog&)> TypeThen(const QString& typed, const char* button, bool* masked = nullptr) {
  return [=](QDialog& d) {
    auto* edit = d.findChild<QLineEdit*>("Edit");
    if (masked) *masked = edit->echoMode() == QLineEdit::Password;
    if (!typed.isNull()) QTest::keyClicks(edit, typed);
    if (button) QTest::mouseClick(d.findChild<QPushButton*>(button), Qt::LeftButton);
    else QTest::keyClick(edit, Qt::Key_Escape);
    return d.result();
  };
}
}  // namespace

TEST(PasswordInputQuery, OkTakesTheTextTypedOverTheSelection) {
  TScriptedDialogs script;
  script.OnModal(TypeThen("new.kfx", "BtnOK"));
  QString value = "old name";
  EXPECT_TRUE(PasswordInputQuery("Fax file name", "Enter file name", value, QChar()));
  EXPECT_EQ(value, "new.kfx");  // the start text was selected, typing replaced it
  EXPECT_EQ(script.Log(), QStringList{"modal: Fax file name"});
}

TEST(PasswordInputQuery, CancelAndEscapeLeaveTheValue) {
  TScriptedDialogs script;
  script.OnModal(TypeThen("typed", "BtnCancel"));
  script.OnModal(TypeThen("typed", nullptr));
  QString value = "keep";
  EXPECT_FALSE(PasswordInputQuery("", "Go to Line Number:", value, QChar()));
  EXPECT_FALSE(PasswordInputQuery("", "Go to Line Number:", value, QChar()));
  EXPECT_EQ(value, "keep");
}

TEST(PasswordInputQuery, EmptyOkMaskAndLengthLimit) {
  TScriptedDialogs script;
  bool masked = false;
  script.OnModal([&](QDialog& d) {
    auto* edit = d.findChild<QLineEdit*>("Edit");
    masked = edit->echoMode() == QLineEdit::Password;
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::mouseClick(d.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
    return d.result();
  });
  script.OnModal(TypeThen(QString(300, 'x'), "BtnOK"));
  QString value = "secret";
  EXPECT_TRUE(PasswordInputQuery("", "Enter mail password:", value, '*'));
  EXPECT_TRUE(masked);
  EXPECT_EQ(value, "");
  EXPECT_TRUE(PasswordInputQuery("", "Enter mail password:", value, '*'));
  EXPECT_EQ(value.size(), 255);
}

// The limit is on what is typed: a longer start text comes back whole, nothing is added to it, and
// typing over it works as ever.
TEST(PasswordInputQuery, AStartTextBeyondTheLimitStaysWhole) {
  TScriptedDialogs script;
  const QString start = QString(200, 'a') + QString(100, 'b');
  script.OnModal(TypeThen(QString(), "BtnOK"));
  script.OnModal([](QDialog& d) {
    auto* edit = d.findChild<QLineEdit*>("Edit");
    edit->end(false);
    QTest::keyClicks(edit, "cc");  // refused: already past the limit
    QTest::mouseClick(d.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
    return d.result();
  });
  script.OnModal(TypeThen("new", "BtnOK"));
  QString value = start;
  EXPECT_TRUE(PasswordInputQuery("", "Enter mail password:", value, '*'));
  EXPECT_EQ(value, start);
  EXPECT_TRUE(PasswordInputQuery("", "Enter mail password:", value, '*'));
  EXPECT_EQ(value, start);
  EXPECT_TRUE(PasswordInputQuery("", "Enter mail password:", value, '*'));
  EXPECT_EQ(value, "new") << "the selected start text is typed over";
}
