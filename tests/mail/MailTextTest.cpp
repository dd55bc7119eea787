// Mail text as shown: header words and body parts read in their declared charsets, and attachment
// names in the RFC 2231 forms. The messages are made by python3's email package.

#include <gtest/gtest.h>

#include "mail/MailText.h"
#include "mail/msDecoder.h"
#include "tests/mail/MessageText.h"
#include "tests/support/TestSupport.h"

namespace kw::mail {
namespace {

using kw::test::ParseMessage;

struct HeaderCase {
  const char* name;
  const char* raw;
  const char16_t* shown;
};

class HeaderWordsShown : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderWordsShown, AreReadInTheirOwnCharset) {
  EXPECT_EQ(HeaderText(GetParam().raw), QString::fromUtf16(GetParam().shown));
}

const HeaderCase kHeaderCases[] = {
    {"Utf8Base64", "=?utf-8?b?R3LDvMOfZSBhdXMgS8O2bG4=?=", u"Grüße aus Köln"},
    {"Latin1Quoted", "=?ISO-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?=", u"Grüße aus Köln"},
    {"Windows1252Euro", "=?windows-1252?Q?100_=80?=", u"100 €"},
    {"Latin2", "=?iso-8859-2?q?=A3=F3d=BC?=", u"Łódź"},
    {"AdjacentWordsLoseTheBlankBetween", "=?utf-8?q?K=C3=B6?= =?utf-8?q?ln?= und mehr", u"Köln und mehr"},
    {"PlainTextAroundAWord", "Re: =?utf-8?q?Z=C3=BCrich?= news", u"Re: Zürich news"},
    {"UnknownCharsetReadsAsAnsi", "=?x-unknown?q?caf=E9?=", u"café"},
    {"RawUtf8OutsideWords", "Gr\xC3\xBC\xC3\x9F" "e", u"Grüße"},
    {"RawAnsiOutsideWords", "caf\xE9", u"café"},
    {"NoWordsAtAll", "plain subject", u"plain subject"},
};

INSTANTIATE_TEST_SUITE_P(Mail, HeaderWordsShown, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A message built by python3's email package from a small script.
QByteArray PythonMessage(const QString& script) {
  const auto result = kw::test::RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  return result.out;
}

constexpr char kPrologue[] =
    "import sys\n"
    "from email.message import EmailMessage\n"
    "from email import policy\n"
    "m = EmailMessage()\n"
    "m['From'] = 'J\\u00fcrgen M\\u00fcller <jm@example.test>'\n"
    "m['To'] = 'you@example.test'\n"
    "m['Subject'] = 'Gr\\u00fc\\u00dfe aus K\\u00f6ln'\n";

TEST(MailText, BodyAndHeadersOfAUtf8MessageShowAsWritten) {
  const TmsMessage message = ParseMessage(PythonMessage(QString::fromLatin1(kPrologue) +
                                                 "m.set_content('Sch\\u00f6ne Gr\\u00fc\\u00dfe\\n\\u20ac 5\\n', charset='utf-8', cte='8bit')\n"
                                                 "sys.stdout.buffer.write(m.as_bytes(policy=policy.SMTP))\n"));
  EXPECT_EQ(FieldText(message.Headers(), "Subject"), QStringLiteral("Grüße aus Köln"));
  QString name, address;
  SenderText(message, name, address);
  EXPECT_EQ(name, QStringLiteral("Jürgen Müller"));
  EXPECT_EQ(address, QStringLiteral("jm@example.test"));
  EXPECT_EQ(message.BodyCharSet().toLower(), QByteArray("utf-8"));
  EXPECT_EQ(BodyText(message).mid(0, 2), (QStringList{QStringLiteral("Schöne Grüße"), QStringLiteral("€ 5")}));
}

TEST(MailText, TheFirstTextPartOfAMultipartKeepsItsCharset) {
  const TmsMessage message = ParseMessage(PythonMessage(QString::fromLatin1(kPrologue) +
                                                 "m.set_content('\\u0141\\u00f3d\\u017a', charset='iso-8859-2')\n"
                                                 "m.add_attachment(b'data', maintype='application', subtype='octet-stream', filename='a.bin')\n"
                                                 "sys.stdout.buffer.write(m.as_bytes(policy=policy.SMTP))\n"));
  EXPECT_EQ(message.BodyCharSet().toLower(), QByteArray("iso-8859-2"));
  EXPECT_EQ(BodyText(message).value(0), QStringLiteral("Łódź"));
  ASSERT_EQ(message.Attachments().Count(), 1);
  EXPECT_EQ(message.Attachments().Items(0).FileName(), QByteArray("a.bin"));
}

TEST(MailText, AnUndeclaredBodyReadsAsBefore) {
  const TmsMessage message = ParseMessage("From: a@b.test\r\nSubject: x\r\n\r\ncaf\xE9\r\n");
  EXPECT_TRUE(message.BodyCharSet().isEmpty());
  EXPECT_EQ(BodyText(message).value(0), QStringLiteral("café"));
}

struct NameCase {
  const char* name;
  const char* disposition;
  const char* fileName;  // ANSI bytes, or UTF-8 where the ANSI code page cannot hold a letter
};

class AttachmentNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(AttachmentNames, AreDecodedThenMadePlain) {
  const QByteArray text = QByteArray("From: a@b.test\r\nMIME-Version: 1.0\r\n"
                                     "Content-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
                                     "--XX\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                                     "--XX\r\nContent-Type: application/octet-stream\r\n"
                                     "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; ") +
                          GetParam().disposition + "\r\n\r\nZGF0YQ==\r\n--XX--\r\n";
  const TmsMessage message = ParseMessage(text);
  ASSERT_EQ(message.Attachments().Count(), 1);
  EXPECT_EQ(message.Attachments().Items(0).FileName(), QByteArray(GetParam().fileName));
  EXPECT_EQ(message.Attachments().Items(0).Data(), QByteArray("data"));
}

const NameCase kNameCases[] = {
    {"Rfc2231Utf8", "filename*=utf-8''Z%C3%BCrich.txt", "Z\xFCrich.txt"},
    {"Rfc2231InPieces", "filename*0*=utf-8''Z%C3%BC; filename*1*=rich; filename*2=.txt", "Z\xFCrich.txt"},
    {"Rfc2231Latin1WithLanguage", "filename*=iso-8859-1'de'Gr%FC%DFe.doc", "Gr\xFC\xDF" "e.doc"},
    {"NameIsNotFoundInsideAnotherParameter", "xfilename=wrong.txt; filename=right.txt", "right.txt"},
    {"PlainQuoted", "filename=\"report 1.pdf\"", "report 1.pdf"},
    {"FolderPartsAreDropped", "filename*=utf-8''..%2F..%2Fetc%2Fpasswd", "passwd"},
    {"Rfc2231CzechBeyondAnsi", "filename*=utf-8''%C5%BElu%C5%A5ou%C4%8Dk%C3%BD.txt", "žluťoučký.txt"},
    {"EncodedWordJapanese", "filename=\"=?UTF-8?B?5pel5pys6KqeLnR4dA==?=\"", "日本語.txt"},
    {"RawUtf8Russian", "filename=\"Отчёт.pdf\"", "Отчёт.pdf"},
    {"Rfc2231LineBreaksAreBlanks", "filename*=utf-8''a%0D%0Ab%00.pdf", "a  b .pdf"},
    {"Rfc2231PiecesLineBreaksAreBlanks", "filename*0*=utf-8''a%0D; filename*1*=%0Ab.pdf", "a  b.pdf"},
};

INSTANTIATE_TEST_SUITE_P(Mail, AttachmentNames, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A message whose only text is HTML sent in base64 before a file: its text is the body, as python's
// get_body finds it, and the file the one attachment.
TEST(MailText, AnHtmlTextInBase64BeforeAFileIsTheBody) {
  const TmsMessage message = ParseMessage(PythonMessage(QString::fromLatin1(kPrologue) +
                                                 "m.set_content('<p>Gr\\u00fc\\u00dfe</p>\\n', subtype='html', cte='base64')\n"
                                                 "m.add_attachment(b'%PDF-1.4', maintype='application', subtype='pdf', filename='a.pdf')\n"
                                                 "assert m.get_body().get_content() == '<p>Gr\\u00fc\\u00dfe</p>\\n'\n"
                                                 "sys.stdout.buffer.write(m.as_bytes(policy=policy.SMTP))\n"));
  EXPECT_EQ(BodyText(message), QStringList{QStringLiteral("<p>Grüße</p>")});
  ASSERT_EQ(message.Attachments().Count(), 1);
  EXPECT_EQ(message.Attachments().Items(0).FileName(), QByteArray("a.pdf"));
  EXPECT_EQ(message.Attachments().Items(0).Data(), QByteArray("%PDF-1.4"));
}

// An encoded word where the address goes is kept as written: decoded, it could end the address.
TEST(MailText, AnEncodedWordInTheSendersOrReplyAddressIsNotDecoded) {
  const QByteArray word = "=?us-ascii?q?eve=40evil=2Eorg=3E_NOTIFY=3DNEVER?=";
  const TmsMessage message = ParseMessage("From: =?utf-8?q?Ev=C3=A9?= <" + word + ">\r\nSubject: s\r\n\r\nx\r\n");
  QString name, address;
  SenderText(message, name, address);
  EXPECT_EQ(name, QStringLiteral("Evé"));
  EXPECT_EQ(address, QString::fromLatin1(word));
  EXPECT_EQ(ReplyAddressText(message), QString::fromLatin1(word));
  // A reply goes where Reply-To says, read as strictly as From.
  const TmsMessage replyTo =
      ParseMessage("From: ann@x.test\r\nReply-To: =?utf-8?q?Ev=C3=A9?= <" + word + ">\r\nSubject: s\r\n\r\nx\r\n");
  EXPECT_EQ(ReplyAddressText(replyTo), QString::fromLatin1(word));
}

// A reply goes to every address Reply-To lists, as written; a group lists its members, an address
// too long to be one is none, and without an address the reply goes to the sender.
struct ReplyToCase {
  const char* name;
  QByteArray replyTo;
  QString expected;
};
void PrintTo(const ReplyToCase& c, std::ostream* os) { *os << c.name; }
class ReplyTo : public testing::TestWithParam<ReplyToCase> {};

TEST_P(ReplyTo, GivesTheReplysAddresses) {
  const TmsMessage message = ParseMessage("From: Ann <ann@x.test>\r\n" + GetParam().replyTo + "Subject: s\r\n\r\nx\r\n");
  EXPECT_EQ(ReplyAddressText(message), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReplyTo,
    testing::Values(ReplyToCase{"None", "", "ann@x.test"},
                    ReplyToCase{"List", "Reply-To: a@x.example, b@y.example\r\n", "a@x.example, b@y.example"},
                    ReplyToCase{"FoldedList", "Reply-To: \"Doe, J\" <a@x.example>,\r\n B <b@y.example>\r\n", "a@x.example, b@y.example"},
                    ReplyToCase{"QuotedAngle", "Reply-To: \"a<b\" <dan.c@example.org>\r\n", "dan.c@example.org"},
                    ReplyToCase{"EmptyGroup", "Reply-To: undisclosed-recipients:;\r\n", "ann@x.test"},
                    ReplyToCase{"Group", "Reply-To: Team: a@x.example, B <b@y.example>;\r\n", "a@x.example, b@y.example"},
                    ReplyToCase{"Empty", "Reply-To: \r\n", "ann@x.test"},
                    // Cut to what a field holds, the first would be an address at bank.example.
                    ReplyToCase{"TooLongAnAddress",
                                "Reply-To: <" + QByteArray(242, 'a') + "@bank.example-not.evil.example>, b@y.example\r\n",
                                "b@y.example"},
                    ReplyToCase{"OnlyATooLongAddress", "Reply-To: " + QByteArray(300, 'a') + "@x.example\r\n", "ann@x.test"}),
    [](const testing::TestParamInfo<ReplyToCase>& info) { return std::string(info.param.name); });

// A body past what the view shows is cut after a whole letter: the pair of units of one outside
// the basic plane, a letter with its combining accent, a flag of two regional indicators.
TEST(MailText, TheViewCutsALongBodyAfterAWholeLetter) {
  // Lines of 998 letters, each taking 1,000 of the room with its line break, up to the last 1,000.
  const QByteArray full = QByteArray(998, 'a') + "\r\n";
  const QByteArray lines = full.repeated(kMaxViewCharacters / 1000 - 1);
  for (const QString& letter : {QStringLiteral("\U0001F600"), QStringLiteral("e\u0301"), QStringLiteral("e\u0301\u0327"),
                                QStringLiteral("\U0001F1E9\U0001F1EA")}) {
    for (qsizetype into = 1; into < letter.size(); ++into) {
      const QString last = QString(1000 - into, QLatin1Char('a')) + letter + QStringLiteral("zz");
      const TmsMessage message = ParseMessage("From: a@b.test\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
                                              lines + last.toUtf8() + "\r\n");
      const QString view = MessageViewText(message, false);
      const qsizetype end = view.indexOf(QStringLiteral("\r\n\r\n[This message is too long to be shown whole"));
      ASSERT_GT(end, 0) << letter.size() << " units, cut " << into;
      const qsizetype start = view.lastIndexOf(QStringLiteral("\r\n"), end - 1) + 2;
      EXPECT_EQ(view.mid(start, end - start), QString(1000 - into, QLatin1Char('a'))) << letter.size() << " units, cut " << into;
    }
  }
}

TmsMessage Utf8Message(const QString& body) {
  return ParseMessage("From: a@b.test\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body.toUtf8() +
                      "\r\nend\r\n");
}

QString Marks(char32_t mark, int count) { return QString::fromUcs4(&mark, 1).repeated(count); }

const QString kMarksNote = QStringLiteral("marks in a row: the marks after the 30th are left out here");

struct MarksCase {
  const char* name;
  QString body;
  QString shown;  // empty: the body as it stands
};

// Every script shows as written, in the view and in a reply; a letter keeps at most 30 marks in a
// row (format characters between them neither count nor end the row), the rest noted.
class MarksShown : public ::testing::TestWithParam<MarksCase> {};

TEST_P(MarksShown, InTheViewAndInAReply) {
  const QString& body = GetParam().body;
  const QString shown = GetParam().shown.isEmpty() ? body : GetParam().shown;
  const TmsMessage message = Utf8Message(body);
  const QString view = MessageViewText(message, false);
  EXPECT_TRUE(view.contains(QStringLiteral("\r\n\r\n") + shown + QStringLiteral("\r\nend"))) << view.toStdString();
  EXPECT_EQ(view.contains(kMarksNote), shown != body);
  const QString reply = QuotedReplyText(message, QStringLiteral("a@b.test"));
  EXPECT_TRUE(reply.startsWith(QStringLiteral("a@b.test  wrote:\r\n> ") + shown + QStringLiteral("\r\n> end\r\n")))
      << reply.toStdString();
  EXPECT_EQ(reply.contains(kMarksNote), shown != body);
}

const QString kA = QStringLiteral("a");
const MarksCase kMarksCases[] = {
    {"VietnameseDecomposed", QStringLiteral("Tie\u0302\u0301ng Vie\u0323\u0302t co\u0301 da\u0302\u0301u"), {}},
    {"Hindi", QStringLiteral("हिन्दी क्षत्रिय श्रृंखला"), {}},
    {"HebrewWithPointsAndCantillation", QStringLiteral("בְּרֵאשִׁ֖ית בָּרָ֣א"), {}},
    {"TibetanStack", QStringLiteral("བསྒྲུབས་ཧཱུྃ"), {}},
    {"EmojiSequences", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 \U0001F44D\U0001F3FD 1\uFE0F\u20E3"), {}},
    {"Flags", QStringLiteral("\U0001F1E9\U0001F1EA \U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"), {}},
    {"ThirtyMarks", kA + Marks(0x301, 30), {}},
    {"ThirtyOneMarks", kA + Marks(0x301, 31), kA + Marks(0x301, 30)},
    {"AThousandMarksOnEachLetter", (kA + Marks(0x301, 1000)).repeated(3), (kA + Marks(0x301, 30)).repeated(3)},
    {"MarksOfTwoClasses", kA + QStringLiteral("\u0301\u0316").repeated(20), kA + QStringLiteral("\u0301\u0316").repeated(15)},
    {"JoinersBetweenMarks", kA + QStringLiteral("\u0301\u200C").repeated(40),
     kA + QStringLiteral("\u0301\u200C").repeated(30) + QStringLiteral("\u200C").repeated(10)},
    {"MarksOutsideTheBasicPlane", QStringLiteral("\U0001D49C") + Marks(0x1D167, 40), QStringLiteral("\U0001D49C") + Marks(0x1D167, 30)},
    {"EachLetterCountsAnew", kA + Marks(0x301, 40) + QStringLiteral("b") + Marks(0x308, 40),
     kA + Marks(0x301, 30) + QStringLiteral("b") + Marks(0x308, 30)},
};

INSTANTIATE_TEST_SUITE_P(Mail, MarksShown, ::testing::ValuesIn(kMarksCases),
                         [](const auto& info) { return std::string(info.param.name); });

const QString kPartedNote = QStringLiteral("characters: each is shown here as several lines.");

struct LongLineCase {
  const char* name;
  QString line;
  QStringList shown;  // the lines the view shows of it
};

// A body line past the longest shown as one is shown as several, parted where the wrap would part
// it: at the last place to break a line within the longest, else after the last whole letter. A
// reply quotes each of them after "> ". A note says so exactly when a line was parted.
class LongLinesShown : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLinesShown, InTheViewAndInAReply) {
  const LongLineCase& c = GetParam();
  const TmsMessage message = Utf8Message(c.line);
  const QString view = MessageViewText(message, false);
  EXPECT_TRUE(view.contains(QStringLiteral("\r\n\r\n") + c.shown.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nend")))
      << view.left(300).toStdString();
  EXPECT_EQ(view.contains(kPartedNote), c.shown.size() > 1);
  const QString reply = QuotedReplyText(message, QStringLiteral("a@b.test"));
  QString quoted = QStringLiteral("a@b.test  wrote:\r\n");
  for (const QString& line : c.shown) quoted += QStringLiteral("> ") + line + QStringLiteral("\r\n");
  EXPECT_TRUE(reply.startsWith(quoted + QStringLiteral("> end\r\n"))) << reply.left(300).toStdString();
  EXPECT_EQ(reply.contains(kPartedNote), c.shown.size() > 1);
}

const qsizetype kLongest = kMaxViewLineCharacters;
// Words of five letters and a blank: a place to break after each blank.
const QString kWords = QStringLiteral("abcd ").repeated(kLongest / 5 - 1);
const QString kHebrewWords = QStringLiteral("שלום ").repeated(kLongest / 5 - 1);
const QString kHan = QStringLiteral("中");
const QString kHanOutsideThePlane = QStringLiteral("\U00020000");
const QString kAccented = QStringLiteral("e\u0301");
const LongLineCase kLongLineCases[] = {
    {"AtTheLongestStaysWhole", QString(kLongest, QLatin1Char('x')), {QString(kLongest, QLatin1Char('x'))}},
    {"CjkAtTheLongestStaysWhole", kHan.repeated(kLongest), {kHan.repeated(kLongest)}},
    {"OneOverIsPartedAtTheBlankBefore", kWords + QStringLiteral("abcdefghij"), {kWords, QStringLiteral("abcdefghij")}},
    {"RightToLeftAtTheBlankBefore", kHebrewWords + QStringLiteral("עולמותיכםה"),
     {kHebrewWords, QStringLiteral("עולמותיכםה")}},
    {"NoPlaceToBreakAfterTheLongest", QString(2 * kLongest + 3, QLatin1Char('x')),
     {QString(kLongest, QLatin1Char('x')), QString(kLongest, QLatin1Char('x')), QStringLiteral("xxx")}},
    {"CjkBetweenTwoLetters", kHan.repeated(kLongest + 1), {kHan.repeated(kLongest), kHan}},
    // The longest would end inside a letter of two units, or between a letter and its accent.
    {"CjkOutsideTheBasicPlaneWhole", QStringLiteral("x") + kHanOutsideThePlane.repeated(kLongest / 2),
     {QStringLiteral("x") + kHanOutsideThePlane.repeated(kLongest / 2 - 1), kHanOutsideThePlane}},
    {"AccentsStayWithTheirLetter", QStringLiteral("x") + kAccented.repeated(kLongest / 2),
     {QStringLiteral("x") + kAccented.repeated(kLongest / 2 - 1), kAccented}},
};

INSTANTIATE_TEST_SUITE_P(Mail, LongLinesShown, ::testing::ValuesIn(kLongLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A header line past the longest is parted as a body line is, with the note.
TEST(MailText, ALongHeaderIsShownAsSeveralLines) {
  const QString words = QStringLiteral("word ").repeated(kMaxViewLineCharacters / 5);
  const TmsMessage message = ParseMessage("From: a@b.test\r\nSubject: " + words.toUtf8() + "\r\n\r\nbody\r\n");
  const QString view = MessageViewText(message, false);
  const QString subject = QStringLiteral("Subject:\t\t") + words.trimmed();
  const qsizetype first = subject.lastIndexOf(u' ', kMaxViewLineCharacters - 1) + 1;
  EXPECT_TRUE(view.contains(subject.left(first) + QStringLiteral("\r\n") + subject.mid(first) + QStringLiteral("\r\n\r\nbody")))
      << view.left(100).toStdString();
  EXPECT_TRUE(view.contains(kPartedNote));
}

// A reply is bounded as the view is, and all of it, note included, fits in what a document takes.
TEST(MailText, AReplyIsBoundedAsTheViewAndFitsADocument) {
  const QString line(60, QLatin1Char('x'));
  const QString tooLong = QuotedReplyText(Utf8Message((line + QStringLiteral("\n")).repeated(99000)), QStringLiteral("a@b.test"));
  EXPECT_LE(tooLong.size(), kMaxViewCharacters);
  EXPECT_TRUE(tooLong.endsWith(QStringLiteral("The whole message is kept in its mail file.]\r\n")));
  QStringList quoted = tooLong.split(QStringLiteral("\r\n")).mid(1);
  quoted = quoted.mid(0, quoted.indexOf(QString()));
  EXPECT_GT(quoted.size(), 70000);
  EXPECT_TRUE(line.startsWith(quoted.last().mid(2)) && quoted.last().size() < line.size() + 2) << "the last line cut";

  // One line of more than the room: shown as lines of at most the longest, with both notes.
  const QString oneLine = QuotedReplyText(Utf8Message(QString(kMaxViewCharacters + 10, QLatin1Char('z'))), QStringLiteral("a@b.test"));
  EXPECT_LE(oneLine.size(), kMaxViewCharacters);
  EXPECT_TRUE(oneLine.contains(QStringLiteral("> ") + QString(kMaxViewLineCharacters, QLatin1Char('z')) + QStringLiteral("\r\n> z")));
  EXPECT_TRUE(oneLine.contains(kPartedNote));
  EXPECT_TRUE(oneLine.contains(QStringLiteral("[This message is too long to be shown whole")));

  const QString tooMany = QuotedReplyText(Utf8Message(QStringLiteral("y\n").repeated(kMaxViewLines + 10)), QStringLiteral("a@b.test"));
  EXPECT_TRUE(tooMany.startsWith(QStringLiteral("a@b.test  wrote:\r\n") + QStringLiteral("> y\r\n").repeated(kMaxViewLines) +
                                 QStringLiteral("\r\n[This message is too long to be shown whole")));

  // Text nested past the bound the reader follows, longer than the room, with a line past the
  // longest, answered to an address of too many marks: quoted as written up to the room, with every
  // note, all within what a document takes.
  QByteArray nested = "From: a@b.test\r\nMIME-Version: 1.0\r\n";
  for (int level = 1; level <= kMaxNestedMultiparts + 1; ++level)
    nested += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(level) + "\r\n\r\n--b" + QByteArray::number(level) + "\r\n";
  nested += "Content-Type: text/plain\r\n\r\n" + QByteArray(kMaxViewLineCharacters + 1, 'y') + "\r\n" +
            (line.toLatin1() + "\r\n").repeated(99000);
  for (int level = kMaxNestedMultiparts + 1; level >= 1; --level) nested += "--b" + QByteArray::number(level) + "--\r\n";
  const QString deep = QuotedReplyText(ParseMessage(nested), QStringLiteral("a@b.test") + QString(40, QChar(0x301)));
  EXPECT_LE(deep.size(), kMaxViewCharacters);
  EXPECT_TRUE(deep.contains(QStringLiteral("  wrote:\r\n> --b%1\r\n").arg(kMaxNestedMultiparts + 1))) << deep.left(100).toStdString();
  for (const QString& note : {QStringLiteral("[This message is too long to be shown whole"), kMarksNote, kPartedNote})
    EXPECT_TRUE(deep.contains(note)) << note.toStdString();
  EXPECT_TRUE(deep.endsWith(QStringLiteral("[This message holds parts within parts more than %1 levels deep: what lies deeper is "
                                           "shown here as it is written, not read as parts. The whole message is kept in its "
                                           "mail file.]\r\n")
                                .arg(kMaxNestedMultiparts)));
}

// A header whose value begins on its next line is read whole, without a blank in front.
TEST(MailText, AFoldedTransferEncodingIsReadWhole) {
  const TmsMessage message = ParseMessage("From: a@b.test\r\nSubject:\r\n Hello\r\nMIME-Version: 1.0\r\n"
                                          "Content-Type: text/plain\r\nContent-Transfer-Encoding:\r\n base64\r\n\r\naGk=\r\n");
  EXPECT_EQ(FieldText(message.Headers(), "Subject"), QStringLiteral("Hello"));
  EXPECT_EQ(BodyText(message), QStringList{QStringLiteral("hi")});
}

TEST(MailText, PythonsSplitRfc2231NameComesThrough) {
  const TmsMessage message = ParseMessage(PythonMessage(QString::fromLatin1(kPrologue) +
                                                 "m.set_content('x')\n"
                                                 "m.add_attachment(b'data', maintype='text', subtype='plain', "
                                                 "filename='Z\\u00fcrich-' + 'x' * 80 + '.txt')\n"
                                                 "sys.stdout.buffer.write(m.as_bytes(policy=policy.SMTP))\n"));
  ASSERT_EQ(message.Attachments().Count(), 1);
  EXPECT_EQ(message.Attachments().Items(0).FileName(), QByteArray("Z\xFCrich-") + QByteArray(80, 'x') + ".txt");
}

}  // namespace
}  // namespace kw::mail
