// The composer: exact layouts, and every layout read back by python's email package.
#include <gmock/gmock.h>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "mail/msEncoder.h"
#include "mail/msMsg.h"
#include "tests/mail/MessageText.h"
#include "tests/support/TestSupport.h"

using namespace kw::mail;

namespace {

using kw::test::Normalized;

// Takes the message by reference because saving can change it: Headers loses the fields that the
// composer writes itself, as the plain layout test checks.
QByteArray Compose(TmsMessage& m) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  m.SaveToStream(buffer);
  return buffer.data();
}

// The type and encoding follow from the file name: a.pdf is expected to go out as application/pdf
// in Base64, b.bin as application/octet-stream, notes.txt as quoted-printable. A test that needs
// something else sets it on the returned item, after the name.
TmsAttItem Attachment(const QByteArray& name, const QByteArray& data) {
  TmsAttItem item;
  item.SetFileName(name);
  item.Data() = data;
  return item;
}

// Leaves the character set, body and attachments untouched, so a test that sets no character set
// relies on the default, which the plain layout writes as us-ascii. Bob is already recipient 0; a
// recipient added by a test comes after him.
TmsMessage Addressed() {
  TmsMessage m;
  m.Sender().SetName("Ann O. Smith");
  m.Sender().SetAddress("ann@example.org");
  m.Recipients().Add("bob@example.org", "Bob");
  m.SetSubject("Greetings");
  return m;
}

// Takes the first boundary in the text, which is the outer one when parts are nested. Without a
// match the result is empty, so the caller has to check for eight digits before building expected
// text from it.
QByteArray BoundaryOf(const QByteArray& text) {
  const auto match = QRegularExpression(R"re(boundary="([0-8]{8})")re").match(QString::fromLatin1(text));
  return match.captured(1).toLatin1();
}

