// Fetching through the Email tab's Get button against real peers: dovecot serving a Maildir seeded
// from python3's email package, aiosmtpd recording the OutBox, and a scripted POP3 server that
// drops the connection in the middle of a message.

#include <gmock/gmock.h>

#include <QDir>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QProcess>
#include <QTimer>
#include <QLabel>
#include <QTcpSocket>
#include <QToolButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QRegularExpression>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string_view>
#include <unistd.h>

#include "mail/MailStore.h"
#include "mail/VardEncryption.h"
#include "platform/core/SuiteGlobals.h"
#include "tests/support/QueuedInput.h"
#include "tests/mail/MailTabFixture.h"
#include "tests/mail/Peers.h"
#include "controls/adblist.h"
#include "controls/kwStatus.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/SyscallTrace.h"
#include "tests/support/TestSupport.h"

namespace kw::mail::test {
namespace {

using kw::test::Dovecot;
using kw::test::ScriptedServer;
using kw::test::SmtpRecorder;

// Messages made by python3's email package (tests/peers/mail_corpus.py), in order.
QList<QByteArray> Corpus(int count, bool spam) {
  QTemporaryDir out;
  QStringList args{kw::test::SourcePath(QStringLiteral("tests/peers/mail_corpus.py")), out.path(), QString::number(count)};
  if (spam) args.append(QStringLiteral("spam"));
  const auto made = kw::test::RunProgram(QStringLiteral("/usr/bin/python3"), args);
  EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
  QList<QByteArray> texts;
  for (const QString& name : QDir(out.path()).entryList(QDir::Files, QDir::Name))
    texts.append(kw::test::ReadFile(out.filePath(name)));
  EXPECT_EQ(texts.size(), count);
  return texts;
}

class FetchTest : public MailTabFixture {
 protected:
  void AddAccount(const QString& popServer, const QString& smtpServer = {}, const QString& user = QStringLiteral("testuser")) {
    accounts_.Append();
    accounts_.FieldByName(QStringLiteral("PopServer")).SetAsString(popServer);
    accounts_.FieldByName(QStringLiteral("PopUserName")).SetAsString(user);
    accounts_.FieldByName(QStringLiteral("PopPassword")).SetAsString(QStringLiteral("secret"));  // stored scrambled
    accounts_.FieldByName(QStringLiteral("SmtpServer")).SetAsString(smtpServer);
    accounts_.Post();
  }
  // Files `text` in the OutBox and sends it through Get to `smtp`, the account's POP3 server having
  // no mail: `click` clicks Get, answered as Fetch() does; it may set a limit or watch around the click.
  void GetSendingOutBox(SmtpRecorder& smtp, const QByteArray& text, const std::function<void()>& click);
  // The Get button with the account picker answered OK and the closing box acknowledged.
  void Fetch() {
    dialogs_.OnModal([](QDialog& picker) {
      EXPECT_EQ(picker.windowTitle(), QStringLiteral("  Select POP Server"));
      return static_cast<int>(ui::mrOk);
    });
    dialogs_.AnswerMessage(ui::mrOk);
    tab_->MlBtnGetNewMailClick();
  }
  QList<QByteArray> StoredTexts() const {
    QList<QByteArray> texts;
    for (const QString& number : Sql(QStringLiteral("SELECT RecordNum FROM email ORDER BY RecordNum")).split('\n', Qt::SkipEmptyParts))
      texts.append(kw::test::ReadFile(MessageFileName(number.toInt())));
    return texts;
  }
  // tests/peers/mail_hostile.py serving the files of `box`, and an account on it.
  std::unique_ptr<kw::test::PeerProcess> HostileMailbox(const QString& box, const QString& user = QStringLiteral("testuser")) {
    auto peer = std::make_unique<kw::test::PeerProcess>(
        QStringLiteral("/usr/bin/python3"),
        QStringList{kw::test::SourcePath(QStringLiteral("tests/peers/mail_hostile.py")), QStringLiteral("pop3"), box});
    AddAccount(peer->Host(), {}, user);
    return peer;
  }
  void ExpectIdle() const {
    EXPECT_TRUE(tab_->MlBtnGetNewMail->isEnabled());
    EXPECT_FALSE(tab_->MlBtnCancel->isVisible());
    EXPECT_EQ(data_->MlmsMsg.Tag, 0);
    EXPECT_TRUE(data_->MlmsPOP.Password.isEmpty()) << "the password lives only for the fetch";
    EXPECT_TRUE(data_->MlRmtPOP.Password.isEmpty());
  }
};

QList<QByteArray> Sorted(QList<QByteArray> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST_F(FetchTest, SpamIsDeletedOnTheServerAndTheRestStoredThenDeleted) {
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  const QList<QByteArray> corpus = Corpus(200, true);
  for (const QByteArray& text : corpus) dovecot.Seed(text);
  AddAccount(dovecot.Server());
  SetSetting(50, QStringLiteral("WIN money"));
  SetSetting(51, QString());
  SetSetting(100, QStringLiteral("spammer@bad.test"));
  EXPECT_NE(Sql(QStringLiteral("SELECT PopPassword FROM mailaccts")), QStringLiteral("secret"));

  Fetch();
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM email WHERE MailCategory = 'InBox'")), QStringLiteral("180"));
  QList<QByteArray> wanted;
  for (int i = 0; i < corpus.size(); ++i)
    if (i % 20 != 0 && i % 20 != 10) wanted.append(corpus[i]);
  EXPECT_EQ(Sorted(StoredTexts()), Sorted(wanted)) << "files hold the messages as the server sent them";
  EXPECT_TRUE(dovecot.Messages().isEmpty());
  EXPECT_EQ(Sql(QStringLiteral("SELECT SenderName, SenderAddress, MailDate, MailTime, Subject FROM email WHERE SenderAddress = "
                               "'sender1@example.test'")),
            QStringLiteral("Jürgen 1|sender1@example.test|2024-03-01|09:37:00|Grüße 1 aus Köln"));
  EXPECT_EQ(tab_->MlLblEmailsNum->text(), QStringLiteral("180"));
  EXPECT_EQ(SettingsMemo->Line(29), QStringLiteral("180"));
}

// Cancel while a spam notice shows finds no connection to break: the fetch still ends there,
// deleting and storing nothing.
TEST_F(FetchTest, CancelDuringASpamNoticeEndsTheFetch) {
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  const QList<QByteArray> corpus = Corpus(20, true);
  for (const QByteArray& text : corpus) dovecot.Seed(text);
  AddAccount(dovecot.Server());
  SetSetting(50, QStringLiteral("WIN money"));
  SetSetting(51, QString());
  // A pause no test waits out: only the Cancel can end it.
  tab_->SpamPauseMs = 600000;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!tab_->MlStatusBar->Panels(0)->text().startsWith(QStringLiteral("Deleting message"))) return;
    watch.stop();
    QTest::mouseClick(tab_->MlBtnCancel, Qt::LeftButton);
  });
  watch.start(5);
  dialogs_.OnModal([](QDialog&) { return static_cast<int>(ui::mrOk); });
  EXPECT_THROW(tab_->MlBtnGetNewMailClick(), kw::mail::ECanceledError);
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM email")), QStringLiteral("0"));
  EXPECT_EQ(dovecot.Messages().size(), corpus.size());
}

