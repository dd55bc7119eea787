// Shows and answers messages of 1 MB and 4 MB of each shape as the Email tab does. The view: the
// message file read, the view's text made and put into a read-only editor the size of the tab's,
// laid out whole; the big view: that text put into the big view's editor. The reply: the file
// read, the quote made and put into a document editor the size of the Words tab's, whose status
// line (line and column of the caret) follows every change.
// Shapes: ordinary lines, empty lines, one long line with and without blanks, letters with 1,000
// stacked marks, Vietnamese with its accents as marks, CJK in one paragraph, right-to-left lines,
// emoji sequences and flags. Prints the milliseconds of each at both sizes and their ratio (about 4
// when linear); checks that each view and reply shows what the message holds (or its note), that a
// reply is one edit, and that no message file changed.
// usage: bench_mailreply [ROUNDS, default 3]
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "bench/BenchStats.h"
#include "bench/MessageFiles.h"
#include "mail/MailText.h"
#include "mail/msMsg.h"
#include "words/kwRich.h"

namespace {

using kw::mail::TmsMessage;

struct TShape {
  const char* name;
  QString piece;  // repeated to the size
  bool breaks;    // a line break after each piece
  QString shown;  // what the view and the quote show of it ("" : the piece itself)
  bool marksLeftOut = false;
};

QString Marks(char16_t mark, int count) { return QString(count, QChar(mark)); }

const QString kCut = QStringLiteral("[This message is too long to be shown whole");
const QString kMarksNote = QStringLiteral("marks in a row: the marks after the 30th are left out here");

std::vector<TShape> Shapes() {
  return {
      {"ordinary lines", QStringLiteral("The quick brown fox jumps over the lazy dog, and then it runs on ahead."), true, {}},
      {"empty lines", QString(), true, kCut},
      {"one line, blanks", QStringLiteral("abcd efghi "), false, QStringLiteral("abcd efghi ").repeated(20)},
      {"one line, no blanks", QStringLiteral("abcdefghij"), false, QStringLiteral("abcdefghij").repeated(20)},
      {"1,000 stacked marks", QStringLiteral("a") + Marks(u'\u0301', 1000), false,
       (QStringLiteral("a") + Marks(u'\u0301', 30)).repeated(3), true},
      // Tiếng Việt in its decomposed form: up to two marks a letter.
      {"Vietnamese, marks", QStringLiteral("Tie\u0302\u0301ng Vie\u0323\u0302t co\u0301 da\u0302\u0301u."), true, {}},
      {"CJK, one paragraph", QStringLiteral("中文字符測試日本語の文章한국어문장"), false,
       QStringLiteral("中文字符測試日本語の文章한국어문장").repeated(5)},
      {"right-to-left lines", QStringLiteral("שלום עולם مرحبا بالعالم العربي ‏123‏ عدد"), true, {}},
      {"emoji and flags", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 \U0001F44D\U0001F3FD "
                                         "\U0001F1E9\U0001F1EA \U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F 1\uFE0F\u20E3"),
       true, {}},
  };
}

QByteArray MessageText(const TShape& shape, qsizetype size, QString& firstLine) {
  const QByteArray piece = shape.piece.toUtf8() + (shape.breaks ? "\r\n" : "");
  QByteArray body = piece.repeated(std::max<qsizetype>(1, size / std::max<qsizetype>(piece.size(), 2)));
  if (!shape.breaks) body += "\r\n";
  if (shape.piece.isEmpty()) body = QByteArray("\r\n").repeated(size / 2) + "last\r\n";
  firstLine = shape.shown.isEmpty() ? shape.piece : shape.shown;
  return "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: shape\r\nDate: Mon, 14 Dec 2026 05:00:00 +0000\r\n"
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
         body;
}

// The Words tab's status line: the caret's line and column, found through the display lines.
void FollowStatus(kw::words::TkwRichEdit& editor, int& changes) {
  const auto status = [&editor] {
    const int start = editor.SelStart();
    const int line = editor.EMLineFromChar(start);
    volatile int column = start - editor.EMLineIndex(line) + 1;
    (void)column;
  };
  QObject::connect(&editor, &kw::richedit::TRichEdit::Change, &editor, [&changes, status] {
    ++changes;
    status();
  });
  QObject::connect(&editor, &QTextEdit::cursorPositionChanged, &editor, status);
}

void LaidOut(QApplication& app, QTextEdit& editor) {
  editor.document()->documentLayout()->documentSize();  // the whole text, not the first screen
  app.processEvents();
}

// Nanoseconds to show the message file in the view; what the view lacks goes to `problems`.
double TimeView(QApplication& app, kw::words::TkwRichEdit& view, const QString& path, const TShape& shape,
                const QString& first, QString& problems) {
  view.Clear();
  app.processEvents();
  QElapsedTimer clock;
  clock.start();
  kw::bench::ShowMessageFile(path, view);
  LaidOut(app, view);
  const double elapsed = double(clock.nsecsElapsed());
  const QString viewed = view.Text();
  if (!viewed.contains(QStringLiteral("\r\n\r\n") + first)) problems += QStringLiteral(" view");
  if (shape.shown == kCut && !viewed.contains(kCut)) problems += QStringLiteral(" cut-note");
  if (viewed.contains(kMarksNote) != shape.marksLeftOut) problems += QStringLiteral(" marks-note");
  return elapsed;
}

