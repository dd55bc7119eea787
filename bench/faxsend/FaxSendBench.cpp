// Sends a 20-page fax through the simulated line (spandsp's modem and receiving terminal, in real
// time) and reports the pages per minute beside what the line rate allows for the same page data:
// the fraction of the line rate the engine uses.
//
//   bench_faxsend [pages] [bps]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <climits>
#include <cstdio>

#include "fax/FaxComponents.h"
#include "fax/FaxConverter.h"
#include "fax/KfxFile.h"
#include "platform/core/MainThread.h"

using namespace kw::fax;

namespace {

// Each page is 50 numbered lines. The form feed stands between pages only: 20 pages hold 19 of
// them, and the text ends with the last line of the last page.
QByteArray Letter(int pages) {
  QByteArray text;
  for (int p = 0; p < pages; ++p) {
    for (int line = 0; line < 50; ++line)
      text += "Page " + QByteArray::number(p + 1) + ", line " + QByteArray::number(line + 1) +
              ": the quick brown fox jumps over the lazy dog 0123456789\r\n";
    if (p + 1 < pages) text += "\f";
  }
  return text;
}

// The coded page data of the file (length prefixes left out): what the line has to carry.
int64_t PageDataBytes(const QString& kfx) {
  QFile file(kfx);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QByteArray bytes = file.readAll();
  TKfxFileHeader header;
  if (!TKfxFileHeader::Parse(bytes, &header)) return 0;
  // `at` walks the file: a page header, then the data length it gives, then the next page header.
  qsizetype total = 0, at = header.firstPageOffset;
  for (int p = 0; p < header.pageCount; ++p) {
    TKfxPageHeader page;
    TKfxPageHeader::Parse(bytes.mid(at, kKfxPageHeaderSize), &page);
    at += kKfxPageHeaderSize;
    const qsizetype end = at + page.pageDataLength;
    // Page data is a row of records, each a two-byte length, low byte first, and that many bytes.
    // The bytes 05 01 mean 261 bytes follow, so 261 is added and `at` moves on by 263. A single
    // byte left over cannot hold a length and ends the walk.
    while (at + 2 <= end) {
      const int length = uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8);
      total += length;
      at += 2 + length;
    }
    // The next page starts where the page header says this one ends, wherever the records stopped.
    at = end;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int pages = argc > 1 ? atoi(argv[1]) : 20;
  const int bps = argc > 2 ? atoi(argv[2]) : 14400;
  QTemporaryDir dir;
  const QString text = dir.filePath("letter.txt");
  QFile out(text);
  out.open(QIODevice::WriteOnly);
  out.write(Letter(pages));
  out.close();
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idText);
  converter.SetDocumentFile(text);
  converter.ConvertToFile();
  const QString kfx = dir.filePath("letter.KFX");

  std::printf("%lld bytes of page data\n", (long long)PageDataBytes(kfx));
  QProcess line;
  line.start(QStringLiteral(KW_FAXLINE), {"terminal", "receive", dir.filePath("received.tif")});
  line.waitForReadyRead(10000);
  // The second word of the terminal's first line becomes KW_COM1, set before the port object is
  // made.
  const QList<QByteArray> pty = line.readLine().trimmed().split(' ');
  qputenv("KW_COM1", pty.value(1));
  qputenv("KW_LOCK_DIR", dir.path().toLocal8Bit());

  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxSendFax fax;
  fax.SetComPort(&port);
  fax.SetFaxClass(fcClass1);
  fax.SetDesiredBPS(bps);
  fax.PhoneNumber = "1";
  fax.SetFaxFile(kfx);
  // INT_MIN means "not finished yet". Zero cannot serve, since it is the code of a fax that went
  // through.
  int finish = INT_MIN;
  QElapsedTimer clock, pageClock;
  fax.OnFaxFinish = [&](TFxAbstractFax*, int code) { finish = code; };
  fax.OnFaxStatus = [&](TFxAbstractFax* cp, bool, bool) {
    // Only the first status 4 starts the page clock; later reports find it valid and leave it
    // running.
    if (cp->StatusCode() == 4 && !pageClock.isValid()) pageClock.start();
  };
  clock.start();
  fax.StartTransmit();
  while (finish == INT_MIN) {
    // The callbacks set `finish` while this loop hands out events; the short sleep keeps it from
    // taking a whole processor.
    kw::core::ProcessMessages();
    QThread::msleep(5);
  }
  const double session = clock.elapsed() / 1000.0;
  // Without a status 4 both figures are those of the whole session.
  const double fromFirstPage = pageClock.isValid() ? pageClock.elapsed() / 1000.0 : session;
  line.kill();
  line.waitForFinished();
  if (finish != 0) {
    std::printf("the fax failed: %d\n", finish);
    return 1;
  }
  // Uses the rate of the connection, which need not be the one asked for. 360,000 bytes at 14400
  // bit/s take 200 s; if the session took 250 s, the fraction is 0.800, and 20 pages make 4.80 a
  // minute against a limit of 6.00.
  const double lineSeconds = PageDataBytes(kfx) * 8.0 / fax.ConnectBPS();
  std::printf("%d pages at %d bit/s: session %.1f s, from the first page %.1f s\n", pages, fax.ConnectBPS(), session,
              fromFirstPage);
  std::printf("pages per minute %.2f (from the first page %.2f), line limit %.2f\n", pages * 60 / session,
              pages * 60 / fromFirstPage, pages * 60 / lineSeconds);
  std::printf("fraction of the line rate used: %.3f (from the first page %.3f)\n", lineSeconds / session,
              lineSeconds / fromFirstPage);
  return 0;
}