TEST_F(FetchTest, LeaveOnServerKeepsTheMessagesThereAndStoresThemAgain) {
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  for (const QByteArray& text : Corpus(5, false)) dovecot.Seed(text);
  AddAccount(dovecot.Server());
  SetSetting(26, QStringLiteral("Yes"));
  Fetch();
  EXPECT_EQ(dovecot.Messages().size(), 5);
  Fetch();
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM email")), QStringLiteral("10"));
  EXPECT_EQ(dovecot.Messages().size(), 5);
  ExpectIdle();
}

// A POP3 mailbox that deletes only at QUIT, as servers do, and drops the connection halfway
// through one RETR of the first session that retrieves.
struct DroppingMailbox {
  QList<QByteArray> messages;
  QList<int> ids;
  QList<int> marked;
  QTcpSocket* session = nullptr;
  int dropAt = 3;
  bool dropped = false;
  bool pipelining = false;  // announced among the capabilities

  ScriptedServer::Script Script() {
    return [this](QTcpSocket& c, const QByteArray& line) {
      if (&c != session) {
        session = &c;
        marked.clear();
      }
      const QList<QByteArray> words = line.split(' ');
      const QByteArray command = words.value(0).toUpper();
      const int n = words.value(1).toInt();
      auto reply = [&](const QByteArray& text) { c.write(text + "\r\n"); };
      if (command == "UIDL" && words.size() == 1) {
        QByteArray list = "+OK\r\n";
        for (int i = 0; i < ids.size(); ++i) list += QByteArray::number(i + 1) + " id" + QByteArray::number(ids[i]) + "\r\n";
        return void(c.write(list + ".\r\n"));
      }
      auto body = [](const QByteArray& text) {
        QByteArray out;
        for (const QByteArray& l : text.split('\n')) out += (l.startsWith('.') ? "." + l : l) + '\n';
        return out;
      };
      if (command == "USER" || command == "PASS") return reply("+OK");
      if (command == "STAT") return reply("+OK " + QByteArray::number(messages.size()) + " 1000");
      if (command == "LIST" && words.size() == 1) {
        QByteArray list = "+OK\r\n";
        for (int i = 0; i < messages.size(); ++i)
          list += QByteArray::number(i + 1) + ' ' + QByteArray::number(messages[i].size()) + "\r\n";
        return void(c.write(list + ".\r\n"));
      }
      if (command == "CAPA" && pipelining) return void(c.write("+OK\r\nPIPELINING\r\n.\r\n"));
      if (n < 1 || n > messages.size()) {
        if (command != "QUIT") return reply("-ERR no such message");
        std::sort(marked.rbegin(), marked.rend());
        for (int index : marked) messages.removeAt(index), ids.removeAt(index);
        marked.clear();
        reply("+OK bye");
        c.disconnectFromHost();
        return;
      }
      const QByteArray& text = messages[n - 1];
      if (command == "LIST") return reply("+OK " + QByteArray::number(n) + ' ' + QByteArray::number(text.size()));
      if (command == "UIDL") return reply("+OK " + QByteArray::number(n) + " id" + QByteArray::number(ids[n - 1]));
      if (command == "DELE") {
        marked.append(n - 1);
        return reply("+OK");
      }
      if (command == "TOP") return void(c.write("+OK\r\n" + body(text.left(text.indexOf("\r\n\r\n") + 2)) + ".\r\n"));
      if (command != "RETR") return reply("-ERR what?");
      if (!dropped && n == dropAt) {
        dropped = true;
        c.write("+OK\r\n" + text.left(text.size() / 2));
        c.flush();
        c.abort();
        return;
      }
      c.write("+OK\r\n" + body(text) + ".\r\n");
    };
  }
};

TEST_F(FetchTest, AFetchCutOffMidMessageKeepsWhatWasStoredAndTheNextOneStoresNoDuplicates) {
  DroppingMailbox mailbox;
  for (int i = 0; i < 5; ++i) {
    mailbox.messages.append("From: s" + QByteArray::number(i) + "@x.test\r\nSubject: m" + QByteArray::number(i) +
                            "\r\n\r\nline one of " + QByteArray::number(i) + "\r\n" + QByteArray(300, 'x') + "\r\n");
    mailbox.ids.append(i);
  }
  ScriptedServer server("+OK ready", mailbox.Script());
  AddAccount(server.Server());
  dialogs_.OnModal([](QDialog&) { return static_cast<int>(ui::mrOk); });
  EXPECT_ANY_THROW(tab_->MlBtnGetNewMailClick());
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT Subject FROM email ORDER BY RecordNum")), QStringLiteral("m0\nm1"));
  EXPECT_EQ(mailbox.messages.size(), 5) << "nothing is deleted without the session's QUIT";

  // The same account with its server spelled anew.
  accounts_.Edit();
  accounts_.FieldByName(QStringLiteral("PopServer")).SetAsString(server.Server().replace(QLatin1String("127.0.0.1"), QLatin1String("LocalHost")));
  accounts_.Post();
  Fetch();
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT Subject FROM email ORDER BY RecordNum")), QStringLiteral("m0\nm1\nm2\nm3\nm4"));
  EXPECT_TRUE(mailbox.messages.isEmpty());
}

// Server ids are unique only within a mailbox: after the account is edited to another user or
// server, ids the new mailbox shares with the old one's notes are not taken for stored.
class EditedAccountTest : public FetchTest, public testing::WithParamInterface<bool> {};

TEST_P(EditedAccountTest, FetchesTheNewMailboxWhoseIdsTheOldOneHadNoted) {
  const bool otherUser = GetParam();
  DroppingMailbox mailbox;
  mailbox.dropAt = 0;
  for (int i = 0; i < 2; ++i) {
    mailbox.messages.append("From: a@x.test\r\nSubject: ann" + QByteArray::number(i) + "\r\n\r\nhers\r\n");
    mailbox.ids.append(i);
  }
  ScriptedServer server("+OK ready", mailbox.Script());
  AddAccount(server.Server());
  Fetch();
  ExpectIdle();
  ASSERT_TRUE(mailbox.messages.isEmpty());
  // The other mailbox was opened in the same second: its messages carry the same ids.
  for (int i = 0; i < 2; ++i) {
    mailbox.messages.append("From: b@x.test\r\nSubject: bob" + QByteArray::number(i) + "\r\n\r\nhis\r\n");
    mailbox.ids.append(i);
  }
  ScriptedServer other("+OK ready", mailbox.Script());
  accounts_.Edit();
  if (otherUser)
    accounts_.FieldByName(QStringLiteral("PopUserName")).SetAsString(QStringLiteral("bob"));
  else
    accounts_.FieldByName(QStringLiteral("PopServer")).SetAsString(other.Server());
  accounts_.Post();
  Fetch();
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT Subject FROM email ORDER BY RecordNum")), QStringLiteral("ann0\nann1\nbob0\nbob1"));
}

INSTANTIATE_TEST_SUITE_P(FetchTest, EditedAccountTest, testing::Bool());

TEST_F(FetchTest, SendsTheUserNameAsUtf8) {
  DroppingMailbox mailbox;
  mailbox.dropAt = 0;
  ScriptedServer server("+OK ready", mailbox.Script());
  AddAccount(server.Server(), {}, QStringLiteral("jos\u00e9\u0142"));
  Fetch();
  ExpectIdle();
  EXPECT_THAT(server.Received, testing::Contains(QByteArray("USER jos\xc3\xa9\xc5\x82")));
}

