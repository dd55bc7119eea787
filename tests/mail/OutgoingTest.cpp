// What every message the program writes carries: fields cut on whole characters, an RFC 5322 date
// with the local offset, and the RFC 5321 mailbox check of the send window.
#include <gmock/gmock.h>

#include "mail/MailOutgoing.h"

namespace kw::mail {
namespace {

struct MailboxCase {
  const char* address;
  bool valid;
};
// googletest finds this by argument-dependent lookup, so it has to stand in the namespace of
// MailboxCase. It makes a failing row show its address instead of the raw bytes of the struct.
void PrintTo(const MailboxCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

class Mailbox : public testing::TestWithParam<MailboxCase> {};

TEST_P(Mailbox, IsCheckedAsRfc5321Says) { EXPECT_EQ(IsMailbox(QString::fromUtf8(GetParam().address)), GetParam().valid); }

// Most refused rows sit next to an accepted form that differs in one point. The last two mark the
// length limit: 64 characters before the @ pass and 65 do not. The row with a line break would
// otherwise carry a second SMTP command inside an address.
INSTANTIATE_TEST_SUITE_P(
    Rows, Mailbox,
    testing::Values(MailboxCase{"bob@example.org", true}, MailboxCase{"b.o-b+tag@mail.example.org", true},
                    MailboxCase{"!#$%&'*+-/=?^_`{|}~@example.org", true}, MailboxCase{"\"not an address\"@example.org", true},
                    MailboxCase{"\"a\\\"b@c\"@example.org", true}, MailboxCase{"root@localhost", true},
                    MailboxCase{"ann@[192.0.2.1]", true}, MailboxCase{"ann@[IPv6:2001:db8::1]", true},
                    MailboxCase{"not an address", false}, MailboxCase{"", false}, MailboxCase{"@example.org", false},
                    MailboxCase{"bob@", false}, MailboxCase{"bob@example..org", false}, MailboxCase{".bob@example.org", false},
                    MailboxCase{"bo..b@example.org", false}, MailboxCase{"bob.@example.org", false},
                    MailboxCase{"bob smith@example.org", false}, MailboxCase{"Bob <bob@example.org>", false},
                    MailboxCase{"<bob@example.org>", false}, MailboxCase{"bob@-example.org", false},
                    MailboxCase{"bob@example-.org", false}, MailboxCase{"bob@exa_mple.org", false},
                    MailboxCase{"bob@[300.0.0.1]", false}, MailboxCase{"bob@example.org>\r\nRCPT TO:<eve@x.org", false},
                    MailboxCase{"jürgen@example.org", false}, MailboxCase{"bob@exämple.org", false},
                    MailboxCase{"\"open@example.org", false},
                    MailboxCase{"a234567890123456789012345678901234567890123456789012345678901234@example.org", true},
                    MailboxCase{"a2345678901234567890123456789012345678901234567890123456789012345@example.org", false}));

TEST(Outgoing, FieldsAreCutOnWholeCharacters) {
  // The literal is split before the e because e is a hex digit and would be read as part of the
  // \x9f escape.
  EXPECT_EQ(FieldBytes(QStringLiteral("Grüße")), QByteArray("Gr\xc3\xbc\xc3\x9f" "e"));
  // 127 two-byte characters and one more: 254 bytes, the 128th does not fit whole.
  const QByteArray cut = FieldBytes(QStringLiteral("ж").repeated(128));
  EXPECT_EQ(cut, QStringLiteral("ж").repeated(127).toUtf8());
  // One byte and 63 four-byte characters make 253. The 64th would make 257, past the limit of 255,
  // so it is left out whole.
  EXPECT_EQ(FieldBytes(QStringLiteral("x") + QStringLiteral("🎉").repeated(64)).size(), 253);
}

TEST(Outgoing, DatesAreWrittenInEnglishWithTheirOffset) {
  // The offset is given in seconds: 5 * 3600 + 1800 is 19800, five and a half hours, written as
  // +0530.
  const QDateTime east(QDate(2026, 12, 15), QTime(0, 5, 9), Qt::OffsetFromUTC, 5 * 3600 + 1800);
  EXPECT_EQ(MailDateText(east), "Tue, 15 Dec 2026 00:05:09 +0530");
  // A western offset keeps its minus sign, and a day below ten gets a leading zero.
  const QDateTime west(QDate(2027, 3, 1), QTime(23, 59, 59), Qt::OffsetFromUTC, -8 * 3600);
  EXPECT_EQ(MailDateText(west), "Mon, 01 Mar 2027 23:59:59 -0800");
}

TEST(Outgoing, MessageIdsAreUniqueInTheSendersDomain) {
  const QByteArray first = NewMessageId("ann@example.org");
  // The part before the @ is 36 hex digits and hyphens, the length of a UUID in text form without
  // braces.
  EXPECT_THAT(first.toStdString(), testing::MatchesRegex("<[-0-9a-f]{36}@example\\.org>"));
  EXPECT_NE(first, NewMessageId("ann@example.org"));
  // Without a usable domain the id falls back to localhost. A domain holding a blank or a > counts
  // as unusable, since it would break the id or close its bracket early.
  EXPECT_TRUE(NewMessageId("ann").endsWith("@localhost>"));
  EXPECT_TRUE(NewMessageId("ann@bad domain>").endsWith("@localhost>"));
}

}  // namespace
}  // namespace kw::mail
