// Shows and answers messages of 1 MB and 4 MB of each shape as the Email tab does. The view: the
// message file read and the view's text made on a thread of their own, then filled from the event
// loop into a read-only editor the size of the tab's, laid out piece by piece; the big view: that
// text filled so into the big view's editor. The reply: the file read, the quote made and put in pieces, as Reply does, into a
// document editor the size of the Words tab's, whose status line (line and column of the caret)
// follows every change. Each is timed whole and by the longest the window went without events.
// Shapes: ordinary lines, empty lines, one long line with and without blanks, letters with 1,000
// stacked marks, Vietnamese with its accents as marks, CJK in one paragraph, right-to-left lines,
// emoji sequences and flags. Prints the milliseconds of each at both sizes and their ratio (about 4
// when linear); checks that each view and reply shows what the message holds (up to its note when
// cut), a line past the longest shown as several with their note, that a reply is one edit (one undo
// takes it away), and that no message file changed. Then what a read of 32 MB and 128 MB costs when
// dropped at once, as Exit or another row drops it, against one left to end. Then Reply and Add to
// contacts on a message of 16 MB and 128 MB as the tab runs them: the file read behind its window
// (it changed since the view read it), or the view's message taken, of ordinary lines or of one
// line; each timed by the longest the window went without events, the reply checked to quote the
// message's lines in order up to its note, the contact to be the sender. Then how long Cancel of
// Reply's read of one line of 32 MB and 128 MB holds the window.
// usage: bench_mailreply [ROUNDS, default 3]
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "bench/BenchStats.h"
#include "bench/MessageFiles.h"
#include "mail/MailText.h"
#include "mail/msMsg.h"
#include "mail/ui/MessageRead.h"
#include "mail/ui/ViewFill.h"
#include "words/ProgressWindow.h"
#include "words/kwRich.h"

