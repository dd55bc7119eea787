/*
 * Runs a line program as a child process, takes the names of its pseudo-terminals from the first
 * line it prints and publishes them as KW_COM1 and KW_COM2, so a line must exist before a port is
 * opened on it. Later output collects in one buffer that both wait functions search without
 * consuming. For tests that drive an engine by hand, a loop alternates between collecting replies
 * and polling the port. For whole components, a recorder stores what their events report while the
 * main thread's messages are run. The raster helpers pass pages through the netpbm and libtiff
 * tools.
 */
#include "FaxLineSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "tests/support/TestSupport.h"
#include <gtest/gtest.h>

#include "platform/core/MainThread.h"

namespace kw::test {

// The static folder is made on the first call and lives until the program ends, so repeated calls
// set the same path and every line shares it.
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
  // Must precede the start: the child inherits the environment as it is at that moment.
  UsePrivateLockDir();
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(program, args);
  // A constructor cannot use gtest's ASSERT macros, so a failure is recorded and the object stays
  // without a terminal; the test itself runs on.
  if (!process_.waitForStarted(10000)) {
    ADD_FAILURE() << "faxline did not start";
    return;
  }
  while (!output_.contains('\n') && process_.waitForReadyRead(10000)) output_ += process_.readAllStandardOutput();
  const qsizetype end = output_.indexOf('\n');
  const QList<QByteArray> words = output_.left(end).split(' ');
  // Only the naming line goes. Anything that arrived in the same read stays for WaitResult and
  // WaitLine.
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

// A RESULT whose newline has not come yet keeps the wait going, so callers never split half a
// line. The line stays in the buffer, and a second call returns it again. Unlike WaitLine, this
// runs no main-thread messages.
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

bool TFaxLine::WaitLine(const QByteArray& word, int ms) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    output_ += process_.readAllStandardOutput();
    // A match at the start of a line is enough; the rest of that line may still be on its way.
    if (output_.startsWith(word) || output_.contains('\n' + word)) return true;
    if (clock.elapsed() > ms || process_.state() == QProcess::NotRunning) return false;
    // The engine asks the main thread while it runs: its questions are answered meanwhile.
    kw::core::ProcessMessages();
    process_.waitForReadyRead(5);
  }
}

// The engine keeps a plain pointer to the port. The port is declared first in the struct and
// therefore destroyed last.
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
      // Copied first, because EmptyReply clears the engine's reply for the next one.
      const QByteArray reply = e.modem.reply;
      kw::fax::EmptyReply(e);
      if (got == kind) return reply;
      // Drops a reply of another kind and collects again without polling, so replies already
      // received are taken one after another.
      continue;
    }
    kw::core::ProcessMessages();
    e.port->Poll(20);
  }
  return {};
}
}  // namespace

// The handlers capture this recorder by address: it must stay in place for as long as the
// component can raise events.
void TRecorder::Attach(kw::fax::TFxAbstractFax& fax) {
  using kw::fax::TFxAbstractFax;
  fax.OnFaxFinish = [this](TFxAbstractFax*, int code) { finish = code; };
  fax.OnFaxError = [this](TFxAbstractFax*, int code) { errors.push_back(code); };
  fax.OnFaxStatus = [this](TFxAbstractFax* cp, bool, bool) {
    // Repeats in a row are stored once: 24, 24, 26, 24 becomes 24, 26, 24.
    if (statuses.empty() || statuses.back() != cp->StatusCode()) statuses.push_back(cp->StatusCode());
  };
  fax.OnFaxLog = [this](TFxAbstractFax*, kw::fax::TFaxLogCode code) { logs.push_back(code); };
}

bool TRecorder::WaitFinish(int ms) {
  QElapsedTimer clock;
  clock.start();
  // INT_MIN stands for "not finished yet", since 0 is a real result. Once a code is in, later
  // calls return at once unless the caller resets it.
  while (finish == INT_MIN && clock.elapsed() < ms) {
    kw::core::ProcessMessages();
    QThread::msleep(5);
  }
  return finish != INT_MIN;
}

// Other statuses may lie between the phases: 2, 3, 2 is found in 1, 2, 3, 40, 2. One pass
// suffices, each match moving on to the next phase.
bool TRecorder::InOrder(const std::vector<int>& phases) const {
  size_t at = 0;
  for (int s : statuses)
    if (at < phases.size() && s == phases[at]) ++at;
  return at == phases.size();
}

std::vector<kw::fax::test::TRaster> TiffPages(const QStringList& tiffs, const QString& folder, int width) {
  std::vector<kw::fax::test::TRaster> pages;
  for (int t = 0; t < tiffs.size(); ++t)
    RunProgram(QStringLiteral("tiffsplit"), {tiffs[t], folder + QStringLiteral("/page-%1-").arg(t, 3, 10, QChar('0'))});
  // Name order is page order: the zero-padded file index comes first, then the letters tiffsplit
  // appends. The folder must hold no page-*.tif from an earlier split, or those pages would be
  // returned too.
  for (const QString& name : QDir(folder).entryList({"page-*.tif"}, QDir::Files, QDir::Name)) {
    const ProgramResult pnm = RunProgram(QStringLiteral("tifftopnm"), {folder + "/" + name});
    pages.push_back(kw::fax::test::ParsePbm(pnm.out, width));
  }
  return pages;
}

kw::fax::test::TRaster Rows(const kw::fax::test::TRaster& page, int first, int count) {
  kw::fax::test::TRaster part(page.width, count);
  const size_t rowBytes = page.width / 8;
  // A range that runs past the end is not copied in part; the raster stays as constructed. At 1728
  // pixels a row takes 216 bytes, so row 8 starts at byte 1728.
  if (first + count > page.height) return part;
  std::copy(page.bits.begin() + first * rowBytes, page.bits.begin() + (first + count) * rowBytes, part.bits.begin());
  return part;
}

QStringList PageTiffs(const kw::fax::test::TKfxContents& kfx, const QString& folder, bool fine) {
  QStringList tiffs;
  for (int p = 0; p < kfx.pages.size(); ++p) {
    // g3topbm expects the most significant bit first unless told otherwise; the KFX data is read
    // the other way round.
    const ProgramResult pbm = RunProgram(QStringLiteral("g3topbm"), {"-reversebits"}, kfx.pages[p].Joined());
    const ProgramResult tif = RunProgram(QStringLiteral("pnmtotiff"),
                                         {"-g3", "-xresolution", "204", "-yresolution", fine ? "196" : "98"}, pbm.out);
    tiffs << QStringLiteral("%1/source-%2.tif").arg(folder).arg(p + 1);
    WriteFile(tiffs.back(), tif.out);
  }
  return tiffs;
}

QByteArray NextLine(kw::fax::TFaxEngine& e, int ms) { return Next(e, kw::fax::TReplyKind::Line, ms); }
QByteArray NextFrame(kw::fax::TFaxEngine& e, int ms) { return Next(e, kw::fax::TReplyKind::Frame, ms); }

}  // namespace kw::test
