// Dial-up through pppd's peers and the timed mail check: recording programs stand in for pon and
// poff and a state file says which connection is up; dovecot serves several mailboxes.
#include <gmock/gmock.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "mail/MailCheck.h"
#include "mail/VardEncryption.h"
#include "mail/msPOP.h"
#include "mail/ui/DialUp.h"
#include "mail/ui/EmailTab.h"
#include "mail/ui/MailSendFrm.h"
#include "mail/ui/SelectRASFrm.h"
#include "platform/core/LongAction.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/core/Timer.h"
#include "tests/mail/MailTabFixture.h"
#include "tests/mail/Peers.h"
#include "tests/support/TestSupport.h"

namespace kw::mail::test {
namespace {

using kw::test::ReadFile;
using kw::test::WriteFile;

// Sets an environment variable for the object's life.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_) qputenv(name_, old_);
    else qunsetenv(name_);
  }

 private:
  const char* name_;
  QByteArray old_;
  bool had_;
};

class DialUpTest : public MailTabFixture {
 protected:
  void SetUp() override {
    MailTabFixture::SetUp();
    ASSERT_TRUE(ppp_.isValid());
    ASSERT_TRUE(QDir(ppp_.path()).mkpath(QStringLiteral("peers")));
    env_.emplace_back(std::make_unique<ScopedEnv>("KW_PPP_PEERS", ppp_.filePath(QStringLiteral("peers")).toUtf8()));
    env_.emplace_back(std::make_unique<ScopedEnv>("KW_PPP_STATE", State().toUtf8()));
    env_.emplace_back(std::make_unique<ScopedEnv>("KW_PPP_LOG", ppp_.filePath(QStringLiteral("log")).toUtf8()));
    env_.emplace_back(std::make_unique<ScopedEnv>("KW_PPP_ON", kw::test::SourcePath("tests/peers/pon_record.sh").toUtf8()));
    env_.emplace_back(std::make_unique<ScopedEnv>("KW_PPP_OFF", kw::test::SourcePath("tests/peers/poff_record.sh").toUtf8()));
    MainCaption() = QStringLiteral(" Ze Ruzava 1.5");
    data_->OnCaption = [this](const QString& caption) { captions_.append(caption); };
    data_->DisconnectPauseMs = 0;
    data_->MlagRas1.TimeOut = 1;
  }
  void TearDown() override {
    env_.clear();
    MailTabFixture::TearDown();
  }
  QString State() const { return ppp_.filePath(QStringLiteral("state")); }
  QStringList Log() const {
    const QString log = ppp_.filePath(QStringLiteral("log"));
    return QFile::exists(log) ? QString::fromUtf8(ReadFile(log)).split('\n', Qt::SkipEmptyParts) : QStringList();
  }
  void AddPeer(const QString& name) { WriteFile(ppp_.filePath(QStringLiteral("peers/") + name), "/dev/ttyS0 115200\n"); }
  // The connect button with the picker answered by choosing `entry` (none: Cancel).
  void Connect(const QString& entry) {
    dialogs_.OnModal([this, entry](QDialog& dialog) {
      auto& picker = dynamic_cast<TSelectRASForm&>(dialog);
      pickerEntries_.clear();
      for (int i = 0; i < picker.LbRasEntries->count(); ++i) pickerEntries_ << picker.LbRasEntries->item(i)->text();
      EXPECT_EQ(picker.LbRasEntries->currentRow(), 0);
      if (entry.isEmpty()) {
        picker.BtnCancel->click();
      } else {
        picker.LbRasEntries->setCurrentItem(picker.LbRasEntries->findItems(entry, Qt::MatchExactly).value(0));
        picker.BtnOK->click();
      }
      return picker.result();
    });
    BtnNetConnectClick(*data_, window_.get(), [this] { return portBusy_; });
  }

  QTemporaryDir ppp_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  QStringList captions_, pickerEntries_;
  bool portBusy_ = false;
};