// The hidden recipient must not show up anywhere in the text, and the receipt request carries the
// sender's address. A name holding a dot is quoted while Bob is not. Continued recipients are
// indented by ten blanks; carol has eleven because the blank between name and address is written
// even when the name is empty.
TEST(Composer, WritesThePlainLayout) {
  TmsMessage m = Addressed();
  m.Recipients().Add("carol@example.org", "");
  m.Recipients().Add("dan@example.org", "D. Dan");
  m.CC().Add("cc@example.org", "Cc");
  m.BCC().Add("hidden@example.org", "Hidden");
  m.Priority = ptHigh;
  m.ReturnReceipt = true;
  // Date has no counterpart among the message's own fields and is passed through. The other three
  // clash with fields the composer writes, and the old values 5, "old" and x/y must give way
  // instead of appearing a second time.
  m.Headers() = {"Date: Mon, 14 Dec 2026 05:00:00 +0000", "Subject: old", "X-Priority: 5", "Content-Type: x/y"};
  m.Body() = {"Hello", ".", ".x"};
  EXPECT_EQ(Compose(m),
            "From:     \"Ann O. Smith\" <ann@example.org>\r\n"
            "To:       Bob <bob@example.org>,\r\n"
            "           <carol@example.org>,\r\n"
            "          \"D. Dan\" <dan@example.org>\r\n"
            "CC:       Cc <cc@example.org>\r\n"
            "Return-Receipt-To: <ann@example.org>\r\n"
            "X-Priority: 1\r\n"
            "Date: Mon, 14 Dec 2026 05:00:00 +0000\r\n"
            "Subject: Greetings\r\n"
            "Mime-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            "Hello\r\n.\r\n.x\r\n");
  // Saving strips the clashing fields from Headers for good and keeps the rest, while the body
  // stays as it was, so the same message can be saved again.
  EXPECT_EQ(m.Headers(), TmsHeaders{"Date: Mon, 14 Dec 2026 05:00:00 +0000"});
  EXPECT_EQ(m.Body(), (TStrings{"Hello", ".", ".x"}));
}

// A line break in a subject, a name or an address (decoded from a message answered) would start a
// header line of its own.
TEST(Composer, WritesLineBreaksOfHeaderTextAsBlanks) {
  TmsMessage m = Addressed();
  m.SetSubject("Re: hi\r\nBcc: spy@evil.org\r\nContent-Type: text/html");
  // The address breaks its line with CR LF and the name with a lone LF, so both forms are covered.
  // CR and LF each turn into one blank, which is why the subject is expected with two blanks where
  // each CR LF stood.
  m.Recipients().Add("eve@evil.org\r\nX-Spy: 1", "Eve\nX-Name: 2");
  m.Body() = {"Hello"};
  const QByteArray text = Compose(m);
  const QByteArray headers = text.left(text.indexOf("\r\n\r\n"));
  EXPECT_TRUE(headers.contains("\r\nSubject: Re: hi  Bcc: spy@evil.org  Content-Type: text/html\r\n")) << headers.toStdString();
  // When the count of LF equals the count of CR LF there is no lone LF, and the next check says
  // the same of CR. Together they leave only proper line ends in the headers.
  EXPECT_EQ(headers.count('\n'), headers.count("\r\n"));
  EXPECT_EQ(headers.count('\r'), headers.count("\r\n"));
  for (const QByteArray& line : headers.split('\n'))
    EXPECT_FALSE(line.startsWith("Bcc:") || line.startsWith("X-Spy") || line.startsWith("X-Name")) << line.toStdString();
  // The subject still contains the words "Content-Type:", so the pattern includes the line break
  // before them and counts only real header lines.
  EXPECT_EQ(text.count("\r\nContent-Type:"), 1);
}

// The body is pure ASCII, so only its length calls for quoted-printable and the character set
// stays us-ascii. The first encoded line is 65 characters and the soft break "=", the same cut
// that the encoder's own tests expect.
TEST(Composer, MakesLongLinesQuotedPrintableUnderTheSameCharset) {
  TmsMessage m = Addressed();
  m.Sender().SetName("");
  m.Body() = {QByteArray(300, 'x')};
  const QByteArray text = Compose(m);
  EXPECT_TRUE(text.startsWith("From:      <ann@example.org>\r\n"));
  EXPECT_THAT(text.toStdString(), testing::HasSubstr("charset=\"us-ascii\"\r\n"
                                                     "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                                                     std::string(65, 'x') + "=\r\n"));
}

TEST(Composer, WritesTheMultipartLayout) {
  TmsMessage m = Addressed();
  m.Body() = {"Text"};
  // 57 bytes make exactly one base64 line of 76 characters (57 / 3 * 4), and an empty line follows
  // it before the boundary. The 58 bytes of the next file leave one byte for a second, short line,
  // and there the boundary follows at once. Only the last part of the path is written as the name.
  m.Attachments().Append(Attachment("/tmp/a.pdf", QByteArray(57, 'p')));
  m.Attachments().Append(Attachment("b.bin", QByteArray(58, 'q')));
  const QByteArray text = Compose(m);
  const QByteArray b = BoundaryOf(text);
  ASSERT_EQ(b.size(), 8);
  EXPECT_THAT(text.toStdString(),
              testing::EndsWith(("Mime-Version: 1.0\r\n"
                                 "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n"
                                 "This is a multipart message in MIME format\r\n\r\n"
                                 "--" + b + "\r\n"
                                 "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
                                 "Content-Transfer-Encoding: 7bit\r\n\r\n"
                                 "Text\r\n\r\n"
                                 "--" + b + "\r\n"
                                 "Content-Type: application/pdf; name=\"a.pdf\"\r\n"
                                 "Content-Transfer-Encoding: Base64\r\n"
                                 "Content-Disposition: attachment; filename=\"a.pdf\"\r\n\r\n" +
                                 QByteArray(57, 'p').toBase64() + "\r\n\r\n"
                                 "--" + b + "\r\n"
                                 "Content-Type: application/octet-stream; name=\"b.bin\"\r\n"
                                 "Content-Transfer-Encoding: Base64\r\n"
                                 "Content-Disposition: attachment; filename=\"b.bin\"\r\n\r\n" +
                                 QByteArray(57, 'q').toBase64() + "\r\n" + QByteArray("q").toBase64() + "\r\n"
                                 "--" + b + "--\r\n")
                                    .toStdString()));
}

TEST(Composer, NestsAnAlternativeBeforeTheOtherAttachments) {
  TmsMessage m = Addressed();
  m.Body() = {"Text"};
  // The html item named _alt.0 is another form of the body and not a file: it shares a
  // multipart/alternative part with the text, and its own part carries neither a name nor a
  // disposition.
  TmsAttItem html = Attachment("_alt.0", "<p>Text</p>");
  html.SetContentType("text/html");
  html.SetEncoding(aeQuotedPrintable);
  m.Attachments().Append(html);
  m.Attachments().Append(Attachment("r.pdf", "%PDF"));
  const QByteArray text = Compose(m);
  // Boundaries are collected in the order they are declared. The message header comes before the
  // parts, so the first is the outer one and the second belongs to the nested alternative.
  const QList<QByteArray> boundaries = [&] {
    QList<QByteArray> found;
    auto it = QRegularExpression(R"re(boundary="([0-8]{8})")re").globalMatch(QString::fromLatin1(text));
    while (it.hasNext()) found.append(it.next().captured(1).toLatin1());
    return found;
  }();
  ASSERT_EQ(boundaries.size(), 2);
  const QByteArray outer = boundaries[0], inner = boundaries[1];
  // The two blanks after "Content-Type:" in the nested part's header belong to the exact layout,
  // unlike the single blank elsewhere.
  EXPECT_THAT(text.toStdString(),
              testing::HasSubstr(("Content-Type:  multipart/alternative; boundary=\"" + inner + "\"\r\n"
                                  "Content-Transfer-Encoding: 7bit\r\n\r\n--" + inner + "\r\n"
                                  "Content-Type: text/plain")
                                     .toStdString()));
  // The inner boundary has to be closed before the outer one opens the next part; otherwise a
  // reader would take r.pdf for a third form of the body.
  EXPECT_THAT(text.toStdString(),
              testing::HasSubstr(("Content-Type: text/html\r\nContent-Transfer-Encoding: Quoted-Printable\r\n\r\n"
                                  "<p>Text</p>\r\n--" + inner + "--\r\n--" + outer + "\r\n"
                                  "Content-Type: application/pdf; name=\"r.pdf\"")
                                     .toStdString()));
  EXPECT_TRUE(text.endsWith("--" + outer + "--\r\n"));
}

// This layout has no MIME fields: the file follows the body as text between "begin" and "end". 45
// bytes fill one uuencoded line, a length character and 60 more, and two lines of length zero,
// each written as a grave accent, come before "end". The folder is dropped from the name.
TEST(Composer, WritesTheUUEncodedLayout) {
  TmsMessage m = Addressed();
  m.SetEncoding(meUU);
  m.Body() = {"See the file."};
  m.Attachments().Append(Attachment("dir/f.bin", QByteArray(45, 'u')));
  const QByteArray text = Compose(m);
  EXPECT_FALSE(text.contains("Mime-Version"));
  EXPECT_TRUE(text.endsWith("Subject: Greetings\r\n\r\nSee the file.\r\n\r\nbegin 600 f.bin\r\n" +
                            UUEncodeLine(QByteArray(45, 'u')) + "\r\n`\r\n`\r\nend\r\n"));
}

TEST(Composer, EncodesIso2022JpNamesAndSubject) {
  TmsMessage m = Addressed();
  m.SetCharSet(csISO2022jp);
  // The escape sequences switch to two-byte letters and back to ASCII, so this subject is one
  // letter, "%F". Its bytes are all 7-bit, which means that the encoded word cannot depend on
  // finding a byte above 7F.
  m.SetSubject("\x1b$B%F\x1b(B");
  const QByteArray text = Compose(m);
  EXPECT_THAT(text.toStdString(), testing::HasSubstr("Subject: =?ISO-2022-JP?B?"));
  EXPECT_THAT(text.toStdString(), testing::HasSubstr("charset=\"iso-2022-jp\""));
}

// What python's email package reads from a composed message.
struct PythonView {
  QJsonObject json;
  // The script sends field bytes as base64, because a JSON string holds only Unicode text and the
  // bytes may be in another character set. A missing key gives an empty result, so an absent field
  // fails the comparison in the test instead of stopping it.
  QByteArray Bytes(const char* key) const { return QByteArray::fromBase64(json[key].toString().toLatin1()); }
  QJsonArray Array(const char* key) const { return json[key].toArray(); }
};

// `exact`: python reads the bytes as a mail server hands them over, not as a text file.
PythonView ReadWithPython(TmsMessage& m, bool exact = false) {
  QTemporaryDir dir;
  const QString path = dir.filePath("m.eml");
  // Goes through SaveToFile, where Compose uses SaveToStream, so these tests cover the other way
  // out too. The folder is deleted on return, which is why the output is parsed here and not left
  // for the caller.
  m.SaveToFile(path);
  QStringList arguments{kw::test::SourcePath("tests/peers/mime_read.py")};
  if (exact) arguments.append(QStringLiteral("--exact"));
  const auto result = kw::test::RunProgram("/usr/bin/python3", arguments << path);
  // ASSERT_EQ needs a function returning void, so a failed run is only recorded here. The view is
  // then built from whatever was printed, and the caller's own checks go on to fail.
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  return {QJsonDocument::fromJson(result.out).object()};
}

// Compares the message's attachments, beginning at index `from`, with the parts python lists,
// which must come in the same order. The size check ends only this helper when it fails; the
// calling test runs on.
void ExpectAttachments(const PythonView& view, const TmsMessage& m, int from) {
  const QJsonArray parts = view.Array("attachments");
  ASSERT_EQ(parts.size(), m.Attachments().Count() - from);
  for (int i = from; i < m.Attachments().Count(); ++i) {
    const TmsAttItem& item = m.Attachments().Items(i);
    const QJsonObject part = parts[i - from].toObject();
    const QByteArray data = QByteArray::fromBase64(part["data"].toString().toLatin1());
    SCOPED_TRACE(item.FileName().toStdString());
    EXPECT_EQ(part["type"].toString().toLatin1(), item.ContentType().toLower());
    // Every byte, and every line of a text (python reads its line ends as LF), none added.
    if (item.Encoding() == aeBase64)
      EXPECT_EQ(data, item.Data());
    else
      EXPECT_EQ(QByteArray(data).replace("\r\n", "\n"), QByteArray(item.Data()).replace("\r\n", "\n"));
  }
}

TEST(ComposerWithPython, PlainLayoutsGiveTheSameFieldsAndText) {
  for (const TCharSet charSet : {csUSASCII, csISO8859}) {
    TmsMessage m = Addressed();
    m.SetCharSet(charSet);
    m.Recipients().Add("carol@example.org", "Carol");
    m.CC().Add("cc@example.org", "C. C.");
    m.BCC().Add("hidden@example.org", "");
    // The lines bring together what a transport or the encoder could damage: a byte above 7F, an
    // equals sign, a line too long to go out whole, an empty line and a lone dot. The byte E9 is
    // present under us-ascii as well, and must come back as the same byte.
    m.Body() = {"Caf\xe9 = coffee", QByteArray(300, 'y') + " end", "", ".", "last"};
    const PythonView view = ReadWithPython(m);
    // An address is a pair, the name in base64 first and the address as plain text second. The
    // "to" and "cc" lists hold one such pair for each person.
    EXPECT_EQ(view.Array("from")[1].toString(), "ann@example.org");
    EXPECT_EQ(QByteArray::fromBase64(view.Array("from")[0].toString().toLatin1()), "Ann O. Smith");
    ASSERT_EQ(view.Array("to").size(), 2);
    EXPECT_EQ(view.Array("to")[1].toArray()[1].toString(), "carol@example.org");
    EXPECT_EQ(view.Array("cc")[0].toArray()[1].toString(), "cc@example.org");
    // The script gives only a flag for this field, which must be false because a hidden recipient
    // may not be named in the text.
    EXPECT_FALSE(view.json["bcc"].toBool());
    EXPECT_EQ(view.Bytes("subject"), "Greetings");
    EXPECT_EQ(Normalized(view.Bytes("body")), Normalized(JoinLines(m.Body())));
    EXPECT_TRUE(view.Array("defects").isEmpty());
  }
}

// Names as address books hold them ("Smith, John", a company with a colon) name one person each,
// for python and for our own parser.
// A Japanese subject too long for one encoded word within the field goes out as one word that
// closes, cut after a whole letter: python reads the start of the subject, not the word's raw text.
TEST(ComposerWithPython, ALongJapaneseSubjectIsCutAfterAWholeLetter) {
  TmsMessage m = Addressed();
  m.SetCharSet(csISO2022jp);
  // Each "Js9p=q" is three letters of two bytes, so the subject has 120 letters and, with its two
  // escape sequences, 246 bytes, or 328 in base64. Within the 255 characters that the coder tests
  // allow a word, 18 go to its frame; 236 base64 characters then hold 177 bytes, which is 85
  // letters besides the escapes. Hence the lower bound of 80.
  m.SetSubject("\x1b$B" + QByteArray("Js9p=q").repeated(40) + "\x1b(B");  // 報告書 forty times
  const PythonView view = ReadWithPython(m);
  const QString subject = view.json["text"].toObject()["subject"].toString();
  EXPECT_GT(subject.size(), 80);
  EXPECT_TRUE(QStringLiteral("報告書").repeated(40).startsWith(subject)) << subject.toStdString();
}

// Commas, colons, semicolons, parentheses, quotes and backslashes have a meaning of their own in
// an address list. If one were written bare, a name could split into two addresses or lose part of
// itself as a comment, so both the count and each name are compared.
TEST(ComposerWithPython, NamesWithSpecialsStayOneAddress) {
  const QByteArray names[] = {"Smith, John", "Sales: Europe", "Ann (home)",        "a@b c",
                              "Ann; Bob",    "Doe, Jane",     "Bob \"B\" Smith, Jr", "C:\\Users, \"x\"",
                              "Dr. Who"};
  TmsMessage m = Addressed();
  m.Sender().SetName(names[0]);
  // Bob has to go, so that recipient i carries names[i]. The count also numbers the addresses: it
  // is read before the new entry is added, giving p0, p1 and so on.
  m.Recipients().Clear();
  for (const QByteArray& name : names) m.Recipients().Add("p" + QByteArray::number(m.Recipients().Count()) + "@example.org", name);
  const PythonView view = ReadWithPython(m);
  EXPECT_EQ(QByteArray::fromBase64(view.Array("from")[0].toString().toLatin1()), names[0]);
  ASSERT_EQ(view.Array("to").size(), std::ssize(names));
  TmsMessage read;
  QBuffer composed;
  composed.open(QIODevice::ReadWrite);
  m.SaveToStream(composed);
  // Saving leaves the buffer's position at its end, so without this step the parser would find
  // nothing to read.
  composed.seek(0);
  read.LoadFromStream(composed);
  EXPECT_EQ(read.Sender().Name(), names[0]);
  ASSERT_EQ(read.Recipients().Count(), std::ssize(names));
  for (int i = 0; i < std::ssize(names); ++i) {
    const QJsonArray pair = view.Array("to")[i].toArray();
    EXPECT_EQ(QByteArray::fromBase64(pair[0].toString().toLatin1()), names[i]);
    EXPECT_EQ(pair[1].toString().toLatin1(), m.Recipients().Items(i).Address());
    EXPECT_EQ(read.Recipients().Items(i).Name(), names[i]);
  }
}

// Text in any language, as the windows fill it: UTF-8 names, subject and body, with a signature
// line ending in a blank and a line long enough to be cut, come back whole; plain ASCII stays 7bit.
struct Utf8Case {
  // Becomes the last part of the test's name, so it has to be unique in the list and made of
  // characters that gtest accepts there, letters and digits.
  const char* name;
  QString text;
};
// gtest finds this overload through the type's namespace and shows the case's name in a failure,
// instead of dumping the bytes of the object.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class ComposerUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(ComposerUtf8, PythonReadsBackExactlyWhatWasTyped) {
  const QString& typed = GetParam().text;
  TmsMessage m;
  m.SetCharSet(csUTF8);
  const QString firstWord = typed.section(' ', 0, 0);
  m.Sender().SetName(firstWord.toUtf8());
  m.Sender().SetAddress("ann@example.org");
  m.Recipients().Add("bob@example.org", typed.toUtf8());
  m.Recipients().Add("carol@example.org", "Carol C.");
  // The two blanks after "Re:" are deliberate: a run of blanks is easily folded into one when a
  // header is written or read, and it must come back as typed.
  m.SetSubject(("Re:  " + typed).toUtf8());
  // Five lines: the text, an empty line, the text twelve times over and so long enough to be cut,
  // "-- " and "Ann". The third and fourth end in a blank, which is lost in transit unless it goes
  // encoded. The body read back has one more line end because the last line is closed too.
  const QString body = typed + "\n\n" + (typed + ' ').repeated(12) + "\n-- \nAnn";
  for (const QString& line : body.split('\n')) m.Body().append(line.toUtf8());
  const PythonView view = ReadWithPython(m);
  const QJsonObject text = view.json["text"].toObject();
  EXPECT_EQ(text["subject"].toString(), "Re:  " + typed);
  EXPECT_EQ(text["from"].toArray()[0].toString(), firstWord);
  EXPECT_EQ(text["to"].toArray()[0].toArray()[0].toString(), typed);
  EXPECT_EQ(text["to"].toArray()[1].toArray()[0].toString(), QStringLiteral("Carol C."));
  EXPECT_EQ(text["body"].toString(), body + '\n');
  EXPECT_EQ(text["charset"].toString(), QStringLiteral("utf-8"));
  EXPECT_TRUE(view.Array("defects").isEmpty());
  // Every header line is ASCII.
  QBuffer composed;
  composed.open(QIODevice::ReadWrite);
  m.SaveToStream(composed);
  const QByteArray headers = composed.data().left(composed.data().indexOf("\r\n\r\n"));
  // Where char is signed, bytes from 80 up are negative, so this comparison refuses them together
  // with NUL.
  EXPECT_TRUE(std::all_of(headers.begin(), headers.end(), [](char c) { return c > 0; })) << headers.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ComposerUtf8,
    testing::Values(Utf8Case{"Cyrillic", QStringLiteral("Привет из Москвы")},
                    Utf8Case{"Greek", QStringLiteral("Καλημέρα κόσμε, τι κάνεις;")},
                    Utf8Case{"CJK", QStringLiteral("你好，世界。こんにちは、世界。안녕하세요 세계")},
                    Utf8Case{"Emoji", QStringLiteral("Party 🎉🥳 at 8 👋🏽 ok")},
                    Utf8Case{"Latin", QStringLiteral("Grüße aus Köln – €100, Danke schön")}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

// Choosing UTF-8 does not by itself force an encoding: "Hello" stays 7bit under the utf-8 label.
// In the second round the two bytes of ö go as =C3=B6 and the blanks at the line ends as =20. The
// subject's six bytes become eight base64 characters in one encoded word.
TEST(Composer, WritesPlainUtf8TextAs7bitAndTheRestQuotedPrintable) {
  TmsMessage m = Addressed();
  m.SetCharSet(csUTF8);
  m.Body() = {"Hello"};
  EXPECT_THAT(Compose(m).toStdString(), testing::EndsWith("Subject: Greetings\r\nMime-Version: 1.0\r\n"
                                                           "Content-Type: text/plain; charset=\"utf-8\"\r\n"
                                                           "Content-Transfer-Encoding: 7bit\r\n\r\nHello\r\n"));
  m.Body() = {"Danke sch\xc3\xb6n ", "-- "};
  m.SetSubject("Sch\xc3\xb6n");
  EXPECT_THAT(Compose(m).toStdString(),
              testing::EndsWith("Subject: =?utf-8?B?U2Now7Zu?=\r\nMime-Version: 1.0\r\n"
                                "Content-Type: text/plain; charset=\"utf-8\"\r\n"
                                "Content-Transfer-Encoding: quoted-printable\r\n\r\nDanke sch=C3=B6n=20\r\n--=20\r\n"));
}

TEST(ComposerWithPython, AttachmentsKeepTheirBytes) {
  QByteArray binary;
  // 7 shares no factor with 256, so the first 256 steps already produce every byte value once,
  // NUL, CR and LF among them.
  for (int i = 0; i < 1000; ++i) binary += static_cast<char>(i * 7);
  TmsMessage m = Addressed();
  m.Body() = {"See attached."};
  m.Attachments().Append(Attachment("notes.txt", "line one\r\nline = two\r\n\xe9t\xe9\r\n"));
  // A backslash path is cut down to its last part just as one with slashes is; the name check
  // further down expects data.bin.
  m.Attachments().Append(Attachment("C:\\docs\\data.bin", binary));
  m.Attachments().Append(Attachment("empty.pdf", ""));
  // 114 bytes are exactly two base64 lines of 57, the case where the data ends together with a
  // line. The empty file before it is the other edge, a part with no data line at all.
  m.Attachments().Append(Attachment("exact.bin", QByteArray(114, 'e')));
  // This text has no final line break and the next one ends in an empty line. Between them they
  // show that the break written before a boundary is neither added to the data nor taken from it.
  m.Attachments().Append(Attachment("unended.txt", "data"));
  m.Attachments().Append(Attachment("blank.txt", "data\r\n\r\n"));
  const PythonView view = ReadWithPython(m);
  EXPECT_EQ(Normalized(view.Bytes("body")), "See attached.");
  ExpectAttachments(view, m, 0);
  EXPECT_EQ(view.Array("attachments")[1].toObject()["name"].toString(), "data.bin");
  EXPECT_TRUE(view.Array("defects").isEmpty());
}

// A text file goes out quoted-printable and comes back byte for byte, to python and to our own
// parser, alone in the message or beside a body, whatever its line ends.
struct TextFileCase {
  const char* name;
  QByteArray data;
};
void PrintTo(const TextFileCase& c, std::ostream* os) { *os << c.name; }

class ComposerTextAttachment : public testing::TestWithParam<TextFileCase> {};

TEST_P(ComposerTextAttachment, ArrivesByteForByte) {
  const QByteArray& data = GetParam().data;
  // Without a body the attachment is the whole message and its data ends with the text; with one
  // it is a part whose data is ended by a boundary. The final line break is at risk in a different
  // way in each.
  for (const bool withBody : {false, true}) {
    SCOPED_TRACE(withBody ? "multipart" : "single");
    TmsMessage m = Addressed();
    if (withBody) m.Body() = {"See attached."};
    m.Attachments().Append(Attachment("notes.txt", data));
    // In base64 the bytes would come back whatever the line ends were, and the test would prove
    // nothing about quoted-printable, so it stops here if the encoding differs.
    ASSERT_EQ(m.Attachments().Items(0).Encoding(), aeQuotedPrintable);
    const QByteArray composed = Compose(m);
    // Exact reading is needed because python's text mode turns CR LF and a lone CR into LF, which
    // would hide the very differences these cases are about.
    const PythonView view = ReadWithPython(m, true);
    ASSERT_EQ(view.Array("attachments").size(), 1);
    EXPECT_EQ(QByteArray::fromBase64(view.Array("attachments")[0].toObject()["data"].toString().toLatin1()), data);
    EXPECT_TRUE(view.Array("defects").isEmpty());
    const TmsMessage read = kw::test::ParseMessage(composed);
    ASSERT_EQ(read.Attachments().Count(), 1);
    EXPECT_EQ(read.Attachments().Items(0).Data(), data);
    if (withBody) EXPECT_EQ(read.Body(), TStrings{"See attached."});
    // The text on the wire is lines of CR LF, none a lone "." or longer than quoted-printable
    // allows (76 characters), none holding DEL.
    const QByteArray text = composed.mid(composed.indexOf("\r\n\r\n") + 4);
    // Splitting at LF leaves the CR on the end of a line, so a CR is allowed there and nowhere
    // else. In the multipart layout this text also includes the boundaries and the headers of the
    // parts, which have to keep to the same limits.
    for (const QByteArray& line : text.split('\n')) {
      EXPECT_FALSE(line.contains('\r') && !line.endsWith('\r')) << line.toStdString();
      EXPECT_NE(line, ".\r");
      EXPECT_LE(QByteArray(line).replace('\r', "").size(), 76) << line.toStdString();
      EXPECT_FALSE(line.contains('\x7f'));
    }
  }
}

// The cases sit where the encoder has a choice to make. The run of 65 x is the shortest that the
// coder tests show being cut, with an empty line after the soft break, and 64 y and a blank put a
// trailing blank at that same spot. Lone dots and lines starting "From " go encoded, and the "=3D"
// in the data must not be taken for an escape.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, ComposerTextAttachment,
    testing::Values(TextFileCase{"Lf", "para one\n\npara two\n"}, TextFileCase{"LfCode", "int main() {\n\n  return 0;\n}\n"},
                    TextFileCase{"LfRun", "a\n\n\n\nb\n"}, TextFileCase{"LfEnd", "x\n\n"},
                    TextFileCase{"CrLf", "para one\r\n\r\npara two\r\n"}, TextFileCase{"CrLfRun", "\r\n\r\n\r\nx\r\n\r\n"},
                    TextFileCase{"LoneCr", "old\rmac\r\rtext\r"}, TextFileCase{"Mixed", "a\r\nb\nc\rd\n\re\r\r\nf"},
                    TextFileCase{"NoFinalBreak", "abc"}, TextFileCase{"OnlyBreaks", "\n"}, TextFileCase{"OnlyCrLf", "\r\n"},
                    TextFileCase{"Empty", ""},
                    TextFileCase{"TrailingBlanks", "blank \ntab\t\nboth \t \r\nend  "},
                    TextFileCase{"DotsAndFrom", ".\n.\r\n..x\nFrom me\r\nFrom you\n.\r\n."},
                    TextFileCase{"Equals", "a=b\n=3D\n=\r\nx=\n"},
                    TextFileCase{"LongLines", QByteArray(300, 'w') + '\n' + QByteArray("word ").repeated(60) + "\r\n" +
                                                 QByteArray(65, 'x') + "\n" + QByteArray(64, 'y') + ' ' + "\n"},
                    TextFileCase{"EightBit", "Gr\xc3\xbc\xc3\x9f\xc3\xa9\n\xe9t\xe9\r\n\xff\x00\x1a\x7f\n"},
                    TextFileCase{"LongEightBitLines", QByteArray("\xc3\xa9t\xc3\xa9 ").repeated(40) + "\n" +
                                                          QByteArray(200, '\x7f') + "\r\nFrom " + QByteArray(100, '\xff')}),
    [](const testing::TestParamInfo<TextFileCase>& info) { return std::string(info.param.name); });

// Attachment names in any language, or holding quotes or a line break, reach the other mailer and
// our own reader whole, in the single-attachment and the multipart layouts, with every header line
// in 7-bit text.
class ComposerAttachmentName : public testing::TestWithParam<QString> {};

TEST_P(ComposerAttachmentName, PythonReadsTheNameAsItWasOnDisk) {
  const QString name = GetParam();
  for (const bool withBody : {false, true}) {
    SCOPED_TRACE(withBody ? "multipart" : "single");
    TmsMessage m = Addressed();
    if (withBody) m.Body() = {"See attached."};
    // The name is given as a full path, so the folder must be gone from what python and our own
    // reader report.
    m.Attachments().Append(Attachment(PathToBytes("/home/user/" + name), "data"));
    const PythonView view = ReadWithPython(m);
    ASSERT_EQ(view.Array("attachments").size(), 1);
    EXPECT_EQ(view.Array("attachments")[0].toObject()["name"].toString(), name);
    EXPECT_TRUE(view.Array("defects").isEmpty());
    const QByteArray composed = Compose(m);
    EXPECT_TRUE(std::all_of(composed.begin(), composed.end(), [](char c) { return c > 0; }));
    // Long names have to be spread over several header lines to pass this. The case of forty
    // letters is 120 bytes in UTF-8 even before it is encoded, more than one line may hold.
    for (const QByteArray& line : composed.split('\n')) EXPECT_LT(line.size(), 100) << line.toStdString();
    const TmsMessage read = kw::test::ParseMessage(composed);
    ASSERT_EQ(read.Attachments().Count(), 1);
    // python gives the line break in the name back, while our own reader turns it into a blank, as
    // it does for header text. The name is copied first because replace changes the string it is
    // called on.
    EXPECT_EQ(read.Attachments().Items(0).FileName(), PathToBytes(QString(name).replace('\n', ' ')));  // as headers read
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ComposerAttachmentName,
                         testing::Values(QStringLiteral("Z\u00fcrich Gr\u00fc\u00dfe.txt"),
                                         QStringLiteral("\u017elu\u0165ou\u010dk\u00fd k\u016f\u0148.txt"),
                                         QStringLiteral("\u041e\u0442\u0447\u0451\u0442.pdf"),
                                         QStringLiteral("\u65e5\u672c\u8a9e\u306e\u6587\u66f8 \U0001F600.bin"),
                                         QString(40, QChar(0x6587)) + QStringLiteral(".doc"),
                                         QStringLiteral("my \"draft\", v2.txt"), QStringLiteral("line\nbreak.txt")));

TEST(ComposerWithPython, SingleAttachmentAndAlternativeLayouts) {
  TmsMessage single = Addressed();
  single.Attachments().Append(Attachment("report.pdf", QByteArray(200, '\x01')));
  ExpectAttachments(ReadWithPython(single), single, 0);

  TmsMessage alternative = Addressed();
  alternative.Body() = {"Plain"};
  TmsAttItem html = Attachment("_alt.0", "<b>Plain</b>");
  html.SetContentType("text/html");
  html.SetEncoding(aeQuotedPrintable);
  alternative.Attachments().Append(html);
  // The type is worked out from what the message holds: a body with an _alt item is an alternative
  // before anything is saved.
  ASSERT_EQ(alternative.ContentType(), "multipart/alternative");
  const PythonView view = ReadWithPython(alternative);
  EXPECT_EQ(Normalized(view.Bytes("body")), "Plain");
  ExpectAttachments(view, alternative, 0);

  // Starts from a copy of a message that has already been saved, and adding to the copy must leave
  // the first one alone. The extra file moves the alternative one level down, yet the html still
  // counts as attachment 0 for python, so the comparison starts at 0 here too.
  TmsMessage nested = alternative;
  nested.Attachments().Append(Attachment("r.pdf", "%PDF-1.4"));
  const PythonView nestedView = ReadWithPython(nested);
  EXPECT_EQ(Normalized(nestedView.Bytes("body")), "Plain");
  ExpectAttachments(nestedView, nested, 0);
  EXPECT_TRUE(nestedView.Array("defects").isEmpty());
}

TEST(ComposerWithPython, EncodedNamesAreDecoded) {
  TmsMessage m = Addressed();
  m.SetCharSet(csISO2022jp);
  const QByteArray jis = "\x1b$B%F%9%H\x1b(B";
  m.Sender().SetName(jis);
  m.SetSubject(jis);
  m.Body() = {"body"};
  const PythonView view = ReadWithPython(m);
  // The expected value is the original ISO-2022-JP bytes, escapes included, and not UTF-8: the
  // script hands back what the encoded word holds in the word's own character set.
  EXPECT_EQ(view.Bytes("subject"), jis);
  EXPECT_EQ(QByteArray::fromBase64(view.Array("from")[0].toString().toLatin1()), jis);
}

}  // namespace
