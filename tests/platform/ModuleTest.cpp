/*
 * Loads the print and net modules from the program's folder through ModuleEntry and uses the
 * backends their entries return. The net backend is tried against a local TCP server and an
 * instance listener in this same process, so both ends depend on ProcessMessages being called
 * while the test waits. A missing file and a missing entry must each raise kw::Exception.
 */
#include <QElapsedTimer>
#include <QPagedPaintDevice>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"
#include "platform/core/Module.h"
#include "platform/net/NetBackend.h"
#include "platform/print/PrintBackend.h"

using kw::core::ModuleEntry;

namespace {

template <class TBackend>
TBackend& LoadedBackend(const char* module, const char* entry) {
  // ModuleEntry gives an untyped address: the cast holds only if the entry takes no arguments and
  // returns a reference to this very TBackend.
  return reinterpret_cast<TBackend& (*)()>(ModuleEntry(QStringLiteral(KW_APPDIR) + module, entry))();
}

}  // namespace

// The program's modules load on their own (every symbol bound at once) and give working backends.
TEST(Module, TheProgramsModulesLoadAndServe) {
  kw::print::TPrintBackend& print = LoadedBackend<kw::print::TPrintBackend>("kwoffice-print.so", "KwPrintBackend");
  const auto pdf = print.CreatePrinterDevice(true);
  EXPECT_TRUE(pdf->PrintsToPdf());
  EXPECT_GT(pdf->Device().pageLayout().fullRectPoints().width(), 0);

  kw::net::TNetBackend& net = LoadedBackend<kw::net::TNetBackend>("kwoffice-net.so", "KwNetBackend");
  QTcpServer greeter;
  ASSERT_TRUE(greeter.listen(QHostAddress::LocalHost));
  // The greeting is sent from a handler on this thread, so the loop below must run events for the
  // server as well as the client.
  QObject::connect(&greeter, &QTcpServer::newConnection, [&greeter] { greeter.nextPendingConnection()->write("+OK hello\r\n"); });
  const auto socket = net.CreateStreamSocket();
  socket->ConnectToHost(QStringLiteral("127.0.0.1"), greeter.serverPort());
  QElapsedTimer read;
  read.start();
  while (!socket->Device().canReadLine() && read.elapsed() < 10000) kw::core::ProcessMessages();
  EXPECT_TRUE(socket->IsConnected());
  EXPECT_EQ(socket->Device().readLine(), "+OK hello\r\n");

  const QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("instance"));
  // Nobody listens under this name yet, so the request fails; the same request succeeds once
  // ListenForInstances holds it.
  EXPECT_FALSE(net.AskInstanceToShow(name));
  int shown = 0;
  const auto server = net.ListenForInstances(name, [&shown] { ++shown; });
  EXPECT_TRUE(net.AskInstanceToShow(name));
  QElapsedTimer waited;
  waited.start();
  while (shown == 0 && waited.elapsed() < 10000) kw::core::ProcessMessages();
  EXPECT_EQ(shown, 1);
}

TEST(Module, AMissingFileOrEntryIsNamed) {
  const QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("kwoffice-none.so"));
  try {
    ModuleEntry(missing, "KwNone");
    FAIL() << "loaded a missing module";
  } catch (const kw::Exception& error) {
    EXPECT_TRUE(error.Message().startsWith("Cannot load " + missing)) << error.Message().toStdString();
  }
  try {
    // This module does exist, so the error comes from looking up the entry.
    ModuleEntry(QStringLiteral(KW_APPDIR) + "kwoffice-net.so", "KwNone");
    FAIL() << "found an entry that is not there";
  } catch (const kw::Exception& error) {
    EXPECT_TRUE(error.Message().endsWith("has no entry KwNone")) << error.Message().toStdString();
  }
}
