#include "FaxLineSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include "tests/support/TestSupport.h"
#include <gtest/gtest.h>

#include "platform/core/MainThread.h"

namespace kw::test {

void UsePrivateLockDir() {
  static QTemporaryDir dir;
  qputenv("KW_LOCK_DIR", dir.path().toLocal8Bit());
}

QString WhitePageTiff() {
  static QTemporaryDir dir;
  const QString tiff = dir.filePath(QStringLiteral("white.tif"));
  if (QFileInfo::exists(tiff)) return tiff;
  const ProgramResult pbm = RunProgram(QStringLiteral("pbmmake"), {"-white", "1728", "300"});
  const ProgramResult tif = RunProgram(QStringLiteral("pnmtotiff"), {"-g3", "-xresolution", "204", "-yresolution", "98"}, pbm.out);
  WriteFile(tiff, tif.out);
  return tiff;
}

TFaxLine::TFaxLine(const QStringList& args) : TFaxLine(QStringLiteral(KW_FAXLINE), args) {}

TFaxLine::TFaxLine(const QString& program, const QStringList& args) {
  UsePrivateLockDir();
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(program, args);
  if (!process_.waitForStarted(10000)) {
    ADD_FAILURE() << "faxline did not start";
    return;
  }
  while (!output_.contains('\n') && process_.waitForReadyRead(10000)) output_ += process_.readAllStandardOutput();
  const qsizetype end = output_.indexOf('\n');
  const QList<QByteArray> words = output_.left(end).split(' ');
  output_.remove(0, end + 1);
  if (words.size() < 2 || words[0] != "PTY") {
    ADD_FAILURE() << "faxline named no terminal";
    return;
  }
  qputenv("KW_COM1", words[1]);
  if (words.size() > 2) qputenv("KW_COM2", words[2]);
}

TFaxLine::~TFaxLine() {
  process_.kill();
  process_.waitForFinished(5000);
}

QByteArray TFaxLine::WaitResult(int ms) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const qsizetype at = output_.indexOf("RESULT");
    if (at >= 0 && output_.indexOf('\n', at) > 0) return output_.mid(at, output_.indexOf('\n', at) - at);
    if (clock.elapsed() > ms) return {};
    process_.waitForReadyRead(100);
    output_ += process_.readAllStandardOutput();
  }
}

TLineEnd::TLineEnd(int comNumber, bool sender) : engine(sender) {
  port.SetComNumber(comNumber);
  port.SetInSize(8192);
  port.SetOutSize(8192);
  port.Open();
  engine.port = &port;
}

namespace {
QByteArray Next(kw::fax::TFaxEngine& e, kw::fax::TReplyKind kind, int ms) {
  QElapsedTimer clock;
  clock.start();
  // A synchronous exchange leaves its line in the reply: start afresh.
  if (!e.modem.inFrame && e.modem.lineMatch == 0) kw::fax::EmptyReply(e);
  while (clock.elapsed() < ms) {
    const kw::fax::TReplyKind got = kw::fax::CollectReply(e);
    if (got != kw::fax::TReplyKind::None) {
      const QByteArray reply = e.modem.reply;
      kw::fax::EmptyReply(e);
      if (got == kind) return reply;
      continue;
    }
    kw::core::ProcessMessages();
    e.port->Poll(20);
  }
  return {};
}
}  // namespace

QByteArray NextLine(kw::fax::TFaxEngine& e, int ms) { return Next(e, kw::fax::TReplyKind::Line, ms); }
QByteArray NextFrame(kw::fax::TFaxEngine& e, int ms) { return Next(e, kw::fax::TReplyKind::Frame, ms); }

}  // namespace kw::test
