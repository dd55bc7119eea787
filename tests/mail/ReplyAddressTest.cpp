// Where Reply and "Add to contacts" send the user: the clicks on the Email tab's buttons, on
// messages whose From or Reply-To is a group, a quoted local part, a comment or a broken quote.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTest>
#include <QToolButton>

#include "mail/MailStore.h"
#include "platform/core/SuiteGlobals.h"
#include "tests/mail/MailTabFixture.h"

namespace kw::mail::test {
namespace {

struct ReplyCase {
  const char* name;
  QByteArray from, replyTo;
  QString reply, contact;
};
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyAddress : public MailTabFixture, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyAddress, ReplyAndAddToContactsTakeOnlyAnAddress) {
  const ReplyCase& c = GetParam();
  QByteArray text = "From: " + c.from + "\r\nTo: me@home.test\r\nSubject: Hi\r\n";
  if (!c.replyTo.isEmpty()) text += "Reply-To: " + c.replyTo + "\r\n";
  text += "\r\nbody\r\n";
  // The row holds the sender as the fetch stores it.
  TmsMessage parsed;
  QBuffer buffer(&text);
  buffer.open(QIODevice::ReadOnly);
  parsed.LoadFromStream(buffer);
  AddMessage(QStringLiteral("InBox"), ReceivedRow(parsed).SenderAddress, QStringLiteral("Hi"), text);
  SelectFolder(QStringLiteral("InBox"));
  ReplyToAddress() = QStringLiteral("earlier@reply.test");
  QTest::mouseClick(tab_->MlBtnReply, Qt::LeftButton);
  EXPECT_EQ(ReplyToAddress(), c.reply);
  QTest::mouseClick(tab_->MlBtnContBkAdd, Qt::LeftButton);
  EXPECT_EQ(addedContacts_, QStringList{c.contact});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReplyAddress,
    testing::Values(
        // A group names no one to write to; its members, when it lists them, are its addresses.
        ReplyCase{"UndisclosedRecipientsFrom", "undisclosed-recipients:;", {}, QString(), QString()},
        ReplyCase{"GroupFromWithAMember", "Team: ann@x.test;", {}, "ann@x.test", "ann@x.test"},
        // A quoted local part is one address, comma and all.
        ReplyCase{"QuotedLocalPartReplyTo", "bob@x.test", "Ann <\"a,b\"@x.example>", "\"a,b\"@x.example", "bob@x.test"},
        // A comment is no address, whatever it holds.
        ReplyCase{"CommentInReplyTo", "bob@x.test", "a@x.example (see <b@y.example>)", "a@x.example", "bob@x.test"},
        ReplyCase{"CommentInFrom", "a@x.example (see <b@y.example>)", {}, "a@x.example", "a@x.example"},
        // A quote that never closes: the address in brackets, never the whole text.
        ReplyCase{"UnclosedQuoteInFrom", "\"Ann <ann@x.test>", {}, "ann@x.test", "ann@x.test"},
        ReplyCase{"UnclosedQuoteWithoutBrackets", "\"Ann Smith ann@x.test", {}, QString(), QString()}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw::mail::test