namespace {

using kw::mail::TmsMessage;

struct TShape {
  const char* name;
  QString piece;  // repeated to the size
  bool breaks;    // a line break after each piece
  QString shown;  // what the view and the quote show of it ("" : the piece itself)
  bool marksLeftOut = false;
  QString kept;  // what the view shows of each piece ("" : the piece itself)
  QChar breaksAfter = {};  // what each line a long one is parted into ends with, if anything
};

QString Marks(char16_t mark, int count) { return QString(count, QChar(mark)); }

const QString kCut = QStringLiteral("[This message is too long to be shown whole");
const QString kMarksNote = QStringLiteral("marks in a row: the marks after the 30th are left out here");
const QString kPartedNote = QStringLiteral("each is shown here as several lines");

std::vector<TShape> Shapes() {
  return {
      {"ordinary lines", QStringLiteral("The quick brown fox jumps over the lazy dog, and then it runs on ahead."), true, {}},
      {"empty lines", QString(), true, kCut},
      {"one line, blanks", QStringLiteral("abcd efghi "), false, QStringLiteral("abcd efghi ").repeated(20), false, {},
       QLatin1Char(' ')},
      {"one line, no blanks", QStringLiteral("abcdefghij"), false, QStringLiteral("abcdefghij").repeated(20)},
      {"1,000 stacked marks", QStringLiteral("a") + Marks(u'\u0301', 1000), false,
       (QStringLiteral("a") + Marks(u'\u0301', 30)).repeated(3), true, QStringLiteral("a") + Marks(u'\u0301', 30)},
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

// The message of `shape` about `size` bytes long; `firstLine` and `whole` are what the view shows
// of the body's start and of all of it (the lines of a line shape, a one-line shape as one line).
QByteArray MessageText(const TShape& shape, qsizetype size, QString& firstLine, QString& whole) {
  const QByteArray piece = shape.piece.toUtf8() + (shape.breaks ? "\r\n" : "");
  const qsizetype count = std::max<qsizetype>(1, size / std::max<qsizetype>(piece.size(), 2));
  QByteArray body = piece.repeated(count);
  if (!shape.breaks) body += "\r\n";
  if (shape.piece.isEmpty()) body = QByteArray("\r\n").repeated(size / 2) + "last\r\n";
  firstLine = shape.shown.isEmpty() ? shape.piece : shape.shown;
  const QString kept = shape.kept.isEmpty() ? shape.piece : shape.kept;
  whole = shape.breaks ? (kept + QStringLiteral("\r\n")).repeated(count).chopped(2) : kept.repeated(count);
  return "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: shape\r\nDate: Mon, 14 Dec 2026 05:00:00 +0000\r\n"
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
         body;
}

// The body lines `text` shows from `start` on, up to its first note (or the end, less `tail`).
QStringList BodyLines(const QString& text, qsizetype start, qsizetype tail) {
  qsizetype end = text.indexOf(QStringLiteral("\r\n\r\n["), start);
  if (end < 0) end = text.size() - tail;
  return text.sliced(start, end - start).split(QStringLiteral("\r\n"));
}

// Whether `lines`, each after `prefix`, show `whole` (its start when the text was cut) as said: the
// lines of a line shape as they are, the one line of a one-line shape parted into lines of at most
// the longest, at a break (after shape.breaksAfter when it has one), with the note exactly then.
bool ShowsWhole(const QStringList& lines, const QString& prefix, const TShape& shape, const QString& whole, const QString& text) {
  if (shape.piece.isEmpty()) return true;  // checked by its note
  QStringList bare;
  bool asSaid = true;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].mid(prefix.size());
    asSaid = asSaid && lines[i].startsWith(prefix) && line.size() <= kw::mail::kMaxViewLineCharacters;
    if (!shape.breaks && !shape.breaksAfter.isNull() && i + 1 < lines.size()) asSaid = asSaid && line.endsWith(shape.breaksAfter);
    bare.append(line);
  }
  const QString shown = bare.join(shape.breaks ? QStringLiteral("\r\n") : QString());
  const bool parted = !shape.breaks && lines.size() > 1;
  return asSaid && (text.contains(kCut) ? whole.startsWith(shown) : shown == whole) && text.contains(kPartedNote) == parted;
}

// The Words tab's status line: the caret's line and column, found through the display lines.
void FollowStatus(kw::words::TkwRichEdit& editor) {
  const auto status = [&editor] {
    const int start = editor.SelStart();
    const int line = editor.EMLineFromChar(start);
    volatile int column = start - editor.EMLineIndex(line) + 1;
    (void)column;
  };
  QObject::connect(&editor, &kw::richedit::TRichEdit::Change, &editor, status);
  QObject::connect(&editor, &QTextEdit::cursorPositionChanged, &editor, status);
}

void LaidOut(QApplication& app, QTextEdit& editor) {
  editor.document()->documentLayout()->documentSize();  // the whole text, not the first screen
  app.processEvents();
}

// What a run cost and the longest time it held the window without letting events in.
struct TCost {
  double total = 0;
  double longestWait = 0;
};

// Runs `start`, then the event loop until `filling` is false, as a fill from the event loop goes.
TCost TimeFill(QApplication& app, const std::function<void()>& start, const std::function<bool()>& filling) {
  QElapsedTimer clock, step;
  clock.start();
  start();
  double longest = double(clock.nsecsElapsed());
  while (filling()) {
    step.start();
    app.processEvents();
    longest = std::max(longest, double(step.nsecsElapsed()));
  }
  return {double(clock.nsecsElapsed()), longest};
}

// Shows the message file in the view as a selection of its row does; what the view lacks goes to
// `problems`.
TCost TimeView(QApplication& app, kw::words::TkwRichEdit& view, kw::mail::TViewFill& fill, const QString& path,
               const TShape& shape, const QString& first, const QString& whole, QString& problems) {
  fill.Stop();
  view.Clear();
  app.processEvents();
  // Read off the window's thread, as the tab reads a message of more than 512 KB.
  kw::mail::TMessageRead read;
  const TCost cost = TimeFill(
      app, [&] { read.Start(path, false, [&](kw::mail::TReadMessage& message) { fill.Start(message.viewText); }); },
      [&] { return read.Reading() || fill.Filling(); });
  const QString viewed = view.Text();
  if (!viewed.contains(QStringLiteral("\r\n\r\n") + first)) problems += QStringLiteral(" view");
  const qsizetype body = viewed.indexOf(QStringLiteral("\r\n\r\n")) + 4;
  if (!ShowsWhole(BodyLines(viewed, body, 0), {}, shape, whole, viewed)) problems += QStringLiteral(" view-whole");
  if (shape.shown == kCut && !viewed.contains(kCut)) problems += QStringLiteral(" cut-note");
  if (viewed.contains(kMarksNote) != shape.marksLeftOut) problems += QStringLiteral(" marks-note");
  return cost;
}

// Puts the view's text into the big view (a read-only editor of 594 by 401 pixels with a font of 13
// pixels) as its window does, filled from the event loop.
TCost TimeBigView(QApplication& app, const kw::words::TkwRichEdit& view, QString& problems) {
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
  const QString text = view.Text();
  kw::mail::TViewFill fill(big);
  const TCost cost = TimeFill(app, [&] { fill.Start(text); }, [&] { return fill.Filling(); });
  if (big.GetTextLen() != view.GetTextLen()) problems += QStringLiteral(" big-view");
  return cost;
}

// Quotes the message file into a new document of the Words page in pieces as Reply
// does, its status line following; what the reply lacks goes to `problems`.
TCost TimeReply(QApplication& app, const QString& path, const TShape& shape, const QString& first, const QString& whole,
                QString& problems) {
  kw::words::TkwRichEdit document;
  document.SetMaxLength(5000000);
  document.SetWordWrap(true);
  document.SetScrollBars(kw::richedit::ssVertical);
  document.resize(900, 600);
  document.show();
  FollowStatus(document);
  app.processEvents();
  QElapsedTimer clock, sinceEvents;
  clock.start();
  sinceEvents.start();
  double longest = 0;
  const auto letEventsIn = [&] {
    longest = std::max(longest, double(sinceEvents.nsecsElapsed()));
    app.processEvents();
    sinceEvents.start();
  };
  {
    TmsMessage message;
    message.LoadFromFile(path);
    // The tab takes the view's message, or reads a file this long on a thread behind its window:
    // the wait starts at the quote.
    sinceEvents.start();
    document.InsertTextInPieces(kw::mail::QuotedReplyText(message, QStringLiteral("ann@example.org")), [&](qint64, qint64) {
      letEventsIn();
      return true;
    });
    LaidOut(app, document);
  }
  longest = std::max(longest, double(sinceEvents.nsecsElapsed()));
  const TCost cost{double(clock.nsecsElapsed()), longest};
  const QString replied = document.Text();
  const QString start = QStringLiteral("ann@example.org  wrote:\r\n> ");
  const bool quoted = shape.shown == kCut ? replied.startsWith(start + QStringLiteral("\r\n")) && replied.contains(kCut)
                                          : replied.startsWith(start + first);
  if (!quoted) problems += QStringLiteral(" reply");
  if (!ShowsWhole(BodyLines(replied, replied.indexOf(u'\n') + 1, 2), QStringLiteral("> "), shape, whole, replied))
    problems += QStringLiteral(" reply-whole");
  if (replied.contains(kMarksNote) != shape.marksLeftOut) problems += QStringLiteral(" reply-marks-note");
  document.Undo();
  if (document.GetTextLen() != 0) problems += QStringLiteral(" reply-not-one-edit");
  return cost;
}

// Reads the message file of `lastLine` as the tab does; dropped at once when `drop`, as Exit or
// another row drops it, else left to deliver. Returns the milliseconds until the read was gone.
double TimeRead(QApplication& app, const QString& path, bool drop, const QByteArray& lastLine, QString& problems) {
  QElapsedTimer clock;
  clock.start();
  bool delivered = false, whole = false;
  {
    kw::mail::TMessageRead read;
    read.Start(path, false, [&](kw::mail::TReadMessage& message) {
      delivered = true;
      const auto& body = message.message.Body();
      whole = std::find(body.crbegin(), body.crend(), lastLine) != body.crend();
    });
    if (!read.Reading()) problems += QStringLiteral(" not-reading");
    while (!drop && read.Reading()) app.processEvents(QEventLoop::WaitForMoreEvents);
  }
  const double ms = double(clock.nsecsElapsed()) / 1e6;
  if (delivered == drop || (!drop && !whole)) problems += drop ? QStringLiteral(" dropped-delivered") : QStringLiteral(" not-whole");
  return ms;
}

// A message of `size` bytes of ordinary lines, and its last line.
QByteArray LinesMessage(qsizetype size, QByteArray& lastLine) {
  QByteArray text = "From: ann@example.org\r\nSubject: Lines\r\nContent-Type: text/plain\r\n\r\n";
  text.reserve(size + 100);
  for (int i = 0; text.size() < size; ++i) {
    lastLine = "Row " + QByteArray::number(i) + " of a long message, one of very many alike.";
    text += lastLine + "\r\n";
  }
  return text;
}

// What a read costs that Exit or another row drops right after its start (the wait at Exit, or
// before the next row's read), against the same read left to run; flat when it stops early.
bool TimeDroppedReads(QApplication& app, const QString& path, int rounds) {
  constexpr qsizetype kReadSizes[] = {32 << 20, 128 << 20};
  double dropped[2] = {}, whole[2] = {};
  QString problems;
  for (int s = 0; s < 2; ++s) {
    QByteArray lastLine;
    if (!kw::bench::WriteMessageFile(path, LinesMessage(kReadSizes[s], lastLine))) return false;
    kw::bench::TSeries droppedTimes, wholeTimes;
    for (int round = 0; round < rounds; ++round) {
      wholeTimes.Add(TimeRead(app, path, false, lastLine, problems));
      droppedTimes.Add(TimeRead(app, path, true, lastLine, problems));
    }
    dropped[s] = droppedTimes.Median();
    whole[s] = wholeTimes.Median();
  }
  std::printf("\nmilliseconds (median of %d rounds) a read of ordinary lines costs when dropped at once (Exit waits so\n"
              "long), and when left to end\n%-22s %9s %6s %6s  %9s %6s %6s\n%-22s %9.0f %6.0f %6.2f  %9.0f %6.0f %6.2f%s\n",
              rounds, "", "32 MB", "128 MB", "ratio", "whole 32", "128 MB", "ratio", "read dropped / whole", dropped[0],
              dropped[1], dropped[1] / dropped[0], whole[0], whole[1], whole[1] / whole[0],
              problems.isEmpty() ? "" : (" NOT DONE:" + problems).toUtf8().constData());
  return problems.isEmpty();
}

// The longest the event loop went without coming round while it lives, as a timer of no interval
// sees it, up to LongestMs.
class TWaitMeter {
 public:
  TWaitMeter() {
    clock_.start();
    QObject::connect(&tick_, &QTimer::timeout, [this] { Mark(); });
    tick_.start(0);
  }
  double LongestMs() {
    Mark();
    return double(longest_) / 1e6;
  }

