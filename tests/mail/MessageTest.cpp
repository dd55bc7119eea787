// The message model: content type rule, attachment types, header lookup, addresses and dates.
#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>

#include "mail/msErrors.h"
#include "mail/msMsg.h"
#include "tests/support/TestSupport.h"

using namespace kw::mail;

namespace {

// Exercises the message model through its public calls: tests fill a message by hand or from
// header lines, then compare the types, names, addresses and dates it gives back. The attachment
// made here carries the same four bytes whatever its name, so differences in type or encoding come
// from the name alone. Tests that read or save attachments work in a temporary folder of their
// own, and the parameterized suites run one test body over a table of inputs and expected results.
// Failures reach the tests as exceptions, whose texts are compared.
TmsAttItem Attachment(const QByteArray& name) {
  TmsAttItem item;
  item.SetFileName(name);
  item.Data() = "data";
  return item;
}

TEST(ContentTypeRule, FollowsBodyAndAttachments) {
  TmsMessage m;
  m.Body() = {"text"};
  EXPECT_EQ(m.ContentType(), "text/plain");
  m.Attachments().Append(Attachment("a.pdf"));
  EXPECT_EQ(m.ContentType(), "multipart/mixed");
  // With no body, a single attachment gives the message its own type; a second one below turns the
  // message back into multipart/mixed.
  m.Body().clear();
  EXPECT_EQ(m.ContentType(), "application/pdf");
  m.Attachments().Append(Attachment("b.pdf"));
  EXPECT_EQ(m.ContentType(), "multipart/mixed");
  m.Attachments().Clear();
  m.Attachments().Append(Attachment("_alt.0"));
  // The path and the letter case do not matter: "C:\x\_ALT.1" counts as an alternative part just
  // as "_alt.0" does.
  m.Attachments().Append(Attachment("C:\\x\\_ALT.1"));
  EXPECT_EQ(m.ContentType(), "multipart/alternative");
  // One attachment named otherwise is enough to lose multipart/alternative, even though "_alt.0"
  // is still there.
  m.Attachments().Items(1).SetFileName("other.htm");
  EXPECT_EQ(m.ContentType(), "multipart/mixed");
  m.Attachments().Clear();
  m.Attachments().Append(Attachment("_htmbody.htm"));
  EXPECT_EQ(m.ContentType(), "text/html");
  // The rule yields a type for MIME messages; under the UU encoding the answer is empty, although
  // the attachment is unchanged.
  m.SetEncoding(meUU);
  EXPECT_EQ(m.ContentType(), "");
}

TEST(ContentTypeRule, KeepsAStoredTypeForABodyAlone) {
  TmsMessage m;
  m.Body() = {"<p>"};
  // The stored type comes back in lower case. Clear has to forget it, or a message object used
  // again would pass off plain text as HTML.
  m.SetContentType("TEXT/HTML");
  EXPECT_EQ(m.ContentType(), "text/html");
  m.Clear();
  EXPECT_EQ(m.ContentType(), "text/plain");
}

struct TypeCase {
  QByteArray name;
  QByteArray type;
  TAttEncoding encoding;
};
// GoogleTest finds this by argument type, so it has to stay in the namespace of TypeCase; a
// failing case is then shown by its file name.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name.toStdString(); }
class AttachmentType : public testing::TestWithParam<TypeCase> {};

TEST_P(AttachmentType, FollowsTheExtension) {
  const TmsAttItem item = Attachment(GetParam().name);
  EXPECT_EQ(item.ContentType(), GetParam().type);
  EXPECT_EQ(item.Encoding(), GetParam().encoding);
}

// The last two rows cover the fallback: an unknown extension and a missing one both give
// application/octet-stream in base64, which carries arbitrary bytes. Text goes as
// quoted-printable, and an attached mail as 7bit, since message/rfc822 may not be encoded in
// base64 or quoted-printable.
INSTANTIATE_TEST_SUITE_P(Extensions, AttachmentType,
                         testing::Values(TypeCase{"notes.txt", "text/plain", aeQuotedPrintable},
                                         TypeCase{"page.html", "text/html", aeQuotedPrintable},
                                         TypeCase{"mail.eml", "message/rfc822", ae7bit},
                                         TypeCase{"report.pdf", "application/pdf", aeBase64},
                                         TypeCase{"data.qqzz", "application/octet-stream", aeBase64},
                                         TypeCase{"noextension", "application/octet-stream", aeBase64}));

// One address as written in a header, with the two parts expected from it. An empty address means
// that none was found; the text then ends up in the name.
struct AddressCase {
  QByteArray text;
  QByteArray name;
  QByteArray address;
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.text.toStdString(); }
class ParseAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(ParseAddress, SplitsNameAndAddress) {
  TmsMailAddress address;
  ParseMailAddress(GetParam().text, address);
  EXPECT_EQ(address.Name(), GetParam().name);
  EXPECT_EQ(address.Address(), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParseAddress,
    testing::Values(AddressCase{"John Doe <john@example.com>", "John Doe", "john@example.com"},
                    AddressCase{"\"Doe, John\" <john@example.com>", "Doe, John", "john@example.com"},
                    AddressCase{"john@example.com (John Doe)", "John Doe", "john@example.com"},
                    AddressCase{"\"Bob \\\"B\\\" Smith, Jr\" <b@x.org>", "Bob \"B\" Smith, Jr", "b@x.org"},
                    AddressCase{"\"C:\\\\tmp\" <c@x.org>", "C:\\tmp", "c@x.org"},
                    AddressCase{"john_doe@example.com", "", "john_doe@example.com"},
                    AddressCase{"John <john@example.com", "John <john@example.com", ""},
                    AddressCase{"a > b <c@d>", "a > b <c@d>", ""},
                    // Angle brackets inside a quoted name are part of the name.
                    AddressCase{"\"a<b\" <dan.c@example.org>", "a<b", "dan.c@example.org"},
                    AddressCase{"\"x>y <z>\" <e@f.org>", "x>y <z>", "e@f.org"},
                    // A quoted local part stays whole; a comment is no address, whatever it holds.
                    AddressCase{"Ann <\"a,b\"@x.example>", "Ann", "\"a,b\"@x.example"},
                    AddressCase{"<\"ann@x.example\">", "", "ann@x.example"},
                    AddressCase{"a@x.example (see <b@y.example>)", "see <b@y.example>", "a@x.example"},
                    AddressCase{"Ann (a<b) <ann@x.example>", "Ann (a<b)", "ann@x.example"},
                    // A quote that never closes: the brackets still hold the address; without
                    // them the text is no address.
                    AddressCase{"\"Ann <ann@x.example>", "Ann", "ann@x.example"},
                    AddressCase{"\"Ann Smith ann@x.example", "Ann Smith ann@x.example", ""}));

TEST(Headers, GetFieldJoinsContinuationsAndDecodes) {
  // The second line begins with a tab and so continues the subject; the value read back has one
  // space in place of the fold.
  TmsHeaders h{"Subject: Hello", "\tworld", "X-Long:value", "Content-Type: text/plain; name==?a?Q?b?=",
               "To: a@b", "Toolong: x", "Subj: =?us-ascii?Q?x_y?="};
  EXPECT_EQ(h.GetField("subject"), "Hello world");
  EXPECT_EQ(h.GetField("X-Long"), "value");
  // The text after "name=" looks like an encoded word but comes back as written, whereas the one
  // in "Subj" is decoded; there the underscore stands for a space, giving "x y".
  EXPECT_EQ(h.GetField("Content-Type"), "text/plain; name==?a?Q?b?=");
  EXPECT_EQ(h.GetField("To"), "a@b");
  // The name may be given with its colon, and "Subj" must not be answered with the Subject line
  // that stands before it.
  EXPECT_EQ(h.GetField("Subj:"), "x y");
  EXPECT_EQ(h.GetField("Missing"), "");
  // The continuation goes with its field. If "\tworld" stayed behind, it would now be the first
  // line.
  h.RemoveField("SUBJECT");
  EXPECT_EQ(h.first(), "X-Long:value");
  h.append("");
  h.append("body");
  // The empty line and what follows it are cut, so the last header is again the one from before
  // the two appends.
  h.CutAtEmptyLine();
  EXPECT_EQ(h.last(), "Subj: =?us-ascii?Q?x_y?=");
}

TEST(Headers, GetFieldItemsSplitsAddressLists) {
  // Two To fields with another field between them make one list in the order of their lines. The
  // comma inside "Doe, John" does not split, and the one that ends the first line leaves no empty
  // item.
  const TmsHeaders h{"To: a@b.c, \"Doe, John\" <j@d.e>,", "   third@f.g", "Cc: x@y", "To: fourth@h.i"};
  TStrings items;
  h.GetFieldItems("TO", items);
  EXPECT_EQ(items, (TStrings{"a@b.c", "\"Doe, John\" <j@d.e>", "third@f.g", "fourth@h.i"}));
  // A quoted name folded away from its address, as python and Thunderbird fold long names.
  TmsHeaders{"To: \"Mueller, Hans (Einkauf)\"", " <hans@example.com>, Ann <ann@example.org>"}.GetFieldItems("TO", items);
  // The list held four items before this call and holds two now: GetFieldItems replaces what the
  // caller passes in instead of adding to it.
  EXPECT_EQ(items, (TStrings{"\"Mueller, Hans (Einkauf)\" <hans@example.com>", "Ann <ann@example.org>"}));
  // No comma separates these addresses. The folded comment still belongs to the address before it,
  // while the next folded line begins a new one because the address before it is already complete.
  TmsHeaders{"To: ann@example.org", " (Ann, at home)", " bob@example.org"}.GetFieldItems("TO", items);
  EXPECT_EQ(items, (TStrings{"ann@example.org (Ann, at home)", "bob@example.org"}));
  // An escaped quote inside a quoted name neither ends it nor lets its comma split.
  TmsHeaders{"To: \"Ann \\\"A, B\" <a@x.org>, d@y.org"}.GetFieldItems("TO", items);
  EXPECT_EQ(items, (TStrings{"\"Ann \\\"A, B\" <a@x.org>", "d@y.org"}));
}

// Groups name no address, a comment's comma and a quoted name's comma on a folded line do not
// split, and a folded line holding a colon still continues the field.
TEST(Headers, GetFieldItemsReadsGroupsCommentsAndFoldedNames) {
  const TmsHeaders h{"To: undisclosed-recipients:;, x@y.z (X, the first)", " Team: a@b.c, \"Doe, John\" <j@d.e>;",
                     "Cc: c@d"};
  TStrings items;
  h.GetFieldItems("TO", items);
  // The group without members leaves an empty item at the front; the name "Team" and the closing
  // semicolons leave nothing.
  EXPECT_EQ(items, (TStrings{"", "x@y.z (X, the first)", "a@b.c", "\"Doe, John\" <j@d.e>"}));
  TmsMessage m;
  m.ReadHeaders(h);
  ASSERT_EQ(m.Recipients().Count(), 3);
  EXPECT_EQ(m.Recipients().Items(0).Name(), "X, the first");
  EXPECT_EQ(m.Recipients().Items(2).Address(), "j@d.e");
  EXPECT_EQ(m.CC().Items(0).Address(), "c@d");
}

TEST(Headers, ReadHeadersFillsTheMessage) {
  TmsMessage m;
  m.ReadHeaders(TmsHeaders{"From: \"Ann O.\" <ann@x.org>", "To: b@x.org, C <c@x.org>", "CC: d@x.org",
                           "Subject: =?iso-8859-1?Q?R=E9union?=", "X-Priority: 1", "Return-Receipt-To: <ann@x.org>"});
  EXPECT_EQ(m.Sender().Name(), "Ann O.");
  EXPECT_EQ(m.Recipients().Count(), 2);
  EXPECT_EQ(m.Recipients().Items(1).Name(), "C");
  EXPECT_EQ(m.CC().Items(0).Address(), "d@x.org");
  // The Q encoding is undone to the raw byte E9 of the message's own character set; no conversion
  // to UTF-8 takes place here.
  EXPECT_EQ(m.Subject(), "R\xe9union");
  EXPECT_EQ(m.Priority, ptHigh);
  EXPECT_TRUE(m.ReturnReceipt);
  // The header lines are kept as well as being read into the fields, one entry for each of the six
  // lines given.
  EXPECT_EQ(m.Headers().size(), 6);
  // Priority and the receipt flag must go back to their defaults, because a later message without
  // these headers would otherwise inherit them.
  m.Clear();
  EXPECT_EQ(m.Priority, ptNormal);
  EXPECT_FALSE(m.ReturnReceipt);
  m.ReadHeaders(TmsHeaders{"X-Priority: 3"});
  EXPECT_EQ(m.Priority, ptNormal);
}

TEST(RequiredFields, NeedSenderAndOneAddressedRecipient) {
  TmsMessage m;
  // ADD_FAILURE is reached only if nothing was thrown. Sender and recipients are both missing at
  // this point, and the sender is reported first.
  try {
    m.CheckRequiredFields();
    ADD_FAILURE();
  } catch (const EMessageError& e) {
    EXPECT_EQ(e.Message(), "The address of sender is required");
  }
  m.Sender().SetAddress("a@b");
  // Neither a name without an address nor a wholly empty entry counts as a recipient, so the check
  // looks at addresses and not at the length of the lists.
  m.Recipients().Add("", "Nobody");
  m.BCC().Add("", "");
  try {
    m.CheckRequiredFields();
    ADD_FAILURE();
  } catch (const EMessageError& e) {
    EXPECT_EQ(e.Message(), "At least one Recipient, CC or BCC must be entered");
  }
  // One blind copy with an address is enough, although the To entry still has none.
  m.BCC().Add("c@d", "");
  EXPECT_NO_THROW(m.CheckRequiredFields());
}

TEST(MailDate, ReadsDayMonthYearTimeAndZone) {
  QDateTime date;
  QByteArray zone;
  // The year 98 is read as 1998, and 05 below as 2005. The time stays as written, 10:20:30, and is
  // not shifted by the zone, which is handed back separately for the caller to apply.
  MailDateToDateTime("Tue, 3 Mar 98 10:20:30 +0100", date, zone);
  EXPECT_EQ(date, QDateTime(QDate(1998, 3, 3), QTime(10, 20, 30)));
  EXPECT_EQ(zone, "+0100");
  // Quotes around the whole value, a missing weekday and a comma after the time are all tolerated.
  MailDateToDateTime("\"14 Dec 05 23:59:00, GMT\"", date, zone);
  EXPECT_EQ(date.date(), QDate(2005, 12, 14));
  // Text that is no time does not spoil the date: the day stands, at midnight.
  MailDateToDateTime("1 Jan 2026 junk", date, zone);
  EXPECT_EQ(date, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  MailDateToDateTime("14 Foo 2026 10:00:00 +0000", date, zone);
  EXPECT_FALSE(date.isValid());
  // A date that cannot be read clears both results. The zone is empty even though "+0000" stands
  // in the text, and nothing is left from the calls before.
  EXPECT_EQ(zone, "");
  // The day is checked against the calendar, not just against 31.
  MailDateToDateTime("31 Feb 2026 10:00:00", date, zone);
  EXPECT_FALSE(date.isValid());
  MailDateToDateTime("", date, zone);
  EXPECT_FALSE(date.isValid());
}

TEST(Fields, AreCutAt255) {
  TmsMessage m;
  // Longer values are cut silently, not refused: 300 bytes go in and 255 remain, for the subject
  // and for an address alike.
  m.SetSubject(QByteArray(300, 's'));
  m.Recipients().Add(QByteArray(300, 'a'), "n");
  EXPECT_EQ(m.Subject().size(), 255);
  EXPECT_EQ(m.Recipients().Items(0).Address().size(), 255);
}

TEST(Attachments, AddFileReadsNowAndSaveAttachmentStaysInTheFolder) {
  QTemporaryDir dir;
  // The length is given because the data begins with a zero byte; taken as a C string it would be
  // empty.
  kw::test::WriteFile(dir.filePath("in.bin"), QByteArray("\x00\x01\xff", 3));
  TmsMessage m;
  m.Attachments().AddFile(dir.filePath("in.bin"));
  EXPECT_EQ(m.Attachments().Items(0).Data(), QByteArray("\x00\x01\xff", 3));
  // A file that cannot be opened throws before an item is added, so the count below is still 1.
  EXPECT_THROW(m.Attachments().AddFile(dir.filePath("missing")), kw::Exception);
  EXPECT_EQ(m.Attachments().Count(), 1);
  // Received names may hold folders, with either kind of slash. Saving keeps the last part alone,
  // so the file lands in "out" and not two folders above it.
  m.Attachments().Items(0).SetFileName("..\\..\\evil.bin");
  QDir(dir.path()).mkdir("out");
  m.SaveAttachment(0, dir.filePath("out"));
  EXPECT_EQ(kw::test::ReadFile(dir.filePath("out/evil.bin")), QByteArray("\x00\x01\xff", 3));
  // A name that comes down to ".." or to nothing is replaced by "attachment", since neither can
  // name a file.
  EXPECT_EQ(PlainFileName("../.."), "attachment");
  EXPECT_EQ(PlainFileName("C:\\x\\name.txt"), "name.txt");
  EXPECT_EQ(PlainFileName("a/b/.."), "attachment");
  EXPECT_EQ(PlainFileName(""), "attachment");
}

// Only a file is taken as an attachment, also at the end of a chain of links: a pipe would hang
// the window and /dev/zero fill the memory.
struct AttachCase {
  const char* name;
  // A function and not a string, because the temporary folder does not exist until the test runs.
  std::function<QString(const QTemporaryDir&)> make;  // the path given, made in the folder
  const char* refusal;                                // empty: taken
};
class AttachFile : public testing::TestWithParam<AttachCase> {};

TEST_P(AttachFile, TakesOnlyAFile) {
  QTemporaryDir dir;
  // Made for each case, though only the chain of links leads to it; its contents prove that the
  // links were followed to the end.
  kw::test::WriteFile(dir.filePath("real.txt"), "real\n");
  const QString path = GetParam().make(dir);
  TmsMessage m;
  const QString refusal = QString::fromLatin1(GetParam().refusal);
  if (refusal.isEmpty()) {
    m.Attachments().AddFile(path);
    ASSERT_EQ(m.Attachments().Count(), 1);
    EXPECT_EQ(m.Attachments().Items(0).Data(), "real\n");
    return;
  }
  try {
    m.Attachments().AddFile(path);
    ADD_FAILURE() << "taken";
  } catch (const kw::Exception& e) {
    // The message names the path as the caller gave it, followed by the reason from the table.
    EXPECT_EQ(e.Message(), QStringLiteral("Cannot open \"%1\": %2.").arg(path, refusal));
  }
  EXPECT_EQ(m.Attachments().Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Attachments, AttachFile,
    testing::Values(AttachCase{"Fifo",
                               [](const QTemporaryDir& d) {
                                 // The system call takes bytes, so the path goes through the file
                                 // system's encoding first.
                                 mkfifo(QFile::encodeName(d.filePath("fifo")).constData(), 0600);
                                 return d.filePath("fifo");
                               },
                               "it is not an ordinary file"},
                    AttachCase{"DevZero", [](const QTemporaryDir&) { return QStringLiteral("/dev/zero"); }, "it is not an ordinary file"},
                    AttachCase{"Folder", [](const QTemporaryDir& d) { return d.path(); }, "it is a folder"},
                    AttachCase{"LinkChain",
                               [](const QTemporaryDir& d) {
                                 // The chain is a to b to real.txt, so looking one link deep would
                                 // find just another link.
                                 QFile::link(d.filePath("real.txt"), d.filePath("b"));
                                 QFile::link(d.filePath("b"), d.filePath("a"));
                                 return d.filePath("a");
                               },
                               ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A name as long as the file system allows (255 bytes) is saved; the work file beside it must
// not need more.
class LongAttachmentName : public testing::TestWithParam<QByteArray> {};

TEST_P(LongAttachmentName, IsSaved) {
  QTemporaryDir dir;
  TmsMessage m;
  m.Attachments().Append(Attachment(GetParam()));
  m.Attachments().Items(0).Data() = "contents";
  // Checks first that the name was stored whole; a shortened one would make the save below prove
  // nothing.
  ASSERT_EQ(m.Attachments().Items(0).FileName(), GetParam());
  m.SaveAttachment(0, dir.path());
  EXPECT_EQ(kw::test::ReadFile(dir.path() + '/' + QString::fromUtf8(GetParam())), "contents");
  // Hidden files are listed too, so a work file left behind under a dotted name would make the
  // count 2.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The names take 235, 255 and 254 bytes. The last has just 129 characters, as each é takes two
// bytes in UTF-8: the limit counts bytes, so shortening a name by characters would misjudge it.
INSTANTIATE_TEST_SUITE_P(Attachments, LongAttachmentName,
                         testing::Values(QByteArray(231, 'a') + ".pdf", QByteArray(251, 'a') + ".pdf",
                                         QByteArray("\xc3\xa9").repeated(125) + ".pdf"));

// A small file system of its own (tmpfs, mounted for the test) that the attachment does not fit on.
TEST(Attachments, SavingOverAFileOnAFullDiskKeepsTheOldFileAndSaysDiskFull) {
  QTemporaryDir dir;
  // Mounting needs the rights to do so; without them the test fails at the check below, before
  // anything is written.
  const auto mounted = kw::test::RunProgram("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", dir.path()});
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err.toStdString();
  // Declared after the folder and therefore run before the folder's destructor, on each way out of
  // the test: the file system has to be unmounted before its mount point can be removed.
  const auto unmount = qScopeGuard([&] { kw::test::RunProgram("umount", {dir.path()}); });
  // The old file takes 100 of the 256 KB. The new 300 KB would not fit even with the old file
  // gone, so writing straight over it would lose both.
  const QByteArray old(100 * 1024, 'o');
  kw::test::WriteFile(dir.filePath("report.pdf"), old);
  TmsMessage m;
  m.Attachments().Append(Attachment("report.pdf"));
  m.Attachments().Items(0).Data() = QByteArray(300 * 1024, 'n');
  try {
    m.SaveAttachment(0, dir.path());
    ADD_FAILURE() << "saved";
  } catch (const kw::Exception& e) {
    EXPECT_EQ(e.Message().toStdString(), ("Cannot save \"" + dir.filePath("report.pdf") + "\": the disk is full.").toStdString());
  }
  // Compared inside EXPECT_TRUE so that a failure does not print 100 KB of contents.
  EXPECT_TRUE(kw::test::ReadFile(dir.filePath("report.pdf")) == old);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.pdf"});
}

TEST(MessageList, OwnsItsMessages) {
  TmsMessageList list;
  // Create puts the new message into the list and returns a reference to that same object: the
  // subject set through it is seen by Items(0).
  TmsListMessage& first = TmsListMessage::Create(list);
  first.SetSubject("one");
  TmsListMessage::Create(list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0).Subject(), "one");
}

TEST(Assign, CopiesEverything) {
  TmsMessage a;
  a.Sender().SetAddress("s@x");
  a.Recipients().Add("r@x", "R");
  a.BCC().Add("b@x", "");
  a.Priority = ptLow;
  a.Body() = {"hi"};
  a.Attachments().Append(Attachment("f.pdf"));
  a.Tag = 1;
  TmsMessage b;
  b.Assign(a);
  EXPECT_EQ(b.BCC().Items(0).Address(), "b@x");
  EXPECT_EQ(b.Priority, ptLow);
  EXPECT_EQ(b.Attachments().Items(0).Data(), "data");
  // The type is worked out from the copied body and attachment together; with either one missing
  // it would not be multipart/mixed.
  EXPECT_EQ(b.ContentType(), "multipart/mixed");
  EXPECT_EQ(b.Tag, 1);
}

}  // namespace