TEST_F(DialUpTest, ConnectDialsThePickedPeerAndPressingAgainHangsUp) {
  AddPeer(QStringLiteral("work"));
  AddPeer(QStringLiteral("home"));
  EXPECT_FALSE(data_->DialUpActive());
  Connect(QStringLiteral("work"));
  EXPECT_EQ(pickerEntries_, (QStringList{"home", "work"}));
  EXPECT_EQ(Log(), QStringList{"pon work"});
  EXPECT_EQ(data_->MlagRas1.Tag, 1);
  EXPECT_TRUE(data_->DialUpActive());
  EXPECT_EQ(captions_, (QStringList{" Ze Ruzava 1.5 -         Dialing - work", " Ze Ruzava 1.5 -         Connected - work"}));
  EXPECT_TRUE(window_->isMinimized());
  data_->MlagRas1.CheckStatus();  // no change: nothing more to tell
  EXPECT_EQ(captions_.size(), 2);

  captions_.clear();
  BtnNetConnectClick(*data_, window_.get(), [] { return false; });
  EXPECT_EQ(Log(), (QStringList{"pon work", "poff work"}));
  EXPECT_EQ(data_->MlagRas1.Tag, 0);
  EXPECT_FALSE(data_->DialUpActive());
  EXPECT_EQ(captions_, QStringList{" Ze Ruzava 1.5"});
  data_->MlagRas1.CheckStatus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return captions_.size() == 3; }, 60000));  // the caption returns after the pause
  EXPECT_EQ(captions_, (QStringList{" Ze Ruzava 1.5", " Ze Ruzava 1.5 -         work  Disconnected", " Ze Ruzava 1.5"}));
  EXPECT_TRUE(dialogs_.Messages().isEmpty());
}

TEST_F(DialUpTest, AConnectionThatComesUpOrDropsElsewhereReachesTheCaption) {
  WriteFile(State(), "provider\n");
  data_->MlagRas1.CheckStatus();
  EXPECT_EQ(data_->MlagRas1.Service, QStringLiteral("provider"));
  WriteFile(State(), "");
  data_->MlagRas1.CheckStatus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return captions_.size() == 3; }, 60000));
  EXPECT_EQ(captions_, (QStringList{" Ze Ruzava 1.5 -         Connected - provider",
                                    " Ze Ruzava 1.5 -         provider  Disconnected", " Ze Ruzava 1.5"}));
  EXPECT_EQ(data_->MlagRas1.Tag, 0);
}

struct ConnectFailure {
  const char* name;
  bool peers;
  bool portBusy;
  const char* pick;  // empty: Cancel
  const char* failVariable;
  QStringList log;
  QStringList messages;
  friend void PrintTo(const ConnectFailure& c, std::ostream* os) { *os << c.name; }
};

class ConnectFailureTest : public DialUpTest, public testing::WithParamInterface<ConnectFailure> {};

TEST_P(ConnectFailureTest, LeavesNoConnectionMarked) {
  const ConnectFailure& c = GetParam();
  if (c.peers) AddPeer(QStringLiteral("provider"));
  portBusy_ = c.portBusy;
  std::unique_ptr<ScopedEnv> fail;
  if (*c.failVariable) fail = std::make_unique<ScopedEnv>(c.failVariable, "3");
  if (c.peers && !c.portBusy) Connect(QString::fromLatin1(c.pick));
  else BtnNetConnectClick(*data_, window_.get(), [this] { return portBusy_; });
  EXPECT_EQ(data_->MlagRas1.Tag, 0);
  EXPECT_EQ(Log(), c.log);
  EXPECT_EQ(dialogs_.Messages(), c.messages);
  EXPECT_FALSE(data_->DialUpActive());
  EXPECT_FALSE(window_->isMinimized());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectFailureTest,
    testing::Values(ConnectFailure{"NoPeers", false, false, "", "", {}, {"No Dial Up connections are set up"}},
                    ConnectFailure{"ModemBusy", true, true, "", "", {}, {"Modem being used,\r\nor wrong COM port in Setup"}},
                    ConnectFailure{"PickerCancelled", true, false, "", "", {}, {}},
                    ConnectFailure{"PonFails", true, false, "provider", "KW_PPP_FAIL", {"pon provider"}, {"Unable to Connect"}},
                    ConnectFailure{"NoAnswerHangsUpAgain", true, false, "provider", "KW_PPP_NO_ANSWER",
                                   {"pon provider", "poff provider"}, {"Unable to Connect"}}),
    [](const testing::TestParamInfo<ConnectFailure>& info) { return std::string(info.param.name); });