// tests/peers/mail_hostile.py: a mailbox of three whose last message never ends, in RETR or in TOP
// by the user name (the headers are read with TOP while a spam line is set). The fetch fails with
// the reason, the last message is neither stored nor taken off the server, and no QUIT commits the
// deletions of the others (their ids are noted instead). What arrived is held once: at most the
// 256 MB limit, what Qt took of the kernel's socket buffer (on a busy machine a full buffer can be
// taken twice before the text is read out) and a little more, taken in far fewer allocations than
// lines (an array for each line would cost the sanitizer's build a record each).
class EndlessMessageTest : public FetchTest,
                           public testing::WithParamInterface<std::tuple<const char*, const char*, const char*>> {};

TEST_P(EndlessMessageTest, EndsTheFetchAndKeepsTheMessageOnTheServer) {
  const auto [user, stored, step] = GetParam();
  QTemporaryDir box;
  for (int i = 1; i <= 3; ++i)
    kw::test::WriteFile(box.filePath(QStringLiteral("m%1").arg(i)),
                        "From: s@x.test\r\nSubject: m" + QByteArray::number(i) + "\r\n\r\nbody\r\n");
  const auto peer = HostileMailbox(box.path(), QString::fromLatin1(user));
  ASSERT_TRUE(peer->Running());
  const quint16 port = peer->Port();
  SetSetting(50, QStringLiteral("no such subject"));
  dialogs_.OnModal([](QDialog&) { return static_cast<int>(ui::mrOk); });
  std::size_t peak = 0;
  std::size_t allocations = 0;
  try {
    kw::test::THeapWatch heap;
    const auto figures = qScopeGuard([&] { peak = heap.Peak(), allocations = heap.Allocations(); });
    tab_->MlBtnGetNewMailClick();
    ADD_FAILURE() << "the fetch ended";
  } catch (const kw::Exception& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Cannot %1 127.0.0.1:%2: the server sent more than 256 MB without ending the text")
                                   .arg(QLatin1String(step))
                                   .arg(port));
  }
  constexpr std::size_t kLimit = std::size_t(256) << 20;
  const std::size_t slack = 2 * std::size_t(kw::test::TcpReceiveBufferMax()) + (std::size_t(8) << 20);
  ASSERT_LT(slack, kLimit / 2) << "a second copy would pass unseen";
  EXPECT_LT(peak, kLimit + slack) << peak << " bytes held at once";
  EXPECT_LT(allocations, kLimit / 1000 / 2) << "lines of 1,000 bytes";
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT Subject FROM email ORDER BY RecordNum")), QString::fromLatin1(stored));
  EXPECT_EQ(QDir(AppDir() + QStringLiteral("Mail")).entryList({QStringLiteral("jm*")}, QDir::Files).size(),
            QString::fromLatin1(stored).split('\n', Qt::SkipEmptyParts).size());
  EXPECT_EQ(QDir(box.path()).entryList(QDir::Files).size(), 3);
}

INSTANTIATE_TEST_SUITE_P(FetchTest, EndlessMessageTest,
                         testing::Values(std::tuple("endless", "m1\nm2", "retrieve message 3 from"),
                                         std::tuple("endlesstop", "", "read the headers of message 3 on")));

TEST_F(FetchTest, AMessageWithALineOverOneMegabyteStaysOnTheServerAndTheOthersAreStored) {
  QTemporaryDir box;
  for (int i = 1; i <= 3; ++i)
    kw::test::WriteFile(box.filePath(QStringLiteral("m%1").arg(i)),
                        "From: s@x.test\r\nSubject: m" + QByteArray::number(i) + "\r\n\r\n" +
                            (i == 2 ? QByteArray(2 << 20, 'z') : QByteArray("body")) + "\r\n");
  const auto peer = HostileMailbox(box.path());
  ASSERT_TRUE(peer->Running());
  const quint16 port = peer->Port();
  dialogs_.AnswerMessage(ui::mrOk);  // what stayed on the server
  Fetch();
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT Subject FROM email ORDER BY RecordNum")), QStringLiteral("m1\nm3"));
  EXPECT_EQ(QDir(box.path()).entryList(QDir::Files), QStringList{QStringLiteral("m2")});
  EXPECT_TRUE(dialogs_.Messages().contains(
      QStringLiteral("Cannot retrieve message 2 from 127.0.0.1:%1: a line is longer than 1 MB; it stays on the server").arg(port)))
      << dialogs_.Messages().join('\n').toStdString();
}

TEST_F(FetchTest, TheOutBoxGoesOutAsStoredAndMovesToSent) {
  DroppingMailbox empty;
  ScriptedServer pop("+OK ready", empty.Script());
  SmtpRecorder smtp(QStringLiteral("reject.test"));
  ASSERT_TRUE(smtp.Running());
  AddAccount(pop.Server(), smtp.Server());
  QList<QByteArray> texts;
  for (int i = 0; i < 3; ++i) {
    texts.append("From: me@home.test\r\nTo: friend" + QByteArray::number(i) + "@x.test\r\nSubject: out " +
                 QByteArray::number(i) + "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nHello\r\n.dot line\r\n");
    AddMessage(QStringLiteral("OutBox"), QStringLiteral("friend@x.test"), QStringLiteral("out %1").arg(i), texts.last());
  }
  dialogs_.AnswerMessage(ui::mrYes);  // send the OutBox afterwards
  Fetch();
  ExpectIdle();
  const QList<kw::test::SmtpRecord> records = smtp.Records();
  ASSERT_EQ(records.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].data, texts[i]) << "byte for byte as stored";
    EXPECT_EQ(records[i].recipients, QList<QByteArray>{"friend" + QByteArray::number(i) + "@x.test"});
  }
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM email WHERE MailCategory = 'Sent'")), QStringLiteral("3"));
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM email WHERE MailCategory = 'OutBox'")), QStringLiteral("0"));
  EXPECT_EQ(dialogs_.Messages().last(), QStringLiteral("  E-Mail from OutBox has been sent!  "));
}

// Cancel while the OutBox goes out ends the SMTP session: the message stays in OutBox, nothing
// more reaches the server, and Get stays off until the cancelled run has ended.
TEST_F(FetchTest, CancelDuringTheOutBoxEndsTheSmtpSession) {
  DroppingMailbox empty;
  ScriptedServer pop("+OK ready", empty.Script());
  ScriptedServer smtp("220 ready", [this](QTcpSocket& c, const QByteArray& line) {
    if (line.startsWith("MAIL FROM")) {
      tab_->MlBtnCancel->click();  // and leave the command unanswered
      EXPECT_FALSE(tab_->MlBtnGetNewMail->isEnabled());
      tab_->MlBtnGetNewMail->click();
      return;
    }
    c.write("250 OK\r\n");
  });
  AddAccount(pop.Server(), smtp.Server());
  AddMessage(QStringLiteral("OutBox"), QStringLiteral("friend@x.test"), QStringLiteral("out"),
             "From: me@home.test\r\nTo: friend@x.test\r\nSubject: out\r\n\r\nHello\r\n");
  dialogs_.AnswerMessage(ui::mrYes);  // send the OutBox afterwards
  EXPECT_THROW(Fetch(), std::exception);
  ExpectIdle();
  EXPECT_EQ(std::count_if(smtp.Received.begin(), smtp.Received.end(),
                          [](const QByteArray& line) { return line.startsWith("MAIL FROM"); }),
            1);
  EXPECT_EQ(smtp.Connections, 1);
  EXPECT_EQ(Sql(QStringLiteral("SELECT MailCategory FROM email")), QStringLiteral("OutBox"));
}

