// Shows messages of 256 KB to 2 MB of each shape as the Email tab does: the message file is read,
// the view's text made and put into a read-only editor the size of the tab's, laid out as shown.
// Shapes: ordinary lines of text, empty lines, three long lines with and without blanks, many tiny
// parts, lines ending in CR alone, and a body in a charset that is decoded. Prints the nanoseconds
// a message byte costs at each size (the same at every size: linear) and, against ordinary text,
// what 2 MB of each shape costs; checks every view shows what the message holds (for the shapes
// of like lines, every line up to the view's bound), and that no message file changed.
// usage: bench_mailview [ROUNDS, default 3]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "bench/BenchStats.h"
#include "bench/MessageFiles.h"
#include "words/kwRich.h"

namespace {

struct TShape {
  const char* name;
  // A message of about `size` bytes, a text the view must show, and how many times the view shows
  // it (0: at least once).
  std::function<QByteArray(qsizetype size, QString& shown, qsizetype& times)> make;
};

QByteArray Headers(const QByteArray& more = {}) {
  return "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: shape\r\nDate: Mon, 14 Dec 2026 05:00:00 +0000\r\n"
         "MIME-Version: 1.0\r\n" +
         more;
}

QByteArray PlainMessage(const QByteArray& body, const QByteArray& charset = "us-ascii") {
  return Headers("Content-Type: text/plain; charset=\"" + charset + "\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n") + body;
}

QByteArray ThreeLines(const QByteArray& piece, qsizetype size) {
  const QByteArray line = piece.repeated(std::max<qsizetype>(1, size / 3 / piece.size()));
  return line + "\r\n" + line + "\r\n" + line + "\r\n";
}

const TShape kShapes[] = {
    {"ordinary text",
     [](qsizetype size, QString& shown, qsizetype& times) {
       const QByteArray line = "The quick brown fox jumps over the lazy dog, and then it runs on ahead.";
       shown = QString::fromLatin1(line);
       const qsizetype count = size / (line.size() + 2);
       times = std::min(count, kw::mail::kMaxViewLines);
       return PlainMessage((line + "\r\n").repeated(count));
     }},
    {"empty lines",
     [](qsizetype size, QString& shown, qsizetype&) {
       // More lines than the view shows: it ends with its note.
       shown = QStringLiteral("[This message is too long to be shown whole");
       return PlainMessage(QByteArray("\r\n").repeated(size / 2) + "last\r\n");
     }},
    {"3 long lines",
     [](qsizetype size, QString& shown, qsizetype&) {
       shown = QStringLiteral("abcdefghij").repeated(20);
       return PlainMessage(ThreeLines("abcdefghij", size));
     }},
    {"3 long lines, blanks",
     [](qsizetype size, QString& shown, qsizetype&) {
       shown = QStringLiteral("abcd efghi ").repeated(20);
       return PlainMessage(ThreeLines("abcd efghi ", size));
     }},
    {"tiny parts",
     [](qsizetype size, QString& shown, qsizetype&) {
       QByteArray text = Headers("Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nfirst\r\n");
       const QByteArray part = "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n";
       text += part.repeated(size / part.size()) + "--b--\r\n";
       shown = QStringLiteral("first");
       return text;
     }},
    {"lines ending in CR",
     [](qsizetype size, QString& shown, qsizetype& times) {
       const QByteArray line = "An old mailer ends its lines in a carriage return alone.";
       shown = QString::fromLatin1(line + "\n" + line);
       const qsizetype count = size / (line.size() + 1);
       // Each line shown but the last begins one.
       times = std::min(count, kw::mail::kMaxViewLines) - 1;
       return PlainMessage((line + "\r").repeated(count));
     }},
    {"charset, short lines",
     [](qsizetype size, QString& shown, qsizetype& times) {
       shown = QStringLiteral("Łódź żółć");
       times = std::min(size / 11, kw::mail::kMaxViewLines);
       return PlainMessage(QByteArray("\xa3\xf3\x64\xbc \xbf\xf3\xb3\xe6\r\n").repeated(size / 11), "iso-8859-2");
     }},
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = kw::bench::Rounds(argc, argv, 3);
  QTemporaryDir dir;
  kw::words::TkwRichEdit view;
  kw::bench::SetUpMessageView(view);
  bool all = true;
  constexpr qsizetype kFirst = 256 << 10, kLast = 2 << 20;
  std::printf("nanoseconds a message byte (median of %d rounds) to read, make the view's text and show it\n", rounds);
  std::printf("%-22s", "shape");
  for (qsizetype size = kFirst; size <= kLast; size *= 2) std::printf(" %7lld KB", static_cast<long long>(size >> 10));
  std::printf("  2 MB/256 KB  2 MB vs ordinary\n");
  double ordinary = 0;
  for (const TShape& shape : kShapes) {
    std::printf("%-22s", shape.name);
    double first = 0, last = 0, lastSeconds = 0;
    for (qsizetype size = kFirst; size <= kLast; size *= 2) {
      QString shown;
      qsizetype lines = 0;
      const QByteArray text = shape.make(size, shown, lines);
      const QString path = dir.filePath(QStringLiteral("jm000001"));
      if (!kw::bench::WriteMessageFile(path, text)) return 2;
      const QByteArray before = kw::bench::FileDigest(path);
      kw::bench::TSeries times;
      for (int round = 0; round < rounds; ++round) {
        view.Clear();
        app.processEvents();
        QElapsedTimer clock;
        clock.start();
        kw::bench::ShowMessageFile(path, view);
        app.processEvents();  // laid out and painted
        times.Add(double(clock.nsecsElapsed()));
        const QString viewed = view.toPlainText();
        if ((lines > 0 ? viewed.count(shown) != lines : !viewed.contains(shown)) || !viewed.startsWith(QStringLiteral("From:  \t\tann@example.org"))) {
          all = false;
          std::printf(" (NOT SHOWN) ");
        }
      }
      if (kw::bench::FileDigest(path) != before) {
        all = false;
        std::printf(" (FILE CHANGED) ");
      }
      const double perByte = times.Median() / double(text.size());
      (first == 0 ? first : last) = perByte;
      lastSeconds = times.Median() / 1e9;
      std::printf(" %10.1f", perByte);
      std::fflush(stdout);
    }
    if (ordinary == 0) ordinary = lastSeconds;
    std::printf("  %11.2f  %15.2f\n", last / first, lastSeconds / ordinary);
  }
  std::printf("every message shown whole or up to its note, no file changed: %s\n", all ? "yes" : "NO");
  return all ? 0 : 1;
}
