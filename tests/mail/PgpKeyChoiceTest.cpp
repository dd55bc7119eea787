// The user IDs the key choice and the key question show: a user ID is shown as one plain line,
// its control and direction characters spelled out, so no user ID can pass for two or for another.
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "mail/ui/PgpKeyChoiceFrm.h"
#include "platform/ui/Dialogs.h"

namespace {

struct ShownCase {
  const char* name;
  QString userId, shown;
};
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownUserIds : public testing::TestWithParam<ShownCase> {};

INSTANTIATE_TEST_SUITE_P(
    Rows, ShownUserIds,
    testing::Values(ShownCase{"PlainStays", "Bob <bob@example.org>", "Bob <bob@example.org>"},
                    ShownCase{"LettersOfEveryPlaneStay", QStringLiteral("Zoë 你好 \U0001F600"), QStringLiteral("Zoë 你好 \U0001F600")},
                    ShownCase{"LineBreakIsSpelledOut", "Mallory\nBob <bob@example.org>", "Mallory\\x{a}Bob <bob@example.org>"},
                    ShownCase{"DirectionOverrideIsSpelledOut", QStringLiteral("Bob <\u202Egro.elpmaxe@bob>"),
                              "Bob <\\x{202e}gro.elpmaxe@bob>"},
                    ShownCase{"UnicodeLineAndParagraphSeparatorsAreSpelledOut",
                              QStringLiteral("Mallory\u2028Bob <bob@example.org>\u2029Key"),
                              "Mallory\\x{2028}Bob <bob@example.org>\\x{2029}Key"},
                    ShownCase{"NulAndTab", QString::fromLatin1("a\0b\tc", 5), "a\\x{0}b\\x{9}c"}),
    [](const testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

TEST_P(ShownUserIds, Rows) { EXPECT_EQ(ShownUserId(GetParam().userId), GetParam().shown); }

// A user ID's tool tip in the choice shows its text as it stands: markup in it draws no table of
// a false fingerprint and hides no address.
TEST(PgpKeyChoice, AUserIdsToolTipIsPlainText) {
  kw::mail::TGpgKey key;
  key.Fingerprint = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
  key.KeyId = key.Fingerprint.right(16);
  key.UserIds = {QStringLiteral("<b>Bob</b><table><tr><td>Fingerprint 0000</td></tr></table> <bob@example.org>")};
  TPgpKeyChoiceForm choice(QStringLiteral("<bob@example.org>"), {key, key});
  const QString tip = choice.LvKeys->topLevelItem(0)->toolTip(3);
  // As a tool tip draws it: rich text when Qt takes it for that.
  QTextDocument drawn;
  if (Qt::mightBeRichText(tip)) drawn.setHtml(tip);
  else drawn.setPlainText(tip);
  EXPECT_EQ(drawn.toPlainText(), key.UserIds[0]);
}

// The choice opens wholly on a screen narrower than its width, with Cancel in reach, and takes
// the click on it.
TEST(PgpKeyChoice, FitsTheScreenWithCancelInReach) {
  kw::mail::TGpgKey key;
  key.Fingerprint = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
  key.KeyId = key.Fingerprint.right(16);
  key.UserIds = {QStringLiteral("Bob <bob@example.org>")};
  QWidget main;
  main.setGeometry(0, 0, 640, 480);
  main.show();
  TPgpKeyChoiceForm choice(QStringLiteral("<bob@example.org>"), {key, key}, &main);
  const QRect area = main.screen()->availableGeometry();
  ASSERT_LT(area.width(), 900) << "the window would fit anyway";
  QRect shown, cancel;
  QTimer::singleShot(0, &choice, [&] {
    shown = choice.frameGeometry();
    cancel = QRect(choice.BtnCancel->mapToGlobal(QPoint()), choice.BtnCancel->size());
    QTest::mouseClick(choice.BtnCancel, Qt::LeftButton);
  });
  kw::ui::DialogService* scripted = kw::ui::InstallDialogService(nullptr);  // the real window
  EXPECT_EQ(kw::ui::ShowModal(choice), kw::ui::mrCancel);
  kw::ui::InstallDialogService(scripted);
  EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.width();
  EXPECT_TRUE(area.contains(cancel) && shown.contains(cancel));
}

}  // namespace