// A password with letters beyond ASCII logs in as UTF-8: typed into the account, and stored
// scrambled in the Latin-1 form of earlier versions.
TEST_F(FetchTest, APasswordBeyondAsciiLogsIn) {
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  dovecot.AddUser(QStringLiteral("anna"), QStringLiteral(u"pässword"));
  AddAccount(dovecot.Server(), {}, QStringLiteral("anna"));
  accounts_.Edit();
  accounts_.FieldByName(QStringLiteral("PopPassword")).SetAsString(QStringLiteral(u"pässword"));
  accounts_.Post();
  dovecot.Seed("Subject: typed\r\n\r\nx\r\n", QStringLiteral("anna"));
  Fetch();

  TVardEncryption earlier;
  earlier.Key = TVardEncryption::StoredKey();
  earlier.Input = "p\xE4ssword";
  earlier.Execute();
  Sql(QStringLiteral("UPDATE mailaccts SET PopPassword = '%1'").arg(QString::fromLatin1(earlier.Output)));
  accounts_.Refresh();
  dovecot.Seed("Subject: stored earlier\r\n\r\nx\r\n", QStringLiteral("anna"));
  Fetch();
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT Subject FROM email ORDER BY RecordNum")), QStringLiteral("typed\nstored earlier"));
  EXPECT_TRUE(dovecot.Messages().isEmpty());
}

// Every password the account keeps is kept whole: one of 64 bytes logs in, a longer one is refused
// with the reason, and the one stored before stays.
TEST_F(FetchTest, APasswordTooLongToKeepWholeIsRefused) {
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  const QString longest(32, QChar(u'ü'));  // 64 bytes
  dovecot.AddUser(QStringLiteral("anna"), longest);
  AddAccount(dovecot.Server(), {}, QStringLiteral("anna"));
  const auto setPassword = [this](const QString& password) {
    accounts_.Edit();
    accounts_.FieldByName(QStringLiteral("PopPassword")).SetAsString(password);
    accounts_.Post();
  };
  setPassword(longest);
  for (const QString& longer : {longest + QLatin1Char('x'), QString(100, QLatin1Char('x'))}) {
    try {
      setPassword(longer);
      ADD_FAILURE() << "stored cut: " << longer.toStdString();
    } catch (const kw::Exception& error) {
      EXPECT_EQ(error.Message(), QStringLiteral("The POP password is too long: it may have at most 64 bytes (as many "
                                                "letters of English, fewer of most other languages)"));
    }
    accounts_.Cancel();
  }
  dovecot.Seed("Subject: in\r\n\r\nx\r\n", QStringLiteral("anna"));
  Fetch();
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT Subject FROM email")), QStringLiteral("in"));
}

// The add-e-mail dialog's OK while the server has not yet answered the first recipient of an
// OutBox message: the message still goes to every recipient it has, and is filed as sent.
TEST_F(FetchTest, AMessageAddedWhileTheOutBoxGoesOutChangesNoRecipient) {
  DroppingMailbox empty;
  ScriptedServer pop("+OK ready", empty.Script());
  QList<QByteArray> envelope;
  bool inData = false, added = false;
  ScriptedServer smtp("220 ready", [&](QTcpSocket& c, const QByteArray& line) {
    if (inData) {
      if (line == ".") inData = false, c.write("250 queued\r\n");
      return;
    }
    envelope.append(line);
    if (line == "RCPT TO:<bob@x.test>" && !added) {
      // The reply waits until the dialog's OK has filed a message by hand.
      dialogs_.OnModal([](QDialog& dialog) {
        dialog.findChild<QComboBox*>(QStringLiteral("CmBxEmlAddress"))->setEditText(QStringLiteral("zed@y.test"));
        dialog.findChild<QLineEdit*>(QStringLiteral("EditSubject"))->setText(QStringLiteral("by hand"));
        dialog.findChild<QTextEdit*>(QStringLiteral("RichEdit"))->setPlainText(QStringLiteral("pasted"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
        return dialog.result();
      });
      // The tray menu's "Add email from Clipboard": the tab's own button is held during the fetch.
      tab_->BtnAddEmailClick();
      added = true;
    }
    if (line == "DATA") inData = true;
    c.write(line == "DATA" ? "354 go on\r\n" : line == "QUIT" ? "221 bye\r\n" : "250 OK\r\n");
  });
  AddAccount(pop.Server(), smtp.Server());
  AddMessage(QStringLiteral("OutBox"), QStringLiteral("bob@x.test"), QStringLiteral("to two"),
             "From: me@home.test\r\nTo: bob@x.test, carol@x.test\r\nSubject: to two\r\n\r\nbody\r\n");
  dialogs_.AnswerMessage(ui::mrYes);  // send the OutBox afterwards
  Fetch();
  ExpectIdle();
  ASSERT_TRUE(added);
  QList<QByteArray> recipients;
  for (const QByteArray& line : envelope)
    if (line.startsWith("RCPT")) recipients.append(line);
  EXPECT_EQ(recipients, (QList<QByteArray>{"RCPT TO:<bob@x.test>", "RCPT TO:<carol@x.test>"}));
  EXPECT_EQ(Sql(QStringLiteral("SELECT MailCategory, Subject FROM email ORDER BY RecordNum")),
            QStringLiteral("Sent|to two\nInBox|by hand"));
  EXPECT_EQ(dialogs_.Messages().mid(dialogs_.Messages().size() - 2),
            (QStringList{QStringLiteral("Email created in InBox!"), QStringLiteral("  E-Mail from OutBox has been sent!  ")}));
}

TEST_F(FetchTest, AFailedOutBoxSendRestoresTheTabAndKeepsTheRestQueued) {
  DroppingMailbox empty;
  ScriptedServer pop("+OK ready", empty.Script());
  SmtpRecorder smtp(QStringLiteral("reject.test"));
  ASSERT_TRUE(smtp.Running());
  AddAccount(pop.Server(), smtp.Server());
  for (const char* to : {"ok@x.test", "no@reject.test", "later@x.test"})
    AddMessage(QStringLiteral("OutBox"), QString::fromLatin1(to), QStringLiteral("to %1").arg(QLatin1String(to)),
               QByteArray("From: me@home.test\r\nTo: ") + to + "\r\nSubject: s\r\n\r\nbody\r\n");
  dialogs_.AnswerMessage(ui::mrYes);
  dialogs_.OnModal([](QDialog&) { return static_cast<int>(ui::mrOk); });
  dialogs_.AnswerMessage(ui::mrOk);
  EXPECT_ANY_THROW(tab_->MlBtnGetNewMailClick());
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT SenderAddress, MailCategory FROM email ORDER BY RecordNum")),
            QStringLiteral("ok@x.test|Sent\nno@reject.test|OutBox\nlater@x.test|OutBox"));
  EXPECT_EQ(smtp.Records().size(), 1);
}

TEST_F(FetchTest, AServerThatIsDownIsNamedInTheErrorAndTheStatusLine) {
  const kw::test::UnusedPort down;
  const QString server = down.Host();
  AddAccount(server);
  dialogs_.OnModal([](QDialog&) { return static_cast<int>(ui::mrOk); });
  const QString expected = QStringLiteral("Cannot connect to %1: connection refused").arg(server);
  try {
    tab_->MlBtnGetNewMailClick();
    ADD_FAILURE() << "fetched";
  } catch (const kw::Exception& error) {
    EXPECT_EQ(error.Message(), expected);
  }
  ExpectIdle();
  EXPECT_EQ(tab_->MlStatusBar->Panels(0)->text(), expected);
}

void FetchTest::GetSendingOutBox(SmtpRecorder& smtp, const QByteArray& text, const std::function<void()>& click) {
  DroppingMailbox empty;
  ScriptedServer pop("+OK ready", empty.Script());
  ASSERT_TRUE(smtp.Running());
  AddAccount(pop.Server(), smtp.Server());
  AddMessage(QStringLiteral("OutBox"), QStringLiteral("friend@x.test"), QStringLiteral("big"), text);
  dialogs_.AnswerMessage(ui::mrYes);
  dialogs_.OnModal([](QDialog&) { return static_cast<int>(ui::mrOk); });
  dialogs_.AnswerMessage(ui::mrOk);
  click();
  ExpectIdle();
}

// An OutBox message goes out from its own file: a temporary folder that fills up (a limit on the
// size of any file written) takes nothing from it, and it arrives whole.
TEST_F(FetchTest, AnOutBoxMessageGoesOutWholeFromItsFileWhateverRoomTheTemporaryFolderHas) {
  SmtpRecorder smtp;
  QByteArray text = "From: me@home.test\r\nTo: friend@x.test\r\nSubject: big\r\n\r\n";
  while (text.size() < 821653) text += QByteArray(76, 'a') + "\r\n";
  GetSendingOutBox(smtp, text, [this] {
    kw::test::FileSizeLimit full(384 * 1024);  // the temporary folder fills up
    tab_->MlBtnGetNewMailClick();
  });
  EXPECT_EQ(Sql(QStringLiteral("SELECT MailCategory FROM email")), QStringLiteral("Sent"));
  const auto records = smtp.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].data, text);
}