 private:
  void Mark() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QElapsedTimer clock_;
  QTimer tick_;
  qint64 last_ = 0, longest_ = 0;
};

// Whether `replied` quotes the lines of LinesMessage from the first on, in order, up to its note
// (the last one as far as the bound on characters lets it).
bool QuotesLines(const QString& replied) {
  if (!replied.startsWith(QStringLiteral("ann@example.org  wrote:\r\n")) || !replied.contains(kCut)) return false;
  const QStringList lines = BodyLines(replied, replied.indexOf(u'\n') + 1, 0);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = QStringLiteral("> Row %1 of a long message, one of very many alike.").arg(i);
    if (i + 1 < lines.size() ? lines[i] != line : !line.startsWith(lines[i])) return false;
  }
  return lines.size() > 1000;
}

// A message of `size` bytes whose body is one line of "abcdefghij" over and over.
QByteArray OneLineMessage(qsizetype size) {
  return "From: ann@example.org\r\nSubject: Line\r\nContent-Type: text/plain\r\n\r\n" +
         QByteArray("abcdefghij").repeated(size / 10) + "\r\n";
}

// Whether `replied` quotes the line of OneLineMessage from its start, as lines of at most the
// longest, up to its notes.
bool QuotesOneLine(const QString& replied) {
  if (!replied.startsWith(QStringLiteral("ann@example.org  wrote:\r\n")) || !replied.contains(kCut) ||
      !replied.contains(kPartedNote))
    return false;
  QString shown;
  for (const QString& line : BodyLines(replied, replied.indexOf(u'\n') + 1, 0)) {
    if (!line.startsWith(QStringLiteral("> ")) || line.size() - 2 > kw::mail::kMaxViewLineCharacters) return false;
    shown += line.mid(2);
  }
  return shown.size() > kw::mail::kMaxViewCharacters / 2 && QStringLiteral("abcdefghij").repeated(shown.size() / 10 + 1).startsWith(shown);
}

