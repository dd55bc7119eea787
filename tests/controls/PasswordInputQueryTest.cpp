#include "controls/PasswordInputQuery.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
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

// A paste keeps what fits under the limit, as typing stops at it.
TEST(PasswordInputQuery, APasteKeepsWhatFits) {
  TScriptedDialogs script;
  const QString faces = QString::fromUtf8("\U0001F600\U0001F600");  // two UTF-16 units each
  const struct {
    QString start, pasted, kept;
  } cases[] = {{QString(), QString(300, 'p'), QString(255, 'p')},
               {QString(250, 'a'), QString(300, 'p'), QString(250, 'a') + QString(5, 'p')},
               {QString(252, 'a'), faces, QString(252, 'a') + faces.left(2)}};  // never half a face
  for (const auto& c : cases) {
    script.OnModal([&](QDialog& d) {
      auto* edit = d.findChild<QLineEdit*>("Edit");
      edit->end(false);
      edit->insert(c.pasted);  // what a paste inserts
      QTest::mouseClick(d.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
      return d.result();
    });
    QString value = c.start;
    EXPECT_TRUE(PasswordInputQuery("", "Enter name for the Zip file", value, QChar()));
    EXPECT_EQ(value, c.kept);
  }
}

// The window opens in the middle of the screen, wholly on it, even when the window it is asked
// from lies at the screen's edge.
TEST(PasswordInputQuery, OpensWhollyOnTheScreen) {
  TScriptedDialogs script;
  QWidget owner;
  owner.setGeometry(10, 10, 200, 100);
  owner.show();
  QApplication::setActiveWindow(&owner);
  QRect shown;
  script.OnModal([&](QDialog& d) {
    shown = d.frameGeometry();
    return int(kw::ui::mrCancel);
  });
  QString value;
  PasswordInputQuery("Fax file name", "Enter file name", value, QChar());
  const QRect screen = owner.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y();
  EXPECT_LE((shown.center() - screen.center()).manhattanLength(), 4);  // rounded halves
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
