// The parser on messages written by python's email package, on our own composer's output, and on
// damaged input.
#include <gmock/gmock.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "mail/msDecoder.h"
#include "mail/msMsg.h"
#include "tests/mail/MessageText.h"
#include "tests/support/TestSupport.h"

using namespace kw::mail;

namespace {

using kw::test::Normalized;
using kw::test::ParseMessage;

// JSON strings hold text, not raw bytes, so bodies, subjects and attachment data travel in base64.
QByteArray FromBase64(const QJsonValue& value) { return QByteArray::fromBase64(value.toString().toLatin1()); }

// Lets the cleanup know whether the folder was made without calling Corpus(), which would make it.
bool corpusMade = false;

// The corpus is made by the first test that asks for it and kept for the rest of the run, as a
// function's static is initialised once. The process id in the folder name keeps two test programs
// running side by side out of each other's files.
const QString& Corpus() {
  static const QString folder = [] {
    corpusMade = true;
    const QString dir = QDir::tempPath() + QStringLiteral("/kw-mime-corpus-%1").arg(QCoreApplication::applicationPid());
    const auto result =
        kw::test::RunProgram("/usr/bin/python3", {kw::test::SourcePath("tests/peers/mime_corpus.py"), dir});
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to return
    // the folder. A failed script is reported here, and the tests go on with whatever files there
    // are.
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return dir;
  }();
  return folder;
}

// Removes the corpus when the program ends.
class CorpusCleanup : public testing::Environment {
 public:
  void TearDown() override {
    // Without the flag, a run that used no corpus would start python just to delete what it wrote.
    if (corpusMade) QDir(Corpus()).removeRecursively();
  }
};
// Registered while statics are initialised, before the tests run. googletest takes ownership of
// the object and deletes it, so it must not be deleted here.
const auto* const kCleanup = testing::AddGlobalTestEnvironment(new CorpusCleanup);

class PythonMessages : public testing::TestWithParam<const char*> {};

// The parameter is a base name: the .eml file is the message and the .json file beside it says
// what the parser should make of it.
TEST_P(PythonMessages, ParseIntoTheExpectedModel) {
  const QString base = Corpus() + '/' + GetParam();
  const QByteArray text = kw::test::ReadFile(base + ".eml");
  const QJsonObject expected = QJsonDocument::fromJson(kw::test::ReadFile(base + ".json")).object();
  ASSERT_FALSE(text.isEmpty());
  TmsMessage m = ParseMessage(text);

  EXPECT_EQ(m.Sender().Address(), expected["sender"].toString().toLatin1());
  const QJsonArray recipients = expected["recipients"].toArray();
  ASSERT_EQ(m.Recipients().Count(), recipients.size());
  for (int i = 0; i < recipients.size(); ++i)
    EXPECT_EQ(m.Recipients().Items(i).Address(), recipients[i].toString().toLatin1());
  EXPECT_EQ(m.Subject(), FromBase64(expected["subject"]));
  EXPECT_EQ(m.Encoding(), expected["uu"].toBool() ? meUU : meMIME);

  TStrings body = m.Body();
  // Not const, because a message with an expected error gets one more entry below.
  QJsonArray attachments = expected["attachments"].toArray();
  // On an error the parser adds three lines to the end of the body and keeps the whole message as
  // the last attachment. Both are checked here, then the three lines are cut off and the extra
  // attachment is added to the expected list, so the comparisons below serve both kinds of
  // message.
  if (expected.contains("error")) {
    ASSERT_GE(body.size(), 3);
    EXPECT_EQ(body[body.size() - 3], "The following error has been occured while processing the message:");
    EXPECT_EQ(body[body.size() - 2], expected["error"].toString().toLatin1());
    body.resize(body.size() - 3);
    ASSERT_GE(m.Attachments().Count(), 1);
    const TmsAttItem& original = m.Attachments().Items(m.Attachments().Count() - 1);
    EXPECT_EQ(original.FileName(), "original.eml");
    EXPECT_EQ(original.ContentType(), "message/rfc822");
    EXPECT_EQ(original.Data(), text);
    attachments.append(QJsonObject{{"name", "original.eml"}, {"type", "message/rfc822"},
                                   {"data", QString::fromLatin1(text.toBase64())}});
  }
  // Text goes through Normalized on both sides before it is compared, here and for text
  // attachments. Other attachments have to match byte for byte.
  EXPECT_EQ(Normalized(JoinLines(body)), Normalized(FromBase64(expected["body"])));
  ASSERT_EQ(m.Attachments().Count(), attachments.size());
  for (int i = 0; i < attachments.size(); ++i) {
    const QJsonObject want = attachments[i].toObject();
    const TmsAttItem& item = m.Attachments().Items(i);
    // Names the attachment in the failure output, as several are compared in one loop.
    SCOPED_TRACE(item.FileName().toStdString());
    EXPECT_EQ(item.FileName(), PathToBytes(want["name"].toString()));
    EXPECT_EQ(item.ContentType(), want["type"].toString().toLatin1());
    if (item.ContentType().startsWith("text/"))
      EXPECT_EQ(Normalized(item.Data()), Normalized(FromBase64(want["data"])));
    else
      EXPECT_EQ(item.Data(), FromBase64(want["data"]));
  }
  // Compared just for the messages whose .json file names a type.
  if (expected.contains("content_type"))
    EXPECT_EQ(m.ContentType(), expected["content_type"].toString().toLatin1());
}

INSTANTIATE_TEST_SUITE_P(Corpus, PythonMessages,
                         testing::Values("plain_nomime", "qp_latin1", "base64_utf8", "mixed", "alternative", "nested",
                                         "nested_text_only", "nested_closed", "nested_unclosed", "encoded_words", "encoded_b_word",
                                         "uu_plain", "uu_in_mime", "x_uue_part", "missing_boundary", "truncated",
                                         "stray_base64", "long_lines", "unsafe_names", "encoded_word_names",
                                         "delimiter_padding", "address_groups", "utf8_headers", "thunderbird_related",
                                         "pgp_signed", "apple_alternative", "base64_alternative", "tight_parameters",
                                         "long_names", "delimiter_prefix",
                                         "base64_odd_lines"));

// Encoded words decoding to a line break would reach addresses and subjects, and from there the
// commands and headers of a reply.
TEST(Parser, DecodedHeaderTextHoldsNoLineBreak) {
  // =0D and =0A each become one blank, so the two together leave two, and the _ of the Q encoding
  // becomes another. The encoded =3C turns into a < inside the address but does not start a new
  // one.
  const TmsMessage m = ParseMessage("From: <=?utf-8?q?eve@evil.org=0D=0ARCPT_TO:=3Cspy@evil.org?=>\r\n"
                                    "Subject: =?utf-8?q?hi=0D=0ABcc:_spy@evil.org?=\r\n\r\nx\r\n");
  EXPECT_EQ(m.Sender().Address(), "eve@evil.org  RCPT TO:<spy@evil.org");
  EXPECT_EQ(m.Subject(), "hi  Bcc: spy@evil.org");
}

TEST(Parser, SetsTheCharsetFromTheTransferEncoding) {
  const TmsMessage qp = ParseMessage(
      "From: a@b\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\nCaf=E9 =\r\nau lait\r\n");
  EXPECT_EQ(qp.CharSet(), csISO8859);
  // =E9 stays the single byte 0xE9 and is not turned into UTF-8. The = at the end of the line is a
  // soft break, so two lines of the message make one line of the body.
  EXPECT_EQ(qp.Body(), TStrings{"Caf\xe9 au lait"});
  const TmsMessage html = ParseMessage("MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n");
  // The type is read from a copy, so it has to survive copying as well as parsing.
  TmsMessage copy = html;
  EXPECT_EQ(copy.ContentType(), "text/html");
}

TEST(Parser, TakesASinglePartAttachmentNamedByItsDisposition) {
  const TmsMessage m = ParseMessage(
      "From: a@b\r\nMIME-Version: 1.0\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=\"scan.pdf\"\r\n\r\nJVBERg==\r\n");
  ASSERT_EQ(m.Attachments().Count(), 1);
  EXPECT_EQ(m.Attachments().Items(0).FileName(), "scan.pdf");
  EXPECT_EQ(m.Attachments().Items(0).ContentType(), "application/pdf");
  EXPECT_EQ(m.Attachments().Items(0).Data(), "%PDF");
  // An attachment without a name is called "att." and its index, counted from 0. The empty body
  // does not keep it from being made.
  const TmsMessage noType = ParseMessage("MIME-Version: 1.0\r\nContent-Type: application/x\r\n\r\n");
  EXPECT_EQ(noType.Attachments().Items(0).FileName(), "att.0");
}

// A part's type comes from its file name when it has one; a part without a name keeps the type and
// transfer encoding it declared. Names of the same extension give the same type in every part.
TEST(Parser, TypesPartsByTheirNamesOrElseByTheirHeaders) {
  // The first part becomes the body and takes no attachment index, so the numbers in the made-up
  // names start at the vCard part.
  const TmsMessage m = ParseMessage(
      "From: a@b\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nBody\r\n"
      "--b\r\nContent-Type: text/x-vcard\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nN:Caf=E9\r\n"
      "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=\"report.pdf\"\r\n\r\nJVBERg==\r\n"
      "--b\r\nContent-Type: image/png; name=\"second.PDF\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n"
      "--b\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw==\r\n"
      "--b\r\nContent-Type: text/plain; name=\"third.pdf\"\r\n\r\n%PDF\r\n--b--\r\n");
  struct Expected {
    QByteArray name, type;
    TAttEncoding encoding;
    QByteArray data;
  };
  // The CR LF before a delimiter is the delimiter's: no text part gains a line break.
  const Expected expected[] = {{"att.0", "text/x-vcard", aeQuotedPrintable, "N:Caf\xe9"},
                               {"report.pdf", "application/pdf", aeBase64, "%PDF"},
                               {"second.PDF", "application/pdf", aeBase64, "%PDF"},
                               {"att.3", "image/png", aeBase64, "\x89PNG"},
                               {"third.pdf", "application/pdf", ae7bit, "%PDF"}};
  // Stops the test on a wrong count, so the loop cannot index past the end of the expected rows.
  ASSERT_EQ(m.Attachments().Count(), std::size(expected));
  for (int i = 0; i < m.Attachments().Count(); ++i) {
    const TmsAttItem& item = m.Attachments().Items(i);
    SCOPED_TRACE(expected[i].name.toStdString());
    EXPECT_EQ(item.FileName(), expected[i].name);
    EXPECT_EQ(item.ContentType(), expected[i].type);
    EXPECT_EQ(item.Encoding(), expected[i].encoding);
    EXPECT_EQ(item.Data(), expected[i].data);
  }
}

TEST(Parser, AttachmentNamesWithControlCharactersAreSavedWithout) {
  const TmsMessage m = ParseMessage(
      "From: a@b\r\nMIME-Version: 1.0\r\nContent-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename=\"=?iso-8859-1?Q?a=1B[2Jb=07c=09d=0De=0Af=7Fg=81.txt?=\"\r\n\r\nx\r\n");
  ASSERT_EQ(m.Attachments().Count(), 1);
  QTemporaryDir dir;
  // Escape, bell, tab, delete and the byte 0x81 each become an underscore, while the [2J after the
  // escape is plain text and stays.
  m.SaveAttachment(0, dir.path());
  // Line breaks decoded from a header are blanks by then.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a_[2Jb_c_d e f_g_.txt"});
}

// One message goes through the composer and the parser twice, first as MIME and then uuencoded.
// The copy taken before the first save is the reference for both and the source of the second.
TEST(Parser, ReadsBackWhatTheComposerWrote) {
  TmsMessage m;
  m.Sender().SetAddress("ann@example.org");
  m.Sender().SetName("Ann");
  m.Recipients().Add("bob@example.org", "Bob");
  m.Recipients().Add("carol@example.org", "C. Carol");
  m.CC().Add("cc@example.org", "");
  m.SetSubject("Round trip");
  m.Priority = ptLow;
  // Lines that are easy to lose on the way: an empty one, a lone dot, which ends a message in SMTP
  // and POP3, and one of 400 characters, longer than the 76 that quoted-printable allows.
  m.Body() = {"One", "", ".", QByteArray(400, 'w'), "Last"};
  TmsAttItem item;
  item.SetFileName("d.bin");
  // 300 values run past 255, so each byte value occurs at least once and 0 to 43 occur twice.
  for (int i = 0; i < 300; ++i) item.Data() += static_cast<char>(i);
  m.Attachments().Append(item);
  item.SetFileName("my notes.txt");
  // An equals sign starts an escape in quoted-printable, so it comes back intact only if writer
  // and reader agree on the encoding.
  item.Data() = "text\r\n= more\r\n";
  m.Attachments().Append(item);
  const TmsMessage original = m;
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  m.SaveToStream(buffer);
  TmsMessage back = ParseMessage(buffer.data());
  EXPECT_EQ(back.Sender().Name(), "Ann");
  EXPECT_EQ(back.Recipients().Items(1).Name(), "C. Carol");
  EXPECT_EQ(back.CC().Items(0).Address(), "cc@example.org");
  EXPECT_EQ(back.Priority, ptLow);
  EXPECT_EQ(back.Body(), original.Body());
  ASSERT_EQ(back.Attachments().Count(), 2);
  EXPECT_EQ(back.Attachments().Items(0).Data(), original.Attachments().Items(0).Data());
  EXPECT_EQ(back.Attachments().Items(1).Data(), original.Attachments().Items(1).Data());

  TmsMessage uu = original;
  uu.SetEncoding(meUU);
  QBuffer uuBuffer;
  uuBuffer.open(QIODevice::ReadWrite);
  uu.SaveToStream(uuBuffer);
  TmsMessage uuBack = ParseMessage(uuBuffer.data());
  EXPECT_EQ(uuBack.Encoding(), meUU);
  EXPECT_EQ(uuBack.Attachments().Items(0).Data(), original.Attachments().Items(0).Data());
  ASSERT_EQ(uuBack.Attachments().Count(), 2);
  EXPECT_EQ(uuBack.Attachments().Items(1).FileName(), "my notes.txt");  // a name with a blank stays whole
  EXPECT_EQ(uuBack.Recipients().Count(), 2);
}

TEST(Parser, EndsLinesAtCRLFOrAtEitherAlone) {
  // Runs of lines ending in CR alone before and after lines that end in LF: the stream may look
  // ahead for the next LF, never past a line it has to end first.
  TLineStream lines("a\rb\rc\r\nd\n\ne\r\rf\r\n\rg");
  // CR LF ends one line, while two CRs in a row end two, the second of them empty. The final g has
  // no line end and still counts as a line.
  const QList<QByteArray> expected{"a", "b", "c", "d", "", "e", "", "f", "", "g"};
  // The second round shows that Reset() also drops whatever the stream had learned by looking
  // ahead, not just its place in the text.
  for (int round = 0; round < 2; ++round) {
    QList<QByteArray> read;
    // Eof() turns true with the read that finds nothing more, not with the one that returns the
    // last line. So the loop reads first and tests afterwards; testing before the read would add
    // an empty line.
    for (QByteArray line = lines.ReadLine(); !lines.Eof(); line = lines.ReadLine()) read.append(line);
    EXPECT_EQ(read, expected) << "round " << round;
    lines.Reset();
  }
  // Two CRs in a row end the header here, just as an empty line does with the usual line ends.
  const TmsMessage m = ParseMessage("Subject: old mailer\r\rOne\rTwo\r\rThree\nFour\r\n");
  EXPECT_EQ(m.Body(), (TStrings{"One", "Two", "", "Three", "Four"}));
}

// Mostly a test that the parser returns at all: a crash, an uncaught exception or an endless loop
// fails it, and no particular result is expected of damaged text.
TEST(Parser, SurvivesDamagedInput) {
  QStringList names = QDir(Corpus()).entryList({"*.eml"});
  ASSERT_FALSE(names.isEmpty());
  // A fixed seed damages the same bytes in each run, so a failure can be repeated.
  QRandomGenerator random(57);
  for (const QString& name : names) {
    const QByteArray text = kw::test::ReadFile(Corpus() + '/' + name);
    // About 40 cuts spread over each message. The lower bound of 1 matters for a text under 40
    // bytes, where size / 40 is 0 and the loop would stand still.
    for (int cut = 0; cut < text.size(); cut += std::max<qsizetype>(1, text.size() / 40)) ParseMessage(text.left(cut));
    for (int round = 0; round < 40; ++round) {
      QByteArray damaged = text;
      for (int k = 0; k < 8; ++k) {
        const auto at = random.bounded(static_cast<int>(damaged.size()));
        // Bytes that carry structure in a header, a boundary or an encoding, so the damage hits
        // the parser's decisions more often than random letters would. The bound of 10 below has
        // to match the number of entries.
        static const char bytes[] = {'\r', '\n', '-', '=', '"', ';', ':', '\0', '\xff', ' '};
        damaged[at] = bytes[random.bounded(10)];
      }
      const TmsMessage m = ParseMessage(damaged);
      // A subject keeps its limit of 255 bytes even when the damage joins header lines.
      EXPECT_LE(m.Subject().size(), 255);
    }
  }
}

// A mail of countless tiny parts makes at most kMaxMessageParts of them and says it left the rest
// out; the first parts are read as ever, and a mail just within the bound loses nothing.
struct PartsCase {
  // The second field builds a message with about the wanted number of parts, so one test body can
  // serve shapes that the parser reads in different ways.
  const char* name;
  QByteArray (*text)(int parts);
};
void PrintTo(const PartsCase& c, std::ostream* os) { *os << c.name; }
class ManyParts : public testing::TestWithParam<PartsCase> {};

// The count includes the text part: MultipartOf(4) gives the body and the files f1, f2 and f3.
QByteArray MultipartOf(int parts) {
  QByteArray text = "Subject: many\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                    "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
  for (int i = 1; i < parts; ++i)
    text += "--b\r\nContent-Type: application/octet-stream; name=f" + QByteArray::number(i) + "\r\n\r\nx\r\n";
  return text + "--b--\r\n";
}

QByteArray NestedOf(int parts) {
  // Every file in a multipart of its own: the multiparts count as parts too.
  QByteArray text = "Subject: many\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                    "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
  // Each file costs two parts, its multipart and itself, hence the half. For parts = 10 the loop
  // makes 4 files, which with the body come to 9 parts.
  for (int i = 1; i < parts / 2; ++i)
    text += "--b\r\nContent-Type: multipart/mixed; boundary=c\r\n\r\n--c\r\nContent-Type: application/octet-stream; name=f" +
            QByteArray::number(i) + "\r\n\r\nx\r\n--c--\r\n";
  return text + "--b--\r\n";
}

// No MIME header at all: the files stand in the plain body as begin and end blocks, so the limit
// has to hold on that path too.
QByteArray UuencodedOf(int parts) {
  QByteArray text = "Subject: many\r\n\r\nbody\r\n";
  for (int i = 1; i < parts; ++i) text += "begin 644 f" + QByteArray::number(i) + "\r\n!>```\r\n`\r\nend\r\n";
  return text;
}

TEST_P(ManyParts, AreBoundedAndSaySo) {
  const TmsMessage many = ParseMessage(GetParam().text(kMaxMessageParts * 3));
  EXPECT_TRUE(many.PartsLeftOut);
  // The lower bound is a third because the nested shape spends two parts on each file and so
  // reaches about half of the limit.
  EXPECT_GT(many.Attachments().Count(), kMaxMessageParts / 3);
  EXPECT_LE(many.Attachments().Count(), kMaxMessageParts);
  EXPECT_EQ(many.Attachments().Items(0).FileName(), "f1");
  EXPECT_EQ(Normalized(JoinLines(many.Body())), "body");
  TmsMessage shown;
  // The flag has to travel with Assign, or a copy would pass for a complete message, and Clear has
  // to reset it before the object is used again.
  shown.Assign(many);
  EXPECT_TRUE(shown.PartsLeftOut);
  shown.Clear();
  EXPECT_FALSE(shown.PartsLeftOut);

  const TmsMessage within = ParseMessage(GetParam().text(kMaxMessageParts / 2));
  EXPECT_FALSE(within.PartsLeftOut);
  // The files are numbered from 1 without gaps, so the name of the last one equals the count
  // unless one was lost in between. A loss at the end would show in PartsLeftOut.
  EXPECT_EQ(within.Attachments().Items(within.Attachments().Count() - 1).FileName(),
            "f" + QByteArray::number(within.Attachments().Count()));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ManyParts,
                         testing::Values(PartsCase{"multipart", MultipartOf}, PartsCase{"nested multiparts", NestedOf},
                                         PartsCase{"uuencoded files", UuencodedOf}));

}  // namespace