// Quotes `message` into a new document as Reply does.
void Quote(const TmsMessage& message, bool (*quotes)(const QString&) = QuotesLines) {
  kw::words::TkwRichEdit document;
  document.SetMaxLength(5000000);
  document.resize(900, 600);
  document.show();
  const QString quote = kw::mail::QuotedReplyText(message, kw::mail::SenderMailbox(message));
  kw::words::LoadInPieces(&document, {QStringLiteral("ReplyProgress"), QStringLiteral("Reply"), QStringLiteral("Quoting")},
                          [&](const kw::richedit::TLoadProgress& between) { return document.InsertTextInPieces(quote, between); });
  if (!quotes(document.Text())) throw std::runtime_error("reply");
}

// The longest waits of Reply reading the file, Reply taking the view's message, and Add to
// contacts reading the file, on messages of 16 MB and 128 MB of ordinary lines.
bool TimeActions(const QString& path, int rounds) {
  constexpr qsizetype kActionSizes[] = {16 << 20, 128 << 20};
  constexpr int kActs = 4;
  const char* const names[kActs] = {"Reply, file read", "Reply, view's message", "Add to contacts, read",
                                    "Reply, view's, one line"};
  double waits[kActs][2] = {}, totals[kActs][2] = {};
  QString problems;
  for (int s = 0; s < 2; ++s) {
    QByteArray lastLine;
    if (!kw::bench::WriteMessageFile(path, LinesMessage(kActionSizes[s], lastLine))) return false;
    TmsMessage shown, shownLine;  // the view's, read before
    shown.LoadFromFile(path);
    const QString linePath = path + QStringLiteral(".line");
    if (!kw::bench::WriteMessageFile(linePath, OneLineMessage(kActionSizes[s]))) return false;
    shownLine.LoadFromFile(linePath);
    kw::bench::TSeries waitTimes[kActs], totalTimes[kActs];
    for (int round = 0; round < rounds; ++round) {
      for (int act = 0; act < kActs; ++act) {
        QElapsedTimer clock;
        clock.start();
        TWaitMeter meter;
        try {
          if (act == 1) {
            Quote(shown);
          } else if (act == 3) {
            Quote(shownLine, QuotesOneLine);
          } else {
            TmsMessage read;
            if (!kw::mail::ReadWithProgress(nullptr, path, QString::fromLatin1(names[act]), read)) throw std::runtime_error("cancelled");
            if (act == 0) Quote(read);
            else if (kw::mail::SenderMailbox(read) != QStringLiteral("ann@example.org")) throw std::runtime_error("sender");
          }
        } catch (const std::exception& error) {
          problems += QLatin1Char(' ') + QString::fromLatin1(names[act]) + QLatin1Char(':') + QString::fromUtf8(error.what());
        }
        waitTimes[act].Add(meter.LongestMs());
        totalTimes[act].Add(double(clock.nsecsElapsed()) / 1e6);
      }
    }
    for (int act = 0; act < kActs; ++act) {
      waits[act][s] = waitTimes[act].Median();
      totals[act][s] = totalTimes[act].Median();
    }
  }
  std::printf("\nmilliseconds (median of %d rounds) of Reply and Add to contacts as the tab runs them, whole and the\n"
              "longest the window went without events (wait)\n%-24s %9s %7s  %9s %7s\n",
              rounds, "", "16 MB", "128 MB", "wait 16", "128 MB");
  for (int act = 0; act < kActs; ++act)
    std::printf("%-24s %9.0f %7.0f  %9.0f %7.0f\n", names[act], totals[act][0], totals[act][1], waits[act][0], waits[act][1]);
  if (!problems.isEmpty()) std::printf("NOT DONE:%s\n", problems.toUtf8().constData());
  return problems.isEmpty();
}