// Exit while the modem dials a line that never answers: the dialling ends at once and hangs up,
// nothing is said about it, and the window closes once it has.
TEST_F(DialUpTest, ExitWhileDiallingEndsItAndClosesTheWindowAfter) {
  AddPeer(QStringLiteral("provider"));
  const ScopedEnv noAnswer("KW_PPP_NO_ANSWER", "1");
  data_->MlagRas1.TimeOut = 60;
  // Exit comes once the line is being dialled.
  QTimer exit;
  QObject::connect(&exit, &QTimer::timeout, window_.get(), [&] {
    if (!Log().contains(QStringLiteral("pon provider"))) return;
    exit.stop();
    window_->close();
  });
  exit.start(10);
  Connect(QStringLiteral("provider"));
  EXPECT_EQ(Log(), (QStringList{"pon provider", "poff provider"}));
  EXPECT_EQ(data_->MlagRas1.Tag, 0);
  EXPECT_TRUE(dialogs_.Messages().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window_->isVisible(); }));
}

TEST_F(DialUpTest, TheSendWindowSendsThroughADialUpAccountOnlyWhileConnected) {
  kw::test::SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  accounts_.Append();
  accounts_.FieldByName(QStringLiteral("SmtpServer")).SetAsString(recorder.Server());
  accounts_.FieldByName(QStringLiteral("SmtpUserName")).SetAsString(QStringLiteral("ann"));
  accounts_.FieldByName(QStringLiteral("DialUp")).SetAsBoolean(true);
  accounts_.Post();
  SetSetting(13, QStringLiteral("ann@example.org"));
  words::TkwRichEdit document;
  document.SetText(QStringLiteral("Hello"));
  TMailSendForm form(*data_, document, window_.get());
  form.FormShow();
  form.MlSendEditTo->setText(QStringLiteral("bob@example.org"));
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnOkClick();
  EXPECT_EQ(dialogs_.Messages(), QStringList{"No dial up connection to Internet is active"});
  EXPECT_EQ(form.result(), 0);
  EXPECT_TRUE(recorder.Records().isEmpty());

  WriteFile(State(), "provider\n");
  dialogs_.AnswerMessage(ui::mrOk);
  form.MlSendBtnOkClick();
  EXPECT_EQ(dialogs_.Messages().last(), QStringLiteral("    Email sent!    "));
  EXPECT_EQ(recorder.Records().size(), 1);
}

// ---- the timed check

class MailCheckTest : public DialUpTest {
 protected:
  void AddAccount(const QString& server, const QString& user, const QString& password, bool dialUp) {
    accounts_.Append();
    accounts_.FieldByName(QStringLiteral("PopServer")).SetAsString(server);
    accounts_.FieldByName(QStringLiteral("PopUserName")).SetAsString(user);
    accounts_.FieldByName(QStringLiteral("PopPassword")).SetAsString(password);  // stored scrambled
    accounts_.FieldByName(QStringLiteral("DialUp")).SetAsBoolean(dialUp);
    accounts_.Post();
  }
  // An account on dovecot's test user, who has one message waiting.
  void AddMailbox(kw::test::Dovecot& dovecot, bool dialUp) {
    ASSERT_TRUE(dovecot.Running());
    dovecot.Seed("Subject: one\r\n\r\nbody\r\n");
    AddAccount(dovecot.Server(), QStringLiteral("testuser"), QStringLiteral("secret"), dialUp);
  }
  // A tick returns at once; the check goes on beside the windows.
  void Tick() { TimerCkMailTimer(*data_, timer_); }
  // A tick and the end of its check (a dead account ends at the time-out).
  void TickAndWait() {
    Tick();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !data_->MailCheck.Running(); }, 240000));
  }
  // A mailbox that greets and then says nothing; the connection the check made to it.
  struct TSilentServer {
    kw::test::ScriptedServer server{"+OK ready", [](QTcpSocket&, const QByteArray&) {}};
    QPointer<QTcpSocket> connection;
    TSilentServer() {
      server.OnConnected = [this](QTcpSocket& c) { connection = &c; };
    }
    bool Waited() const { return connection != nullptr; }
    bool Dropped() const { return !connection || connection->state() == QAbstractSocket::UnconnectedState; }
  };
  // Starts a check of two accounts on a silent server and waits until it waits on the first.
  void StartCheckOnSilentServer(TSilentServer& silent) {
    for (int i = 0; i < 2; ++i) AddAccount(silent.server.Server(), QStringLiteral("testuser"), QStringLiteral("secret"), true);
    WriteFile(State(), "provider\n");
    Tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Waited(); }, 60000));
    ASSERT_TRUE(data_->MailCheck.Running());
    EXPECT_FALSE(timer_.Enabled());
  }
  // A check that ended by a cancel: nothing reported, the timer on again, and its wait on the
  // server over long before the time-out.
  void ExpectCancelled(TSilentServer& silent) {
    EXPECT_FALSE(data_->MailCheck.Running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.Dropped(); }, 60000));
    EXPECT_EQ(silent.server.Connections, 1) << "no further account is inspected";
    EXPECT_TRUE(timer_.Enabled());
    QTest::qWait(0);
    for (const QString& message : dialogs_.Messages()) EXPECT_FALSE(message.startsWith(QStringLiteral("You have mail")));
  }

  core::TTimer timer_;
};

