// Waits on the network and the dialler after the application has been told to quit: no event
// loop runs any more, yet each wait still takes the events it waits for.
#include <gmock/gmock.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "platform/net/DialUp.h"
#include "platform/net/NetBackend.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs `wait` inside the application's event loop, after quit() was called there.
void AfterQuit(const std::function<void()>& wait) {
  bool ran = false;
  QTimer::singleShot(0, [&] {
    QCoreApplication::quit();
    wait();
    ran = true;
  });
  QCoreApplication::exec();
  ASSERT_TRUE(ran);
}

TEST(WaitAfterQuit, AnHttpGetIsAnswered) {
  QTemporaryDir web;
  kw::test::WriteFile(web.filePath("page.txt"), "served");
  kw::test::PeerProcess server{"/usr/bin/python3", {kw::test::SourcePath("tests/peers/http_files.py"), web.path()}};
  ASSERT_TRUE(server.Running());
  QBuffer body;
  body.open(QIODevice::WriteOnly);
  kw::net::THttpAnswer answer;
  AfterQuit([&] {
    const auto session = kw::net::NetBackend().CreateHttpSession();
    answer = session->Get(QUrl(QStringLiteral("http://127.0.0.1:%1/page.txt").arg(server.Port())), body, {}, 30, 1 << 20);
  });
  EXPECT_EQ(answer.statusCode, 200);
  EXPECT_EQ(body.data(), "served");
}

TEST(WaitAfterQuit, AHostIsLookedUp) {
  QStringList found;
  AfterQuit([&] { found = kw::net::NetBackend().AddressesOf(QStringLiteral("localhost"), 30000); });
  EXPECT_FALSE(found.isEmpty());
}

// The dialler's watch for the connection takes the Cancel that comes as an event.
TEST(WaitAfterQuit, DiallingTakesACancel) {
  QTemporaryDir world;
  const QString state = world.filePath("state");
  kw::test::WriteFile(state, "");
  qputenv("KW_PPP_STATE", QFile::encodeName(state));
  qputenv("KW_PPP_ON", "/bin/true");
  qputenv("KW_PPP_OFF", "/bin/true");
  kw::net::TagRas ras;
  ras.Service = QStringLiteral("provider");
  ras.TimeOut = 20;
  QString error;
  AfterQuit([&] {
    QTimer::singleShot(0, [&] { ras.Cancel(); });
    try {
      ras.Connect();
    } catch (const kw::net::ERasError& e) {
      error = e.Message();
    }
  });
  qunsetenv("KW_PPP_STATE");
  qunsetenv("KW_PPP_ON");
  qunsetenv("KW_PPP_OFF");
  EXPECT_EQ(error, "Dialing provider was cancelled");
}

}  // namespace