// Whether a read let go on Cancel still runs.
bool ReadsLeft() {
  const QObjectList children = qApp->children();
  return std::any_of(children.begin(), children.end(), [](QObject* child) { return dynamic_cast<kw::mail::TMessageRead*>(child); });
}

// How long Reply's read of a one-line message of 32 MB and 128 MB holds the window after its
// Cancel, pressed once the read is into the line: flat when no one waits for the rest of the read.
bool TimeCancelledReads(QApplication& app, const QString& path, int rounds) {
  constexpr qsizetype kCancelSizes[] = {32 << 20, 128 << 20};
  double held[2] = {};
  QString problems;
  for (int s = 0; s < 2; ++s) {
    if (!kw::bench::WriteMessageFile(path, OneLineMessage(kCancelSizes[s]))) return false;
    kw::bench::TSeries times;
    for (int round = 0; round < rounds; ++round) {
      QElapsedTimer sinceCancel;
      QTimer::singleShot(200, &app, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
          if (window->objectName() == QLatin1String("MessageReadProgress") && window->isVisible()) {
            sinceCancel.start();
            window->findChild<QPushButton*>(QStringLiteral("BtnCancel"))->click();
          }
      });
      TmsMessage read;
      if (kw::mail::ReadWithProgress(nullptr, path, QStringLiteral("Reply"), read) || !sinceCancel.isValid())
        problems += QStringLiteral(" not-cancelled");
      else
        times.Add(double(sinceCancel.nsecsElapsed()) / 1e6);
      // The read let go ends before the next one starts.
      while (ReadsLeft()) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
    }
    held[s] = times.Median();
  }
  std::printf("\nmilliseconds (median of %d rounds) the window waits after Cancel of Reply's read of one line\n"
              "%-24s %9s %7s\n%-24s %9.0f %7.0f\n",
              rounds, "", "32 MB", "128 MB", "Cancel, one line", held[0], held[1]);
  if (!problems.isEmpty()) std::printf("NOT DONE:%s\n", problems.toUtf8().constData());
  return problems.isEmpty();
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
  kw::mail::TViewFill fill(view);
  bool all = true;
  constexpr qsizetype kSizes[] = {1 << 20, 4 << 20};
  std::printf("milliseconds (median of %d rounds) to show a message whole, its big view, and to start a quoting reply to\n"
              "it, each followed by the longest the window went without events (wait)\n", rounds);
  std::printf("%-22s %9s %6s %6s %5s %5s  %9s %6s %6s %5s %5s  %9s %6s %6s %5s %5s\n", "shape", "view 1 MB", "4 MB", "ratio",
              "wait", "4 MB", "big 1 MB", "4 MB", "ratio", "wait", "4 MB", "reply 1MB", "4 MB", "ratio", "wait", "4 MB");
  for (const TShape& shape : Shapes()) {
    double viewMs[2] = {}, bigMs[2] = {}, replyMs[2] = {};
    double viewWaitMs[2] = {}, bigWaitMs[2] = {}, replyWaitMs[2] = {};
    QString problems;
    for (int s = 0; s < 2; ++s) {
      QString first, whole;
      const QByteArray text = MessageText(shape, kSizes[s], first, whole);
      if (!kw::bench::WriteMessageFile(path, text)) return 2;
      const QByteArray before = kw::bench::FileDigest(path);
      kw::bench::TSeries viewTimes, bigTimes, replyTimes, viewWaits, bigWaits, replyWaits;
      for (int round = 0; round < rounds; ++round) {
        const TCost viewCost = TimeView(app, view, fill, path, shape, first, whole, problems);
        viewTimes.Add(viewCost.total);
        viewWaits.Add(viewCost.longestWait);
        const TCost big = TimeBigView(app, view, problems);
        bigTimes.Add(big.total);
        bigWaits.Add(big.longestWait);
        const TCost reply = TimeReply(app, path, shape, first, whole, problems);
        replyTimes.Add(reply.total);
        replyWaits.Add(reply.longestWait);
      }
      if (kw::bench::FileDigest(path) != before) problems += QStringLiteral(" file-changed");
      viewMs[s] = viewTimes.Median() / 1e6;
      bigMs[s] = bigTimes.Median() / 1e6;
      replyMs[s] = replyTimes.Median() / 1e6;
      replyWaitMs[s] = replyWaits.Median() / 1e6;
      viewWaitMs[s] = viewWaits.Median() / 1e6;
      bigWaitMs[s] = bigWaits.Median() / 1e6;
    }
    const QByteArray failed = problems.isEmpty() ? QByteArray() : (" NOT DONE:" + problems).toUtf8();
    std::printf("%-22s %9.0f %6.0f %6.2f %5.0f %5.0f  %9.0f %6.0f %6.2f %5.0f %5.0f  %9.0f %6.0f %6.2f %5.0f %5.0f%s\n",
                shape.name, viewMs[0], viewMs[1], viewMs[1] / viewMs[0], viewWaitMs[0], viewWaitMs[1], bigMs[0], bigMs[1],
                bigMs[1] / bigMs[0], bigWaitMs[0], bigWaitMs[1], replyMs[0], replyMs[1], replyMs[1] / replyMs[0],
                replyWaitMs[0], replyWaitMs[1], failed.constData());
    std::fflush(stdout);
    all = all && problems.isEmpty();
  }
  all = TimeDroppedReads(app, path, rounds) && all;
  all = TimeActions(path, rounds) && all;
  all = TimeCancelledReads(app, path, rounds) && all;
  std::printf("every view and reply shows the message (or up to its note; a long line as lines of at most %lld), each reply\n"
              "one edit, no file changed, each action done: %s\n", static_cast<long long>(kw::mail::kMaxViewLineCharacters),
              all ? "yes" : "NO");
  return all ? 0 : 1;
}