TEST_F(MailCheckTest, ListsTheDialUpAccountsWithMailAndThoseOutOfReachInOneMessage) {
  kw::test::Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  const QString russian = QStringLiteral(u"пароль-Ω");
  dovecot.AddUser(QStringLiteral("ivan"), russian);
  dovecot.AddUser(QStringLiteral("empty"), QStringLiteral("nothing"));
  dovecot.AddUser(QStringLiteral("office"), QStringLiteral("secret"));
  for (int i = 0; i < 3; ++i) dovecot.Seed("Subject: note\r\n\r\nbody\r\n", QStringLiteral("testuser"));
  dovecot.Seed("Subject: privet\r\n\r\nbody\r\n", QStringLiteral("ivan"));
  dovecot.Seed("Subject: office\r\n\r\nbody\r\n", QStringLiteral("office"));
  const kw::test::UnusedPort down;
  const QString unreachable = down.Host();
  AddAccount(unreachable, QStringLiteral("gone"), QStringLiteral("pw"), true);
  AddAccount(dovecot.Server(), QStringLiteral("testuser"), QStringLiteral("secret"), true);
  AddAccount(dovecot.Server(), QStringLiteral("empty"), QStringLiteral("nothing"), true);
  AddAccount(dovecot.Server(), QStringLiteral("ivan"), russian, true);
  AddAccount(dovecot.Server(), QStringLiteral("office"), QStringLiteral("secret"), false);  // no dial-up
  AddAccount(dovecot.Server(), QStringLiteral("testuser"), QString(), true);               // no password

  Tick();  // no connection up: nothing happens, however much mail waits
  EXPECT_FALSE(data_->MailCheck.Running());
  EXPECT_TRUE(dialogs_.Log().isEmpty());

  WriteFile(State(), "provider\n");
  data_->MlmsMsg.Tag = 1;  // a fetch runs
  TickAndWait();
  EXPECT_TRUE(dialogs_.Log().isEmpty());
  data_->MlmsMsg.Tag = 0;

  dialogs_.AnswerMessage(ui::mrOk);
  TickAndWait();
  EXPECT_EQ(dialogs_.Messages(),
            QStringList{QStringLiteral("You have mail on the following server(s)\r\n\r\n") + QStringLiteral("gone@") +
                        unreachable + QStringLiteral(" - Could not connect to server!\r\n") + QStringLiteral("testuser@") +
                        dovecot.Server() + QStringLiteral("  -  3 message(s)\r\n") + QStringLiteral("ivan@") +
                        dovecot.Server() + QStringLiteral("  -  1 message(s)\r\n")});
  EXPECT_TRUE(timer_.Enabled());
  EXPECT_EQ(dovecot.Messages().size(), 3) << "the check only counts";
}

TEST_F(MailCheckTest, AFetchStartingDuringTheCheckStopsItAtTheNextAccount) {
  kw::test::Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  dovecot.Seed("Subject: one\r\n\r\nbody\r\n");
  for (int i = 0; i < 3; ++i) AddAccount(dovecot.Server(), QStringLiteral("testuser"), QStringLiteral("secret"), true);
  int asked = 0;
  std::optional<QStringList> lines;
  ASSERT_TRUE(data_->MailCheck.Start(DialUpAccounts(), [&] { return ++asked > 1; },
                                     [&](const std::optional<QStringList>& result) { lines = result; }));
  EXPECT_FALSE(data_->MailCheck.Start({}, {}, [](const std::optional<QStringList>&) { ADD_FAILURE() << "a second check"; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return lines.has_value(); }, 240000));
  EXPECT_EQ(*lines, QStringList{QStringLiteral("testuser@") + dovecot.Server() + QStringLiteral("  -  1 message(s)")});
  EXPECT_EQ(asked, 3);
}

