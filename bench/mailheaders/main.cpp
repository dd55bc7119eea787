// Reads messages whose one header is 16 KB to 4 MB of a hostile shape, as a fetch and the Email
// tab do: the message is parsed, its row made (sender, subject, date) and its header lines shown as
// text. Shapes: "=?a?Q?x " repeated (an encoded word's start that never closes), many encoded words,
// a header folded over many lines, and a long address list. Prints the nanoseconds a header byte
// costs at each size (the same at every size: linear) and checks every run read what it was given.
// usage: bench_mailheaders [ROUNDS, default 3]
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

#include "bench/BenchStats.h"
#include "mail/MailStore.h"
#include "mail/MailText.h"
#include "mail/msMsg.h"

namespace {

using kw::mail::TmsMessage;

struct TShape {
  const char* name;
  const char* field;
  // The header value of about `size` bytes, and what the shown text must be.
  std::function<QByteArray(qsizetype size, QString& shown, int& recipients)> make;
};

QByteArray Repeated(const QByteArray& piece, qsizetype size) { return piece.repeated(std::max<qsizetype>(1, size / piece.size())); }

const TShape kShapes[] = {
    {"unclosed \"=?a?Q?x \"", "Subject",
     [](qsizetype size, QString& shown, int&) {
       const QByteArray value = Repeated("=?a?Q?x ", size).trimmed();
       shown = QString::fromLatin1(value);
       return value;
     }},
    {"encoded words", "Subject",
     [](qsizetype size, QString& shown, int&) {
       const QByteArray value = Repeated("=?utf-8?q?=C3=A9b?= ", size).trimmed();
       shown = QStringLiteral("éb").repeated(value.count("=?") );
       return value;
     }},
    {"folded lines", "Subject",
     [](qsizetype size, QString& shown, int&) {
       const int lines = int(std::max<qsizetype>(1, size / 27));
       QByteArray value = "start";
       for (int i = 0; i < lines; ++i) value += "\r\n\tword =?utf-8?q?=C3=A9b?=";
       shown = QStringLiteral("start") + QStringLiteral(" word éb").repeated(lines);
       return value;
     }},
    {"long address list", "To",
     [](qsizetype size, QString& shown, int& recipients) {
       recipients = int(std::max<qsizetype>(1, size / 38));
       QByteArray value;
       for (int i = 0; i < recipients; ++i)
         value += (i ? ",\r\n " : "") + QByteArray("=?utf-8?q?J=C3=BC?= <u") + QByteArray::number(i % 100000).rightJustified(5, '0') +
                  "@example.org>";
       shown = QStringLiteral("u00000@example.org");
       return value;
     }},
};

TmsMessage Parsed(const QByteArray& text) {
  QBuffer buffer;
  buffer.setData(text);
  buffer.open(QIODevice::ReadOnly);
  TmsMessage message;
  message.LoadFromStream(buffer);
  return message;
}

// A fetch's and the view's reading of the message; false when it did not read what was sent.
bool ReadAsShown(const QByteArray& text, const TShape& shape, const QString& shown, int recipients) {
  const TmsMessage message = Parsed(text);
  const kw::mail::TMailRow row = kw::mail::ReceivedRow(message);
  QStringList lines;
  for (const QByteArray& line : message.Headers()) lines.append(kw::mail::HeaderText(line));
  if (QByteArray(shape.field) == "To") {
    return message.Recipients().Count() == recipients && message.Recipients().Count() > 0 &&
           kw::mail::HeaderText(message.Recipients().Items(0).Address()) == shown && row.Subject == QStringLiteral("short");
  }
  return kw::mail::FieldText(message.Headers(), shape.field) == shown && row.Subject == shown && lines.size() > 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  bool all = true;
  std::printf("nanoseconds a header byte (median of %d rounds) to parse, make the row and show the headers\n", rounds);
  std::printf("%-22s", "shape");
  for (qsizetype size = 16 << 10; size <= 4 << 20; size *= 4) std::printf(" %9lld KB", static_cast<long long>(size >> 10));
  std::printf("  4 MB/16 KB\n");
  for (const TShape& shape : kShapes) {
    std::printf("%-22s", shape.name);
    double first = 0, last = 0;
    for (qsizetype size = 16 << 10; size <= 4 << 20; size *= 4) {
      QString shown;
      int recipients = 0;
      const QByteArray value = shape.make(size, shown, recipients);
      const QByteArray subject = QByteArray(shape.field) == "To" ? "Subject: short\r\n" : QByteArray();
      const QByteArray text = "From: Ann <ann@example.org>\r\n" + subject + shape.field + ": " + value +
                              "\r\nDate: Mon, 14 Dec 2026 05:00:00 +0000\r\n\r\nbody\r\n";
      kw::bench::TSeries times;
      for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const bool read = ReadAsShown(text, shape, shown, recipients);
        times.Add(double(clock.nsecsElapsed()) / value.size());
        if (!read) {
          all = false;
          std::printf(" (NOT READ) ");
        }
      }
      (first == 0 ? first : last) = times.Median();
      std::printf(" %12.1f", times.Median());
      std::fflush(stdout);
    }
    std::printf("  %9.2f\n", last / first);
  }
  std::printf("every header read as sent: %s\n", all ? "yes" : "NO");
  return all ? 0 : 1;
}