// An OutBox message with a large attachment goes out whole through Get, its file read in blocks:
// neither the message nor its attachment is held in memory on the way.
TEST_F(FetchTest, AnOutBoxMessageWithALargeAttachmentGoesOutWithoutBeingHeld) {
  SmtpRecorder smtp;
  QByteArray text = "From: me@home.test\r\nTo: friend@x.test\r\nCC: other@y.test\r\nSubject: big\r\n"
                    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                    "--b\r\nContent-Type: text/plain\r\n\r\nThe file.\r\n--b\r\n"
                    "Content-Type: application/octet-stream; name=\"x.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  for (int i = 0; i < (16 << 20) / 57; ++i) text += QByteArray(57, char(i)).toBase64() + "\r\n";
  text += "--b--\r\n";
  std::size_t peak = 0;
  GetSendingOutBox(smtp, text, [&] {
    kw::test::THeapWatch heap;
    tab_->MlBtnGetNewMailClick();
    peak = heap.Peak();
  });
  // The fetch's own costs (the store's database, the connection) take a few MB whatever the size;
  // the attachment alone is 16 MB, the message 22.
  EXPECT_LT(peak, std::size_t(12 << 20)) << "peak " << peak << " bytes for a message of " << text.size();
  EXPECT_EQ(Sql(QStringLiteral("SELECT MailCategory FROM email")), QStringLiteral("Sent"));
  const auto records = smtp.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_THAT(records[0].recipients, testing::UnorderedElementsAre("friend@x.test", "other@y.test"));
  EXPECT_EQ(records[0].mailFrom, "me@home.test");
  EXPECT_TRUE(records[0].data == text);
}

// A mailbox of `count` small messages, subjects m0, m1, ...; it never drops the connection.
DroppingMailbox SmallMessages(int count) {
  DroppingMailbox mailbox;
  mailbox.dropAt = 0;
  for (int i = 0; i < count; ++i) {
    mailbox.messages.append("From: s" + QByteArray::number(i) + "@x.test\r\nSubject: m" + QByteArray::number(i) +
                            "\r\n\r\nline one of " + QByteArray::number(i) + "\r\n");
    mailbox.ids.append(i);
  }
  return mailbox;
}

// The server ids a broken-off fetch noted go with their account record: a record made after it
// was deleted (which may be named as it was) stores every message of its own mailbox.
TEST_F(FetchTest, ADeletedAccountLeavesNoStoredIdsToARecordMadeLater) {
  DroppingMailbox first = SmallMessages(5);
  first.dropAt = 3;
  ScriptedServer firstServer("+OK ready", first.Script());
  AddAccount(firstServer.Server());
  dialogs_.OnModal([](QDialog&) { return static_cast<int>(ui::mrOk); });
  EXPECT_ANY_THROW(tab_->MlBtnGetNewMailClick());
  ASSERT_EQ(Sql(QStringLiteral("SELECT count(*) FROM email")), QStringLiteral("2"));
  accounts_.Delete();

  DroppingMailbox second = SmallMessages(5);  // the same server ids
  ScriptedServer secondServer("+OK ready", second.Script());
  AddAccount(secondServer.Server());
  Fetch();
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM email")), QStringLiteral("7"));
  EXPECT_TRUE(second.messages.isEmpty());
}

// Cancel pressed between two waits (a message being read and stored) ends the fetch as canceled,
// not as a connection lost: the status says "Canceled", nothing is deleted, what was stored stays.
TEST_F(FetchTest, CancelBetweenTwoWaitsEndsTheFetchAsCanceled) {
  DroppingMailbox mailbox = SmallMessages(5);
  ScriptedServer server("+OK ready", mailbox.Script());
  AddAccount(server.Server());
  const auto retrieved = data_->MlmsPOP.OnRetrieved;
  data_->MlmsPOP.OnRetrieved = [&](QObject* sender, int index) {
    retrieved(sender, index);
    if (index == 1) QTest::mouseClick(tab_->MlBtnCancel, Qt::LeftButton);
  };
  dialogs_.OnModal([](QDialog&) { return static_cast<int>(ui::mrOk); });
  try {
    tab_->MlBtnGetNewMailClick();
    ADD_FAILURE() << "not canceled";
  } catch (const kw::mail::ECanceledError& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Operation has been canceled"));
  }
  EXPECT_EQ(tab_->MlStatusBar->Panels(0)->text(), QStringLiteral("Operation has been canceled"));
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM email")), QStringLiteral("2"));
  EXPECT_EQ(mailbox.messages.size(), 5);
}

class StoreOnceTest : public FetchTest {
 protected:
  void ExpectEachStoredOnce(int count) {
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*), count(DISTINCT Subject), count(DISTINCT RecordNum) FROM email")),
              QStringLiteral("%1|%1|%1").arg(count));
    EXPECT_EQ(MailFiles().size(), count) << MailFiles().join(' ').toStdString();
  }
};