TEST_F(MailCheckTest, ATickWhileATransferWaitsDoesNothing) {
  kw::test::Dovecot dovecot;
  AddMailbox(dovecot, true);
  WriteFile(State(), "provider\n");
  // The send window's transfer: the tick comes while its client waits for the server's reply.
  const auto pop = kw::test::PopScript({"Subject: x\r\n\r\nx\r\n"});
  bool ticked = false;
  kw::test::ScriptedServer server("+OK ready", [&](QTcpSocket& connection, const QByteArray& line) {
    if (line.startsWith("STAT")) {
      Tick();
      ticked = true;
      EXPECT_FALSE(data_->MailCheck.Running());
    }
    pop(connection, line);
  });
  TmsPOP client;
  client.Server = server.Server();
  client.UserName = "someone";
  client.Password = "pw";
  client.RetrieveAll(true);
  EXPECT_TRUE(ticked);
  EXPECT_EQ(client.RetrievedCount(), 1);
  EXPECT_TRUE(dialogs_.Log().isEmpty());
  EXPECT_TRUE(timer_.Enabled());
}

// As the user saw it: a letter is being typed when the check begins to wait on a server that never
// answers. What is typed meanwhile arrives whole, a click opens what it opens, and Exit ends the
// check at once, with nothing reported.
TEST_F(MailCheckTest, TypingAndClicksDuringTheCheckReachTheWindowsAndExitEndsIt) {
  words::TkwRichEdit letter;
  letter.show();
  QTest::keyClicks(&letter, QStringLiteral("Dear "));
  TSilentServer silent;
  StartCheckOnSilentServer(silent);

  timer_.SetEnabled(true);  // as a click on the tray icon does
  Tick();                    // a tick inside the check starts no second one
  QTest::keyClicks(&letter, QStringLiteral("Sir, the invoice"));
  QTest::keyClicks(&letter, QStringLiteral(" is attached."));
  QString asked;
  dialogs_.OnModal([&asked](QDialog& dialog) {
    asked = dialog.windowTitle();
    return int(ui::mrCancel);
  });
  QTest::mouseClick(tab_->MlBtnNewFolder, Qt::LeftButton);
  EXPECT_EQ(asked, QStringLiteral("Mail Category")) << "the click opened the new folder's question";
  ASSERT_TRUE(data_->MailCheck.Running()) << "all of it happened during the check";
  QTest::keyClicks(&letter, QStringLiteral(" Regards"));
  EXPECT_EQ(letter.Text(), QStringLiteral("Dear Sir, the invoice is attached. Regards"));

  tab_->FormClose();  // what Exit does to the Email tab
  ExpectCancelled(silent);
}

// Hanging up ends a check that counts over the connection; the report would only tell of it gone.
TEST_F(MailCheckTest, HangingUpEndsTheCheck) {
  AddPeer(QStringLiteral("provider"));
  data_->MlagRas1.Tag = 1;
  data_->MlagRas1.Service = QStringLiteral("provider");
  TSilentServer silent;
  StartCheckOnSilentServer(silent);
  BtnNetConnectClick(*data_, window_.get(), [] { return false; });
  EXPECT_EQ(Log(), QStringList{"poff provider"});
  ExpectCancelled(silent);
}

// Get during a check: the fetch goes ahead and the check ends, as the server may lock the mailbox
// against a second session.
TEST_F(MailCheckTest, GetEndsTheCheckAndFetches) {
  kw::test::Dovecot dovecot;
  AddMailbox(dovecot, false);
  TSilentServer silent;
  StartCheckOnSilentServer(silent);
  dialogs_.OnModal([this](QDialog&) {
    data_->MlAcctTbl.First();  // the dovecot account
    return static_cast<int>(ui::mrOk);
  });
  dialogs_.AnswerMessage(ui::mrOk);
  tab_->MlBtnGetNewMailClick();
  EXPECT_EQ(dialogs_.Messages(), QStringList{"There are no (more) messages waiting"});
  EXPECT_EQ(data_->MlmsPOP.RetrievedCount(), 1);
  ExpectCancelled(silent);
}

