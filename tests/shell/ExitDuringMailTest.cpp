// Exit while a mail action waits on a silent server (or on its password prompt): the action is
// cancelled, the program's main loop ends, and no window or box is left behind.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <list>

#include "mail/DataModMail.h"
#include "mail/VardEncryption.h"
#include "mail/ui/EmailTab.h"
#include "tests/shell/SuiteFixture.h"

namespace {

// Where the action stands when Exit comes: a fetch or a send connected to the silent server, or a
// fetch still asking for its password.
enum class TAction { Fetch, FetchPrompt, Send };

struct ExitCase {
  const char* name;
  TAction action;
  // GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
  friend void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }
};

class ExitDuringMailTest : public SuiteTest, public testing::WithParamInterface<ExitCase> {
 protected:
  // A server that takes connections and never says a word.
  void Listen() {
    // No port is given, so the system picks a free one. AddAccount writes that number into the
    // account, so Listen has to run first.
    ASSERT_TRUE(silent_.listen(QHostAddress::LocalHost));
    QObject::connect(&silent_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* connection = silent_.nextPendingConnection()) connections_.push_back(connection);
      // The hook is emptied before it runs, so it fires for the first connection and cannot be
      // entered again from events handled inside it.
      if (onConnection_) std::exchange(onConnection_, {})();
    });
  }

  // One address serves for both fetching and sending. Without a stored password the row holds
  // none, which is what brings up the prompt in the FetchPrompt case.
  void AddAccount(bool storedPassword) {
    const QString server = QStringLiteral("127.0.0.1:%1").arg(silent_.serverPort());
    const QString password = storedPassword ? kw::mail::ScrambledPassword(QStringLiteral("secret")) : QString();
    const auto added = kw::test::RunProgram(
        "sqlite3", {app_ + "Data/kwoffice.db",
                    QStringLiteral("INSERT INTO mailaccts (PopServer, PopUserName, PopPassword, SmtpServer, SmtpUserName, "
                                   "DialUp, ReturnAddress) VALUES ('%1','ann','%2','%1','ann',0,0)")
                        .arg(server, password)});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // The row was added by a separate sqlite3 process, so the running program has to read the
    // table again to see it.
    DataMod->MlAcctTbl.Refresh();
    SetupForm->DBMemoHide().Update([](TSettingsLines& lines) { lines.SetLine(13, QStringLiteral("ann@example.org")); });
  }

  // The main window's Exit, as the user presses it (during a modal window: the tray menu's Exit).
  static void PressExit() {
    // Qt withholds mouse input from a window blocked by a modal one, so a simulated click would be
    // lost; the handler is called directly instead.
    if (QApplication::activeModalWidget()) MnForm->MnBtnExitClick();
    else QTest::mouseClick(MnForm->MnBtnExit, Qt::LeftButton);
  }

  QTcpServer silent_;
  std::list<QTcpSocket*> connections_;
  std::function<void()> onConnection_;
};

// The modal answers and the connection hook are set up first, because everything after that
// happens inside the program's main loop, where the test can no longer step in.
TEST_P(ExitDuringMailTest, EndsTheProgramWithNoWindowOrBoxLeft) {
  const ExitCase& c = GetParam();
  Start();
  Listen();
  AddAccount(c.action != TAction::FetchPrompt);
  if (c.action == TAction::Send) {
    script_->OnModal([](QDialog& form) {
      QTest::keyClicks(form.findChild<QLineEdit*>("MlSendEditTo"), "bob@example.org");
      QTest::keyClicks(form.findChild<QLineEdit*>("MlSendEditSubject"), "Hello");
      QTest::mouseClick(form.findChild<QPushButton*>("MlSendBtnOk"), Qt::LeftButton);
      return form.result();
    });
  } else {
    script_->OnModal([](QDialog&) { return kw::ui::mrOk; });  // the account picker
    if (c.action == TAction::FetchPrompt)
      script_->OnModal([](QDialog& prompt) {
        // Exit comes first, and the prompt is then still answered with a password and OK. An
        // accepted answer must not revive the cancelled fetch, which the empty connection list
        // confirms at the end.
        PressExit();
        QTest::keyClicks(prompt.findChild<QLineEdit*>("Edit"), "secret");
        QTest::mouseClick(prompt.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
        return prompt.result();
      });
  }
  // Serves the two cases that reach the server. In the prompt case no connection is expected, so
  // the hook stays unused.
  onConnection_ = [] { PressExit(); };

  QApplication::setQuitOnLastWindowClosed(true);
  // Starts the action from within the main loop, as a user's click would, so Exit arrives while
  // the action is waiting and that loop has to unwind. The captured case outlives the call, since
  // the loop runs inside this test.
  QTimer::singleShot(0, qApp, [&c] {
    if (c.action == TAction::Send) MnForm->Words->EmailDocument();
    else MnForm->Email->MlBtnGetNewMailClick();
  });
  // Starts at a value other than the expected 0, so a result that was not filled in fails the
  // check.
  int result = -1;
  EXPECT_TRUE(RunUntilEnded(result));
  EXPECT_EQ(result, 0);
  QStringList shown;
  // Hidden top-level widgets may remain; a visible one is listed by name and title, so a failure
  // tells which was left.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) shown << window->objectName() + " " + window->windowTitle();
  EXPECT_EQ(shown, QStringList());
  EXPECT_EQ(script_->Messages(), QStringList());
  EXPECT_EQ(script_->Unexpected(), QStringList());
  EXPECT_EQ(DataMod->Mail->MlmsMsg.Tag, 0);
  // The prompt's Exit came before any connection: nothing was fetched.
  if (c.action == TAction::FetchPrompt) EXPECT_TRUE(connections_.empty());
  else EXPECT_EQ(connections_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Actions, ExitDuringMailTest,
                         testing::Values(ExitCase{"FetchWaitingOnItsServer", TAction::Fetch},
                                         ExitCase{"FetchPasswordPrompt", TAction::FetchPrompt},
                                         ExitCase{"SendWaitingOnItsServer", TAction::Send}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