// Nanoseconds to put the view's text into the big view (a read-only editor of 594 by 401 pixels with a
// font of 13 pixels), laid out.
double TimeBigView(QApplication& app, const kw::words::TkwRichEdit& view, QString& problems) {
  kw::richedit::TRichEdit big;
  big.SetPlainText(true);
  big.SetReadOnly(true);
  big.SetScrollBars(kw::richedit::ssVertical);
  QFont font = big.Font();
  font.setPixelSize(13);
  big.SetFont(font);
  big.resize(594, 401);
  big.show();
  app.processEvents();
  QElapsedTimer clock;
  clock.start();
  big.SetText(view.Text());
  LaidOut(app, big);
  const double elapsed = double(clock.nsecsElapsed());
  if (big.GetTextLen() != view.GetTextLen()) problems += QStringLiteral(" big-view");
  return elapsed;
}

// Nanoseconds to quote the message file into a new document of the Words page, its status line
// following; what the reply lacks goes to `problems`.
double TimeReply(QApplication& app, const QString& path, const TShape& shape, const QString& first, QString& problems) {
  kw::words::TkwRichEdit document;
  document.SetMaxLength(5000000);
  document.SetWordWrap(true);
  document.SetScrollBars(kw::richedit::ssVertical);
  document.resize(900, 600);
  document.show();
  int changes = 0;
  FollowStatus(document, changes);
  app.processEvents();
  QElapsedTimer clock;
  clock.start();
  {
    TmsMessage message;
    message.LoadFromFile(path);
    document.SetSelText(kw::mail::QuotedReplyText(message, QStringLiteral("ann@example.org")));
    LaidOut(app, document);
  }
  const double elapsed = double(clock.nsecsElapsed());
  const QString replied = document.Text();
  const QString start = QStringLiteral("ann@example.org  wrote:\r\n> ");
  const bool quoted = shape.shown == kCut ? replied.startsWith(start + QStringLiteral("\r\n")) && replied.contains(kCut)
                                          : replied.startsWith(start + first);
  if (!quoted) problems += QStringLiteral(" reply");
  if (changes != 1) problems += QStringLiteral(" %1-edits").arg(changes);
  if (replied.contains(kMarksNote) != shape.marksLeftOut) problems += QStringLiteral(" reply-marks-note");
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("jm000001"));
  const int rounds = kw::bench::Rounds(argc, argv, 3);
  kw::words::TkwRichEdit view;
  kw::bench::SetUpMessageView(view);
  bool all = true;
  constexpr qsizetype kSizes[] = {1 << 20, 4 << 20};
  std::printf("milliseconds (median of %d rounds) to show a message, its big view, and to start a quoting reply to it\n", rounds);
  std::printf("%-22s %10s %6s %6s  %10s %6s %6s  %10s %6s %6s\n", "shape", "view 1 MB", "4 MB", "ratio", "big 1 MB", "4 MB",
              "ratio", "reply 1 MB", "4 MB", "ratio");
  for (const TShape& shape : Shapes()) {
    double viewMs[2] = {}, bigMs[2] = {}, replyMs[2] = {};
    QString problems;
    for (int s = 0; s < 2; ++s) {
      QString first;
      const QByteArray text = MessageText(shape, kSizes[s], first);
      if (!kw::bench::WriteMessageFile(path, text)) return 2;
      const QByteArray before = kw::bench::FileDigest(path);
      kw::bench::TSeries viewTimes, bigTimes, replyTimes;
      for (int round = 0; round < rounds; ++round) {
        viewTimes.Add(TimeView(app, view, path, shape, first, problems));
        bigTimes.Add(TimeBigView(app, view, problems));
        replyTimes.Add(TimeReply(app, path, shape, first, problems));
      }
      if (kw::bench::FileDigest(path) != before) problems += QStringLiteral(" file-changed");
      viewMs[s] = viewTimes.Median() / 1e6;
      bigMs[s] = bigTimes.Median() / 1e6;
      replyMs[s] = replyTimes.Median() / 1e6;
    }
    const QByteArray failed = problems.isEmpty() ? QByteArray() : (" NOT DONE:" + problems).toUtf8();
    std::printf("%-22s %10.0f %6.0f %6.2f  %10.0f %6.0f %6.2f  %10.0f %6.0f %6.2f%s\n", shape.name, viewMs[0], viewMs[1],
                viewMs[1] / viewMs[0], bigMs[0], bigMs[1], bigMs[1] / bigMs[0], replyMs[0], replyMs[1], replyMs[1] / replyMs[0],
                failed.constData());
    std::fflush(stdout);
    all = all && problems.isEmpty();
  }
  std::printf("every view and reply shows the message (or up to its note), each reply one edit, no file changed: %s\n",
              all ? "yes" : "NO");
  return all ? 0 : 1;
}