TEST_F(StoreOnceTest, ACancelDuringAFetchStoresNothingTwice) {
  DroppingMailbox mailbox = SmallMessages(300);
  const ScriptedServer::Script serve = mailbox.Script();
  bool armed = false, canceled = false;
  ScriptedServer server("+OK ready", [&](QTcpSocket& c, const QByteArray& line) {
    // The Cancel button, pressed while the client waits for the answer to the command after RETR 150.
    if (armed && !canceled) {
      canceled = true;
      QTimer::singleShot(0, [this] { tab_->MlBtnCancelClick(); });
      return;
    }
    armed = armed || line == "RETR 150";
    serve(c, line);
  });
  AddAccount(server.Server());
  dialogs_.OnModal([](QDialog&) { return static_cast<int>(ui::mrOk); });
  EXPECT_THROW(tab_->MlBtnGetNewMailClick(), ECanceledError);
  ASSERT_TRUE(canceled);
  ExpectIdle();
  EXPECT_EQ(mailbox.messages.size(), 300) << "no QUIT, nothing deleted";

  Fetch();
  ExpectEachStoredOnce(300);
  EXPECT_TRUE(mailbox.messages.isEmpty());
}

// The fetch as a program of its own (bench/pop3's program in its store mode), killed when the server sees a
// chosen command: in the middle of a batch, while a committed batch is being deleted, before the
// QUIT that makes the deletions happen; from a server taking one command at a time and from one
// taking them ahead of their answers. A start then finds the store whole, and the next fetch
// stores every message once.
struct KillPoint {
  const char* name;
  QByteArray command;
  int occurrence;
  bool atTheNextCommand;  // once the server has answered it
  bool pipelining;
};

class KilledFetchTest : public StoreOnceTest, public testing::WithParamInterface<KillPoint> {};

