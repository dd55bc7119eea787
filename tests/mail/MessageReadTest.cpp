// A message read off the window's thread, as Reply and Add to contacts read a file changed since
// the view: what it tells of how far it is.
#include "mail/ui/MessageRead.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace kw::mail {
namespace {

// The figure the read's window shows moves while the file is read, whatever the shape of its text:
// a message of one long line is parsed in one step and had left it at 0% to the end.
TEST(MessageRead, TellsHowFarItHasReadAMessageOfOneLine) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("jm000001"));
  kw::test::WriteFile(path, "From: a@x.test\r\nSubject: long\r\n\r\n" + QByteArray(12 << 20, 'a') + "\r\n");
  TMessageRead read;
  bool delivered = false;
  read.Start(path, false, [&](TReadMessage& result) {
    delivered = true;
    EXPECT_FALSE(result.error);
    ASSERT_EQ(result.message.Body().size(), 1);
    EXPECT_EQ(result.message.Body()[0].size(), 12 << 20);
  });
  while (!delivered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_GE(read.Percent(), 50) << "the whole file was read";
}

}  // namespace
}  // namespace kw::mail
