#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "mail/DataModMail.h"
#include "mail/MailStore.h"
#include "mail/ui/EmailTab.h"
#include "tests/shell/SuiteFixture.h"
#include "words/kwRich.h"

namespace {

// Message files left without rows, as a cut database leaves them. Their quoted-printable bodies
// are long enough that reading them whole lets window events in.
void LeaveOrphans(int count) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(kw::mail::MessageFileName(1)).path()));
  QByteArray body;
  for (int line = 0; line < 4000; ++line) body += "caf=C3=A9 na=C3=AFve r=C3=A9sum=C3=A9 =\r\nand on\r\n";
  for (int number = 1; number <= count; ++number)
    kw::test::WriteFile(kw::mail::MessageFileName(number),
                        "From: Ann <ann@x.test>\r\nSubject: left " + QByteArray::number(number) +
                            "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                            "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + body);
}

// The repair the program body runs once the window is first drawn.
void RepairStoreAsAtStart() { DataMod->Mail->RecoverStore(); }

}  // namespace

// The tabs built after the first drawing come once the repair is done: it lets no event in while
// its rows are uncommitted, so the Email tab counts them all.
TEST_F(SuiteTest, TabsBuiltAfterTheStartsRepairOfTheMailStoreCountEveryAdoptedMessage) {
  StartUndrawn();
  LeaveOrphans(3);
  // Queued as the first drawing queues it, behind the repair.
  QMetaObject::invokeMethod(MnForm, &TMnForm::CompleteTabs, Qt::QueuedConnection);
  RepairStoreAsAtStart();
  EXPECT_EQ(MnForm->Email, nullptr) << "events ran during the repair";
  ASSERT_TRUE(QTest::qWaitFor([] { return MnForm->Email != nullptr; }));
  EXPECT_EQ(MnForm->Email->MlLblEmailsNum->text(), QStringLiteral("3"));
  EXPECT_TRUE(MnForm->Email->MlBtnReply->isEnabled());
}

// A tab already shown (the window was not drawn in time) shows the folder anew after the repair.
TEST_F(SuiteTest, AnEmailTabShownBeforeTheStartsRepairOfTheMailStoreShowsTheAdoptedMessages) {
  Start();
  ASSERT_EQ(MnForm->Email->MlLblEmailsNum->text(), QStringLiteral("0"));
  ASSERT_FALSE(MnForm->Email->MlBtnReply->isEnabled());
  LeaveOrphans(3);
  RepairStoreAsAtStart();
  EXPECT_EQ(MnForm->Email->MlLblEmailsNum->text(), QStringLiteral("3"));
  EXPECT_TRUE(MnForm->Email->MlBtnReply->isEnabled());
  EXPECT_TRUE(QTest::qWaitFor([] { return MnForm->Email->MlRichEdit->Text().contains(QStringLiteral("Subject:\t\tleft ")); }));
}

// Files named only like message files ("jm5" would name jm000005, "jm0000002" the message 2 once
// more) keep the repair from none of the real ones and are counted for none.
TEST_F(SuiteTest, FilesNamedLikeMessagesKeepTheStartsRepairFromNoneOfTheRealOnes) {
  Start();
  LeaveOrphans(3);
  const QString folder = QFileInfo(kw::mail::MessageFileName(1)).path();
  for (const char* stray : {"jm5", "jm0000002", "jm+00004"})
    kw::test::WriteFile(folder + QLatin1Char('/') + QLatin1String(stray), "From: Stray <s@x.test>\r\nSubject: stray\r\n\r\nx\r\n");
  RepairStoreAsAtStart();
  EXPECT_EQ(MnForm->Email->MlLblEmailsNum->text(), QStringLiteral("3"));
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/jm5"))) << "a file the store did not make is left alone";
}

// A message file that cannot be read (a link to a file whose read fails, for root as well) keeps
// the repair from none of the others: it is left as it is and adopted at the first start that can
// read it, once.
TEST_F(SuiteTest, AnUnreadableMessageFileKeepsTheStartsRepairFromNoneOfTheOthers) {
  Start();
  LeaveOrphans(3);
  const QString unreadable = kw::mail::MessageFileName(2);
  const QByteArray message = kw::test::ReadFile(unreadable);
  ASSERT_TRUE(QFile::remove(unreadable));
  ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), unreadable));  // its first page is never mapped
  RepairStoreAsAtStart();
  EXPECT_EQ(MnForm->Email->MlLblEmailsNum->text(), QStringLiteral("2"));
  EXPECT_TRUE(QTest::qWaitFor([] { return MnForm->Email->MlRichEdit->Text().contains(QStringLiteral("Subject:\t\tleft ")); }));
  EXPECT_EQ(QFileInfo(unreadable).symLinkTarget(), QStringLiteral("/proc/self/mem")) << "left as it was";

  ASSERT_TRUE(QFile::remove(unreadable));
  kw::test::WriteFile(unreadable, message);
  RepairStoreAsAtStart();  // the next start
  EXPECT_EQ(MnForm->Email->MlLblEmailsNum->text(), QStringLiteral("3"));
  EXPECT_EQ(kw::test::ReadFile(unreadable), message);
}