// The report of a check that ends inside an action the user started waits for the action's end.
TEST_F(MailCheckTest, TheReportWaitsForTheUsersLongAction) {
  kw::test::Dovecot dovecot;
  AddMailbox(dovecot, true);
  WriteFile(State(), "provider\n");
  dialogs_.AnswerMessage(ui::mrOk);
  {
    const core::TLongActionScope replaceAll;
    TickAndWait();
    QTest::qWait(0);
    EXPECT_TRUE(dialogs_.Messages().isEmpty());
    EXPECT_FALSE(timer_.Enabled()) << "no tick before the report is over";
  }
  EXPECT_TRUE(QTest::qWaitFor([this] { return !dialogs_.Messages().isEmpty(); }, 60000));
  EXPECT_EQ(dialogs_.Messages(), QStringList{QStringLiteral("You have mail on the following server(s)\r\n\r\n") +
                                             QStringLiteral("testuser@") + dovecot.Server() +
                                             QStringLiteral("  -  1 message(s)\r\n")});
  EXPECT_TRUE(timer_.Enabled());
}

// A report that waited while the user's Get took the mail is counted anew: it tells of no mail gone.
TEST_F(MailCheckTest, AReportThatWaitedForGetDoesNotCountTheMailGetTook) {
  kw::test::Dovecot dovecot;
  AddMailbox(dovecot, true);
  WriteFile(State(), "provider\n");
  dialogs_.OnModal([this](QDialog&) {
    data_->MlAcctTbl.First();
    return static_cast<int>(ui::mrOk);
  });
  dialogs_.AnswerMessage(ui::mrOk);
  {
    const core::TLongActionScope replaceAll;
    TickAndWait();
    QTest::qWait(0);
    ASSERT_TRUE(dialogs_.Messages().isEmpty());
    tab_->MlBtnGetNewMailClick();
    EXPECT_EQ(data_->MlmsPOP.RetrievedCount(), 1);
  }
  EXPECT_TRUE(QTest::qWaitFor([this] { return timer_.Enabled() && !data_->MailCheck.Running(); }, 240000));
  QTest::qWait(0);
  for (const QString& message : dialogs_.Messages()) EXPECT_FALSE(message.startsWith(QStringLiteral("You have mail")));
  EXPECT_FALSE(data_->MailCheckReportOpen);
}

// The report stays until the user closes it. A click on the tray icon turns the timer on again
// meanwhile; its ticks then start no check, so reports never pile up one over another.
TEST_F(MailCheckTest, ATickWhileTheReportIsOpenStartsNoSecondCheck) {
  struct TOpenNotices : ui::TScriptedDialogs {
    QStringList texts;
    std::vector<std::function<void()>> closers;
    void ShowNotice(const QString& text, std::function<void()> closed) override {
      texts << text;
      closers.push_back(std::move(closed));
    }
  } notices;
  kw::test::Dovecot dovecot;
  AddMailbox(dovecot, true);
  WriteFile(State(), "provider\n");
  TickAndWait();
  ASSERT_EQ(notices.texts.size(), 1);
  EXPECT_FALSE(timer_.Enabled());
  timer_.SetEnabled(true);  // as a click on the tray icon does
  TickAndWait();
  EXPECT_EQ(notices.texts.size(), 1) << "a second report over the open one";
  notices.closers.front()();
  EXPECT_TRUE(timer_.Enabled());
  TickAndWait();
  EXPECT_EQ(notices.texts.size(), 2) << "once closed, the report keeps no check off";
  EXPECT_EQ(notices.texts.last(), notices.texts.first());
}

TEST_F(MailCheckTest, NoMailAndNoFailureShowsNothing) {
  kw::test::Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  AddAccount(dovecot.Server(), QStringLiteral("testuser"), QStringLiteral("secret"), true);
  WriteFile(State(), "provider\n");
  TickAndWait();
  EXPECT_TRUE(dialogs_.Log().isEmpty());
  EXPECT_TRUE(timer_.Enabled());
}

}  // namespace
}  // namespace kw::mail::test
