// Shows and quotes bodies of 32 MB and 128 MB made of letters that each carry 300 or 1,000 marks,
// sent as 8bit, quoted-printable and base64: the view's text (which the big view shows as it is)
// and Reply's quote, each made from the message as read. Both are made while the window waits (the
// quote always, the view for a message read at once), so each is timed, and the read beside them.
// Checks that each shows whole letters with 30 marks each from the body's start, with the notes of
// the marks left out and, where the body is not shown whole, of the cut; and prints how many
// letters it shows of how many.
// usage: bench_mailmarks [ROUNDS, default 3]
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

#include "bench/BenchStats.h"
#include "mail/MailText.h"
#include "mail/msMsg.h"

namespace {

using kw::mail::kMaxMarksInRow;

const QString kCut = QStringLiteral("[This message is too long to be shown whole");
const QString kMarksNote = QStringLiteral("the marks after the 30th are left out here");

QByteArray QuotedPrintable(const QByteArray& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  QByteArray text;
  text.reserve(bytes.size() * 3 + bytes.size() / 24);
  qsizetype column = 0;
  for (const char c : bytes) {
    if (column >= 72) {
      text += "=\r\n";
      column = 0;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 33 && byte <= 126 && byte != '=') {
      text += c;
      ++column;
    } else {
      text += '=';
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
      column += 3;
    }
  }
  return text + "\r\n";
}

QByteArray Base64(const QByteArray& bytes) {
  const QByteArray coded = bytes.toBase64();
  QByteArray text;
  text.reserve(coded.size() + coded.size() / 38);
  for (qsizetype at = 0; at < coded.size(); at += 76) {
    text += QByteArrayView(coded).sliced(at, std::min<qsizetype>(76, coded.size() - at));
    text += "\r\n";
  }
  return text;
}

struct TEncoding {
  const char* name;
  std::function<QByteArray(const QByteArray&)> encode;
};

// What `text` shows of the body from `start` on, its lines (each after `prefix`) joined as the one
// line they part; false when a line lacks the prefix.
bool ShownLetters(const QString& text, qsizetype start, const QString& prefix, QString& shown) {
  qsizetype end = text.indexOf(QStringLiteral("\r\n\r\n["), start);
  if (end < 0) end = text.size();
  for (const QString& line : text.sliced(start, end - start).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    if (!line.startsWith(prefix)) return false;
    shown += QStringView(line).sliced(prefix.size());
  }
  return true;
}

// Whether `text` shows whole letters `kept` from the start of a body of `count` of them, noted as said;
// `letters` is how many it shows.
bool ShowsAsSaid(const QString& text, qsizetype start, const QString& prefix, const QString& kept, qsizetype count,
                 qsizetype& letters) {
  QString shown;
  if (!ShownLetters(text, start, prefix, shown)) return false;
  letters = shown.size() / kept.size();
  const bool cut = text.contains(kCut);
  return shown == kept.repeated(letters) && letters > 0 && (cut ? letters < count : letters == count) && text.contains(kMarksNote);
}

double Milliseconds(const std::function<void()>& run) {
  QElapsedTimer clock;
  clock.start();
  run();
  return double(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = kw::bench::Rounds(argc, argv, 3);
  const TEncoding encodings[] = {{"8bit", [](const QByteArray& b) { return b + "\r\n"; }},
                                 {"quoted-printable", QuotedPrintable},
                                 {"base64", Base64}};
  bool allAsSaid = true;
  std::printf("%-6s %-17s %6s %9s %9s %9s  %s\n", "marks", "encoding", "MB", "read ms", "view ms", "reply ms", "letters shown (view / reply) of");
  for (const int marks : {300, 1000}) {
    const QString letter = QStringLiteral("a") + QString(marks, QChar(u'\u0301'));
    const QString kept = letter.left(1 + kMaxMarksInRow);
    const QByteArray letterBytes = letter.toUtf8();
    for (const TEncoding& encoding : encodings) {
      for (const qsizetype megabytes : {32, 128}) {
        const qsizetype count = megabytes * 1024 * 1024 / letterBytes.size();
        QByteArray file = "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: marks\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: " +
                          QByteArray(encoding.name) + "\r\n\r\n" + encoding.encode(letterBytes.repeated(count));
        kw::mail::TmsMessage message;
        const double read = Milliseconds([&] {
          QBuffer buffer(&file);
          buffer.open(QIODevice::ReadOnly);
          message.LoadFromStream(buffer);
        });
        file.clear();
        kw::bench::TSeries view, reply;
        QString viewText, replyText;
        for (int round = 0; round < rounds; ++round) {
          view.Add(Milliseconds([&] { viewText = kw::mail::MessageViewText(message, false); }));
          reply.Add(Milliseconds([&] { replyText = kw::mail::QuotedReplyText(message, QStringLiteral("ann@example.org")); }));
        }
        qsizetype viewLetters = 0, replyLetters = 0;
        const bool asSaid = ShowsAsSaid(viewText, viewText.indexOf(QStringLiteral("\r\n\r\n")) + 4, {}, kept, count, viewLetters) &&
                            ShowsAsSaid(replyText, replyText.indexOf(QStringLiteral("\r\n")) + 2, QStringLiteral("> "), kept, count,
                                        replyLetters);
        allAsSaid = allAsSaid && asSaid;
        std::printf("%-6d %-17s %6lld %9.0f %9.0f %9.0f  %lld / %lld of %lld%s\n", marks, encoding.name, static_cast<long long>(megabytes),
                    read, view.Median(), reply.Median(), static_cast<long long>(viewLetters), static_cast<long long>(replyLetters),
                    static_cast<long long>(count), asSaid ? "" : "  NOT AS SAID");
        std::fflush(stdout);
      }
    }
  }
  std::printf("%s\n", allAsSaid ? "every view and quote shows whole letters from the start, with its notes" : "SOME VIEW OR QUOTE IS NOT AS SAID");
  return allAsSaid ? 0 : 1;
}
