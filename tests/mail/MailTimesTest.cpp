// The times of the mail store: received, sent, filed and OutBox mail all keep local times in whole
// seconds, so they sort together by when they happened, in a zone east and one west of UTC; what
// the program writes carries its Date with the local offset.
#include <gmock/gmock.h>

#include <QLocale>
#include <QLineEdit>
#include <QRegularExpression>

#include "mail/MailFetch.h"
#include "mail/MailStore.h"
#include "mail/ui/MailSendFrm.h"
#include "tests/mail/MailTabFixture.h"
#include "tests/mail/Peers.h"
#include "tests/support/TestSupport.h"

namespace kw::mail::test {
namespace {

// A Date header value of a UTC time, written in the zone `offsetMinutes` east of UTC.
QByteArray DateIn(const QDateTime& utc, int offsetMinutes) {
  const QDateTime there = utc.toOffsetFromUtc(offsetMinutes * 60);
  const int minutes = std::abs(offsetMinutes);
  return QLocale::c().toString(there, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
         (offsetMinutes < 0 ? " -" : " +") + QByteArray::number(minutes / 60 * 100 + minutes % 60).rightJustified(4, '0');
}

QByteArray Received(const QByteArray& subject, const QByteArray& date) {
  return "From: friend@x.test\r\nTo: me@home.test\r\nSubject: " + subject + "\r\nDate: " + date + "\r\n\r\nHi\r\n";
}

struct ZoneCase {
  const char* tz;          // POSIX form: "JST-9" is nine hours east of UTC
  const char* dateOffset;  // how the Date headers written here end
};
void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.tz; }

class MailTimesTest : public MailTabFixture, public testing::WithParamInterface<ZoneCase> {
 protected:
  void SetUp() override {
    MailTabFixture::SetUp();
    SetTimeZone(GetParam().tz);
    SetSetting(13, QStringLiteral("me@home.test"));
  }
  // Fetches the mailbox of a scripted POP3 server holding `messages`.
  void FetchFrom(const QList<QByteArray>& messages) {
    kw::test::ScriptedServer pop("+OK ready", kw::test::PopScript(messages));
    for (TmsCustomPOP* client : {static_cast<TmsCustomPOP*>(&data_->MlmsPOP), static_cast<TmsCustomPOP*>(&data_->MlRmtPOP)}) {
      client->Server = pop.Server();
      client->UserName = "me";
      client->Password = "secret";
    }
    TMailFetch fetch(*data_);
    EXPECT_EQ(fetch.Fetch(), messages.size());
  }
  QString Rows() const { return Sql(QStringLiteral("select Subject, MailDate || ' ' || MailTime from email order by MailDate, MailTime")); }
  static QString Local(const QDateTime& utc) { return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
};

TEST_P(MailTimesTest, SentAndReceivedMailSortTogetherByWhenItHappened) {
  QDateTime utc = QDateTime::currentDateTimeUtc();
  utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
  const QDateTime twoHoursAgo = utc.addSecs(-7200), oneHourAgo = utc.addSecs(-3600);
  FetchFrom({Received("two hours ago", DateIn(twoHoursAgo, 0)), Received("one hour ago", DateIn(oneHourAgo, 330))});

  kw::test::SmtpRecorder smtp;
  ASSERT_TRUE(smtp.Running());
  accounts_.Append();
  accounts_.FieldByName(QStringLiteral("SmtpServer")).SetAsString(smtp.Server());
  accounts_.FieldByName(QStringLiteral("SmtpUserName")).SetAsString(QStringLiteral("me"));
  accounts_.Post();
  words::TkwRichEdit document;
  document.setPlainText(QStringLiteral("Hello"));
  TMailSendForm form(*data_, document, window_.get());
  form.FormShow();
  form.MlSendEditTo->setText(QStringLiteral("friend@x.test"));
  form.MlSendEditSubject->setText(QStringLiteral("sent now"));
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnOkClick();
  ASSERT_EQ(smtp.Records().size(), 1);

  const QStringList rows = Rows().split('\n');
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toStdString(), ("two hours ago|" + Local(twoHoursAgo)).toStdString());
  EXPECT_EQ(rows[1].toStdString(), ("one hour ago|" + Local(oneHourAgo)).toStdString());
  EXPECT_TRUE(rows[2].startsWith(QStringLiteral("sent now|"))) << rows[2].toStdString();
  // What went out says when, in local time with the local offset, as its row does.
  const QRegularExpressionMatch date =
      QRegularExpression(QStringLiteral("\r\nDate: \\w{3}, (\\d\\d \\w{3} \\d{4} \\d\\d:\\d\\d:\\d\\d) ([-+]\\d{4})\r\n"))
          .match(QString::fromLatin1(smtp.Records()[0].data));
  ASSERT_TRUE(date.hasMatch()) << smtp.Records()[0].data.toStdString();
  EXPECT_EQ(date.captured(2), QLatin1String(GetParam().dateOffset));
  EXPECT_EQ(QLocale::c().toDateTime(date.captured(1), QStringLiteral("dd MMM yyyy HH:mm:ss")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            rows[2].mid(rows[2].indexOf('|') + 1));
}

TEST_P(MailTimesTest, TheOutBoxSentAfterAFetchKeepsWholeSeconds) {
  kw::test::SmtpRecorder smtp;
  ASSERT_TRUE(smtp.Running());
  AddMessage(QStringLiteral("OutBox"), QStringLiteral("friend@x.test"), QStringLiteral("queued"),
             "From: me@home.test\r\nTo: friend@x.test\r\nSubject: queued\r\n\r\nHi\r\n");
  TMailFetch fetch(*data_);
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  EXPECT_EQ(fetch.SendOutBox(smtp.Server()), 1);
  const QString row = Sql(QStringLiteral("select MailCategory, MailDate || ' ' || MailTime from email"));
  EXPECT_THAT(row.toStdString(), testing::MatchesRegex("Sent\\|[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
  const QDateTime stored = QDateTime::fromString(row.mid(5), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  EXPECT_LE(before.toLocalTime(), stored) << "the time of sending, local";
  EXPECT_LE(stored, QDateTime::currentDateTime());
}

INSTANTIATE_TEST_SUITE_P(Zones, MailTimesTest,
                         testing::Values(ZoneCase{"JST-9", "+0900"}, ZoneCase{"EST5", "-0500"}),
                         [](const testing::TestParamInfo<ZoneCase>& info) {
                           return std::string(info.param.tz[0] == 'J' ? "East" : "West");
                         });

}  // namespace
}  // namespace kw::mail::test