TEST_P(KilledFetchTest, LosesAndDuplicatesNothing) {
  const KillPoint point = GetParam();
  DroppingMailbox mailbox = SmallMessages(250);
  mailbox.pipelining = point.pipelining;
  const ScriptedServer::Script serve = mailbox.Script();
  QProcess fetch;
  int seen = 0;
  bool killed = false;
  ScriptedServer server("+OK ready", [&](QTcpSocket& c, const QByteArray& line) {
    if (!killed && (seen == point.occurrence || (line == point.command && ++seen == point.occurrence && !point.atTheNextCommand))) {
      killed = true;
      fetch.kill();  // SIGKILL, before the server answers
      return;
    }
    serve(c, line);
  });
  fetch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  fetch.start(QStringLiteral(KW_BINARY_DIR "/tests/mail/mail_fetch_program"), {QStringLiteral("store"), dir_.path(), server.Server()});
  ASSERT_TRUE(fetch.waitForStarted());
  QEventLoop loop;
  QObject::connect(&fetch, &QProcess::finished, &loop, &QEventLoop::quit);
  if (fetch.state() != QProcess::NotRunning) loop.exec();
  ASSERT_TRUE(killed) << fetch.readAllStandardOutput().toStdString();
  EXPECT_EQ(fetch.exitStatus(), QProcess::CrashExit);
  EXPECT_EQ(mailbox.messages.size(), 250) << "no QUIT, nothing deleted";

  data_->RecoverStore();  // the next start
  email_.Refresh();
  refdocs_.Refresh();
  EXPECT_TRUE(MailFiles().filter(QStringLiteral(".new")).isEmpty());
  AddAccount(server.Server());
  Fetch();
  ExpectEachStoredOnce(250);
  EXPECT_TRUE(mailbox.messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(FetchTest, KilledFetchTest,
                         testing::Values(KillPoint{"InTheSecondBatch", "RETR 150", 1, true, false},
                                         KillPoint{"WhileDeletingTheSecondBatch", "DELE 120", 1, false, false},
                                         KillPoint{"BeforeQuit", "QUIT", 1, false, false},
                                         KillPoint{"InTheSecondBatchPipelined", "RETR 150", 1, true, true},
                                         KillPoint{"WhileDeletingTheSecondBatchPipelined", "DELE 120", 1, false, true},
                                         KillPoint{"BeforeQuitPipelined", "QUIT", 1, false, true}),
                         [](const testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

// SQLite's own file layer, except that each rollback journal it removes is kept: hard-linked to
// `<folder>/journal.N` (N counting from 1) before it goes, so a test can put it back as a power
// cut would.
class JournalKeeper {
 public:
  explicit JournalKeeper(const QString& folder) {
    folder_ = folder.toStdString();
    count_ = 0;
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "journalkeeper";
    vfs_.xDelete = Delete;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~JournalKeeper() { sqlite3_vfs_unregister(&vfs_); }
  static QString Kept(const QString& folder, int n) { return folder + QStringLiteral("/journal.%1").arg(n); }
  static int Count() { return count_; }

 private:
  static int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    if (std::string_view(name).ends_with("-journal"))
      ::link(name, (folder_ + "/journal." + std::to_string(++count_)).c_str());
    return base_->xDelete(base_, name, syncDir);
  }
  static inline sqlite3_vfs* base_ = nullptr;
  static inline sqlite3_vfs vfs_{};
  static inline std::string folder_;
  static inline int count_ = 0;
};

class PowerCutTest : public FetchTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(kept_.path()));
    keeper_.emplace(kept_.path());  // before the fixture opens the database
    FetchTest::SetUp();
  }
  void TearDown() override {
    FetchTest::TearDown();
    keeper_.reset();
  }
  QTemporaryDir kept_;
  std::optional<JournalKeeper> keeper_;
};

// What a power cut at the server's first deletion leaves on the disk: a journal whose removal was
// not flushed (its folder synced after it) comes back, and the message files have the names they
// had at the commit. The next start then still has every message the server deleted.
TEST_F(PowerCutTest, ABatchTheServerDeletedOutlivesAPowerCut) {
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  const QList<QByteArray> corpus = Corpus(5, false);
  for (const QByteArray& text : corpus) dovecot.Seed(text);
  AddAccount(dovecot.Server());
  const int journalsBefore = JournalKeeper::Count();
  kw::test::TSyscallTrace trace(kept_.filePath(QStringLiteral("trace.log")),
                                QStringLiteral("openat,unlink,unlinkat,fsync,fdatasync,syncfs,sync,write,writev,sendto,sendmsg"));
  Fetch();
  const QStringList lines = trace.Finish();
  ASSERT_TRUE(dovecot.Messages().isEmpty());

  const QString dataFolder = QFileInfo(dir_.filePath(QStringLiteral("Data"))).canonicalFilePath();
  const QRegularExpression opened(QStringLiteral(R"re(openat\(AT_FDCWD, "([^"]*)", [^)]*\) = (\d+))re"));
  const QRegularExpression flushed(QStringLiteral(R"re(\b(?:fsync|fdatasync|syncfs)\((\d+)\)|\bsync\(\))re"));
  const QRegularExpression journalGone(QStringLiteral(R"re(\bunlink(?:at)?\((?:AT_FDCWD, )?"[^"]*kwoffice\.db-journal")re"));
  const QRegularExpression dele(QStringLiteral(R"re(\b(?:write|writev|sendto|sendmsg)\(\d+, .*"DELE )re"));
  std::map<QString, QString> paths;  // descriptor -> file opened on it
  int journals = 0;
  bool undone = false;  // the last removal of a journal is not yet flushed
  bool deleted = false;
  for (const QString& line : lines) {
    if (const auto m = opened.match(line); m.hasMatch()) paths[m.captured(2)] = QFileInfo(m.captured(1)).canonicalFilePath();
    if (journalGone.match(line).hasMatch()) {
      ++journals;
      undone = true;
    }
    if (const auto m = flushed.match(line); m.hasMatch() && (m.captured(1).isEmpty() || paths[m.captured(1)] == dataFolder))
      undone = false;
    if (dele.match(line).hasMatch()) {
      deleted = true;
      break;
    }
  }
  ASSERT_TRUE(deleted) << lines.join('\n').toStdString();
  ASSERT_GT(journals, 0);
  EXPECT_FALSE(undone) << "the commit is not on the disk when the server deletes";

  for (int number = 1; number <= corpus.size(); ++number) {
    if (QFile::exists(MessageFileName(number))) {
      ASSERT_TRUE(QFile::rename(MessageFileName(number), UnfinishedFileName(number)));
    }
  }
  if (undone) {
    ASSERT_TRUE(QFile::copy(JournalKeeper::Kept(kept_.path(), journalsBefore + journals), dataFolder + QStringLiteral("/kwoffice.db-journal")));
  }
  data_->RecoverStore();  // the next start
  const QList<QByteArray> stored = StoredTexts();
  EXPECT_TRUE(Sorted(stored) == Sorted(corpus)) << stored.size() << " of " << corpus.size() << " messages kept";
  EXPECT_TRUE(MailFiles().filter(QStringLiteral(".new")).isEmpty());
}

TEST_F(FetchTest, AStartFinishesCommittedFilesRemovesUncommittedOnesAndAdoptsFilesWithoutRows) {
  const int kept = AddMessage(QStringLiteral("InBox"), QStringLiteral("a@x.test"), QStringLiteral("kept"), "Subject: kept\r\n\r\nx\r\n");
  ASSERT_TRUE(QFile::rename(MessageFileName(kept), UnfinishedFileName(kept)));  // committed, not yet named
  kw::test::WriteFile(UnfinishedFileName(7), "Subject: never committed\r\n\r\nx\r\n");
  kw::test::WriteFile(MessageFileName(9), "From: Ann <ann@x.test>\r\nSubject: without a row\r\n"
                                          "Date: Mon, 14 Dec 2026 10:00:00 +0100\r\n\r\nbody\r\n");
  // Its header block is longer than a first look reads; a body without a blank line before it is
  // header lines to the end.
  kw::test::WriteFile(MessageFileName(10), "Received: " + QByteArray(100000, 'r') + "\r\nFrom: Bob <bob@x.test>\r\n"
                                           "Subject: long head\r\n\r\nSubject: in the body\r\n");
  kw::test::WriteFile(MessageFileName(11), "Subject: all head\r\nFrom: Cy <cy@x.test>");
  EXPECT_EQ(RecoverStore(), 3);
  EXPECT_EQ(MailFiles(), (QStringList{QFileInfo(MessageFileName(kept)).fileName(), QStringLiteral("jm000009"),
                                      QStringLiteral("jm000010"), QStringLiteral("jm000011")}));
  EXPECT_EQ(Sql(QStringLiteral("SELECT RecordNum, MailCategory, SenderName, SenderAddress, Subject FROM email ORDER BY RecordNum")),
            QStringLiteral("%1|InBox||a@x.test|kept\n9|InBox|Ann|ann@x.test|without a row\n10|InBox|Bob|bob@x.test|long head\n"
                           "11|InBox|Cy|cy@x.test|all head").arg(kept));
}

// A committed message whose name a link to nothing holds takes a number past every one in use, its
// row with it: the tab shows it, the link stays and nothing is written where it points. A message
// file holding the name keeps it and its row, and the unfinished file beside it is left alone.
TEST_F(FetchTest, AStartGivesAMessageWhoseNameALinkToNothingHoldsANumberOfItsOwn) {
  const QByteArray held = "From: a@x.test\r\nSubject: held\r\n\r\nthe user's text\r\n";
  const int linked = AddMessage(QStringLiteral("Sent"), QStringLiteral("a@x.test"), QStringLiteral("held"), held);
  const int kept = AddMessage(QStringLiteral("InBox"), QStringLiteral("b@x.test"), QStringLiteral("kept"), "Subject: kept\r\n\r\nk\r\n");
  ASSERT_TRUE(QFile::rename(MessageFileName(linked), UnfinishedFileName(linked)));  // committed, not yet named
  const QString nowhere = dir_.filePath(QStringLiteral("elsewhere.eml"));
  ASSERT_TRUE(QFile::link(nowhere, MessageFileName(linked)));
  kw::test::WriteFile(UnfinishedFileName(kept), "Subject: other\r\n\r\no\r\n");
  data_->RecoverStore();  // the next start

  const int moved = kept + 1;
  EXPECT_EQ(Sql(QStringLiteral("SELECT RecordNum, MailCategory, Subject FROM email ORDER BY RecordNum")),
            QStringLiteral("%1|InBox|kept\n%2|Sent|held").arg(kept).arg(moved));
  EXPECT_EQ(kw::test::ReadFile(MessageFileName(moved)), held);
  EXPECT_FALSE(QFileInfo::exists(UnfinishedFileName(linked)));
  EXPECT_EQ(QFileInfo(MessageFileName(linked)).symLinkTarget(), nowhere) << "the user's link stays";
  EXPECT_FALSE(QFileInfo::exists(nowhere)) << "written through the link";
  EXPECT_EQ(kw::test::ReadFile(MessageFileName(kept)), "Subject: kept\r\n\r\nk\r\n");
  EXPECT_EQ(kw::test::ReadFile(UnfinishedFileName(kept)), "Subject: other\r\n\r\no\r\n");
  SelectFolder(QStringLiteral("Sent"));
  EXPECT_EQ(tab_->MlLblEmailsNum->text(), QStringLiteral("1"));
  EXPECT_TRUE(tab_->MlRichEdit->Text().endsWith(QStringLiteral("\r\n\r\nthe user's text"))) << tab_->MlRichEdit->Text().toStdString();

  data_->RecoverStore();  // and the start after it
  EXPECT_EQ(Sql(QStringLiteral("SELECT RecordNum FROM email ORDER BY RecordNum")), QStringLiteral("%1\n%2").arg(kept).arg(moved));
}

TEST_F(FetchTest, ACounterSetBackSkipsNumbersInUseAndOverwritesNothing) {
  const int first = AddMessage(QStringLiteral("InBox"), QStringLiteral("a@x.test"), QStringLiteral("one"), "Subject: one\r\n\r\n1\r\n");
  const int second = AddMessage(QStringLiteral("Sent"), QStringLiteral("b@x.test"), QStringLiteral("two"), "Subject: two\r\n\r\n2\r\n");
  SetSetting(29, QStringLiteral("0"));
  const int third = AddMessage(QStringLiteral("InBox"), QStringLiteral("c@x.test"), QStringLiteral("three"), "Subject: three\r\n\r\n3\r\n");
  EXPECT_EQ(third, second + 1);
  EXPECT_EQ(kw::test::ReadFile(MessageFileName(first)), "Subject: one\r\n\r\n1\r\n");
  EXPECT_EQ(kw::test::ReadFile(MessageFileName(second)), "Subject: two\r\n\r\n2\r\n");
  EXPECT_EQ(SettingsMemo->Line(29), QString::number(third));
  const auto duplicate = kw::test::RunProgram(
      QStringLiteral("sqlite3"), {dir_.filePath(QStringLiteral("Data/kwoffice.db")),
                                  QStringLiteral("INSERT INTO email (RecordNum) VALUES (%1)").arg(first)});
  EXPECT_NE(duplicate.exitCode, 0) << "RecordNum is unique";
}

// User input that reaches the tab while the fetch waits on its server: none of it may start
// other work or change the folders the fetch stores into; only Cancel takes input.
struct HeldInput {
  const char* name;
  std::function<void(TEmailTab&)> input;
  friend void PrintTo(const HeldInput& c, std::ostream* os) { *os << c.name; }
};

class InputDuringFetchTest : public FetchTest, public testing::WithParamInterface<HeldInput> {};

TEST_P(InputDuringFetchTest, LeavesTheFoldersToTheFetch) {
  AddMessage(QStringLiteral("InBox"), QStringLiteral("kept1@x.test"), QStringLiteral("kept 1"), "Subject: kept 1\r\n\r\none\r\n");
  AddMessage(QStringLiteral("InBox"), QStringLiteral("kept2@x.test"), QStringLiteral("kept 2"), "Subject: kept 2\r\n\r\ntwo\r\n");
  SelectFolder(QStringLiteral("InBox"));
  ReplySubject().clear();
  const QList<QByteArray> waiting{"From: a@x.test\r\nSubject: new 1\r\n\r\nbody 1\r\n",
                                  "From: b@x.test\r\nSubject: new 2\r\n\r\nbody 2\r\n"};
  const ScriptedServer::Script pop = kw::test::PopScript(waiting, {QStringLiteral("slow")});
  bool given = false;
  ScriptedServer server("+OK ready", [&](QTcpSocket& c, const QByteArray& line) {
    // The input arrives while the fetch waits for its first message.
    if (!given && line.startsWith("RETR")) {
      given = true;
      GetParam().input(*tab_);
    }
    pop(c, line);
  });
  AddAccount(server.Server());
  Fetch();
  EXPECT_TRUE(given);
  ExpectIdle();
  EXPECT_EQ(dialogs_.Unexpected(), QStringList());
  EXPECT_EQ(dialogs_.Messages(), QStringList{"There are no (more) messages waiting"});
  EXPECT_EQ(Sql(QStringLiteral("SELECT MailCategory, Subject FROM email ORDER BY RecordNum")),
            QStringLiteral("InBox|kept 1\nInBox|kept 2\nInBox|new 1\nInBox|new 2"));
  EXPECT_EQ(Sql(QStringLiteral("SELECT CategoryName FROM mailcats ORDER BY CategoryName")),
            QStringLiteral("InBox\nOutBox\nSent\nTrash"));
  EXPECT_EQ(ReplySubject(), QString()) << "no reply was started";
  EXPECT_EQ(tab_->MlLblEmailsNum->text(), QStringLiteral("4"));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputDuringFetchTest,
    testing::Values(
        HeldInput{"DeleteKeyOnTheList", [](TEmailTab& tab) { QTest::keyClick(tab.MlDBListView, Qt::Key_Delete); }},
        HeldInput{"DeleteKeyOnTheFolders", [](TEmailTab& tab) { QTest::keyClick(tab.MlTreeView, Qt::Key_Delete); }},
        HeldInput{"ClickOnTrash",
                  [](TEmailTab& tab) {
                    QTreeWidgetItem* trash = tab.MlTreeView->findItems(QStringLiteral("Trash"), Qt::MatchExactly).value(0);
                    ASSERT_TRUE(trash);
                    QTest::mouseClick(tab.MlTreeView->viewport(), Qt::LeftButton, {},
                                      tab.MlTreeView->visualItemRect(trash).center());
                  }},
        HeldInput{"NewFolder", [](TEmailTab& tab) { QTest::mouseClick(tab.MlBtnNewFolder, Qt::LeftButton); }},
        HeldInput{"AddEmail", [](TEmailTab& tab) { QTest::mouseClick(tab.BtnAddEmail, Qt::LeftButton); }},
        HeldInput{"Reply", [](TEmailTab& tab) { QTest::mouseClick(tab.MlBtnReply, Qt::LeftButton); }},
        HeldInput{"Decrypt", [](TEmailTab& tab) { QTest::mouseClick(tab.BtnDecrypt, Qt::LeftButton); }},
        HeldInput{"GetAgainByKey",
                  [](TEmailTab& tab) {
                    tab.MlBtnGetNewMail->setFocus();
                    QTest::keyClick(tab.MlBtnGetNewMail, Qt::Key_Space);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Escape presses the fetch's Cancel: the wait ends and what was stored stays.
TEST_F(FetchTest, EscapeDuringTheFetchCancelsIt) {
  const ScriptedServer::Script pop = kw::test::PopScript({"Subject: one\r\n\r\nbody\r\n"}, {QStringLiteral("silent:RETR")});
  bool pressed = false;
  ScriptedServer server("+OK ready", [&](QTcpSocket& c, const QByteArray& line) {
    pop(c, line);
    if (!pressed && line.startsWith("RETR")) {
      pressed = true;
      tab_->MlRichEdit->setFocus();
      kw::test::QueueKey(tab_->MlRichEdit, Qt::Key_Escape);
    }
  });
  AddAccount(server.Server());
  dialogs_.OnModal([](QDialog&) { return static_cast<int>(ui::mrOk); });
  QString failure;
  try {
    tab_->MlBtnGetNewMailClick();
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  EXPECT_TRUE(pressed);
  EXPECT_EQ(failure, QStringLiteral("Operation has been canceled")) << "the cancel, not the server's time-out";
  ExpectIdle();
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM email")), QStringLiteral("0"));
}

// The view that ends the fetch lets no events in, and the Get button is live again by then: a click
// on Get and one on another folder given meanwhile meet the fetch's hold, so no second fetch starts
// and the folder shown stays, also once the fetch is over.
TEST_F(FetchTest, InputGivenDuringTheLastViewIsNotDeliveredAfterTheFetch) {
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  dovecot.Seed("From: ann@x.test\r\nSubject: one\r\n\r\nbody\r\n");
  AddAccount(dovecot.Server());
  QTreeWidget* tree = tab_->MlTreeView;
  QTreeWidgetItem* trash = tree->findItems(QStringLiteral("Trash"), Qt::MatchExactly).value(0);
  ASSERT_TRUE(trash);
  const auto click = [](QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                                                        Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                                                        Qt::NoModifier));
  };
  bool posted = false;
  const QMetaObject::Connection shown = QObject::connect(tab_->MlRichEdit, &QTextEdit::textChanged, tab_, [&] {
    if (posted || tab_->MlRichEdit->document()->isEmpty()) return;  // the message, not the view's clearing
    posted = true;
    ASSERT_TRUE(tab_->MlBtnGetNewMail->isEnabled());
    click(tab_->MlBtnGetNewMail, tab_->MlBtnGetNewMail->rect().center());
    click(tree->viewport(), tree->visualItemRect(trash).center());
  });
  Fetch();
  QObject::disconnect(shown);
  ASSERT_TRUE(posted);
  QCoreApplication::processEvents();
  EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("InBox"));
  EXPECT_EQ(dialogs_.Log().filter(QStringLiteral("Select POP Server")).size(), 1) << dialogs_.Log().join('\n').toStdString();
  EXPECT_TRUE(dialogs_.Unexpected().isEmpty()) << dialogs_.Unexpected().join('\n').toStdString();
  EXPECT_TRUE(tab_->MlRichEdit->Text().endsWith(QStringLiteral("body")));
  ExpectIdle();
}

}  // namespace
}  // namespace kw::mail::test
