// Words on texts of every shape at two sizes, as the user meets them: a text file opened into the
// Words tab (read, laid out, shown, with the longest time the window went unanswered, Qt's own
// later layout included), keys typed in the middle of its longest paragraph through the
// event queue with the tab's status line following, the spell check's Change All of "teh" (one
// word in ten) into "thee" through the real dialog, and the print preview's pages behind its
// progress window, each with the longest time the window went unanswered; then a
// rich-text file of one long run, a file of NUL bytes and a binary file, opened only, with the
// memory each open takes; then each shape as a rich-text file opened, and plain and rich, inserted
// as Insert File does and pasted as Ctrl+V does. Prints the microseconds a character costs (open, Change All, preview: the same at both
// sizes when linear) and the milliseconds a key costs (the same at both sizes when bounded per
// key), and checks each did the work: the whole text in the editor, every key in it, no "teh"
// left, twice the pages for twice the text. Then the cost of a key for each shape of text at a
// size and ten times it, in the Words tab and in a bare text editor beside it, with the share of a core the Words tab
// takes afterwards while nothing is typed. Then paragraph looks over a long text and
// keys and pastes in its lists (see there).
// usage: bench_words [CHARACTERS, default 100000] [CHARACTERS OF THE FILES OPENED ONLY, default the first]
//        bench_words keys [SHAPE]
//        bench_words lists [PARAGRAPHS, default 5000]
//        bench_words takeback [PARAGRAPHS, default 60000]
//        bench_words resize [PARAGRAPHS, default 75000]
#include <QAbstractTextDocumentLayout>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "controls/ExtPage.h"
#include "controls/HeaderControl.h"
#include "platform/richedit/BulletLists.h"
#include "platform/richedit/LayoutHeight.h"
#include "platform/richedit/RtfWriter.h"
#include "platform/ui/ScriptedDialogs.h"
#include "words/DataModWords.h"
#include "words/PrevPrinter.h"
#include "words/WordsTab.h"
#include "words/kwRich.h"
#include "words/spell/ui/AbsSpell.h"
#include "words/spell/ui/Spell32.h"

namespace {

struct TShape {
  const char* name;
  QString line;  // repeated up to the size; holds "teh" once in ten words
  int linesPerParagraph;  // 0: the whole text is one paragraph
};

const TShape kShapes[] = {
    {"ordinary lines", "The quick brown fox teh jumps over the lazy dog and runs on ahead.", 1},
    {"empty lines", "teh", -9},  // a word, then nine empty lines
    {"very long lines", "The quick brown fox teh jumps over the lazy dog and runs on ahead. ", 0},
    {"CJK", QString::fromUtf8("日本語の文章です teh 中文的句子 漢字 かな カナ 한국어 문장 "), 1},
    {"CJK paragraph", QString::fromUtf8("日本語の文章です teh 中文的句子 漢字 かな カナ 한국어 문장 "), 0},
    {"right-to-left", QString::fromUtf8("שלום עולם teh مرحبا بالعالم זה טקסט כתוב מימין לשמאל"), 1},
    {"stacked marks", "a" + QString(30, QChar(0x0301)) + " teh e" + QString(30, QChar(0x0308)) + " word", 1},
};

QString MakeText(const TShape& shape, int size) {
  QString text;
  text.reserve(size + 200);
  while (text.size() < size) {
    if (shape.linesPerParagraph < 0) text += shape.line + QString(-shape.linesPerParagraph + 1, u'\n');
    else if (shape.linesPerParagraph == 0) text += shape.line;
    else text += shape.line + u'\n';
  }
  return text;
}

double Micro(qint64 ns, int characters) { return ns / 1e3 / characters; }

// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM": the peak since the last reset).
double StatusMegabytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024;
  }
  return -1;
}

// Starts the peak anew at the memory in use now, so that the next peak is one step's own.
void ResetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// One key through the event queue, handled (laid out and painted) before it returns.
void TypeKey(QWidget& target, Qt::Key key, const QString& text = {}) {
  QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
  QCoreApplication::processEvents();
}

// Types `count` letters through the event queue, each handled (laid out and painted) before the
// next, as a typist's keys come; the nanoseconds it took. `backAndForth`: a letter and Backspace
// in turn. `wrapChanges`: how many keys changed the editor's wrap mode.
qint64 TypeKeys(QTextEdit& target, int count, bool backAndForth = false, int* wrapChanges = nullptr) {
  // The layout of the text opened runs on in steps: it ends first, or the keys would pay for it.
  target.document()->documentLayout()->blockBoundingRect(target.document()->lastBlock());
  QCoreApplication::processEvents();
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < count; ++i) {
    const bool back = backAndForth && i % 2 == 1;
    const QTextOption::WrapMode before = target.wordWrapMode();
    TypeKey(target, back ? Qt::Key_Backspace : Qt::Key_A, back ? QString() : QStringLiteral("k"));
    if (wrapChanges && target.wordWrapMode() != before) ++*wrapChanges;
  }
  return clock.nsecsElapsed();
}

// The share of a core, in percent, the program takes over two seconds in which nothing comes but
// the caret's blinks.
double IdleLoad() {
  QEventLoop wait;
  QTimer::singleShot(2000, &wait, &QEventLoop::quit);
  QElapsedTimer wall;
  wall.start();
  const std::clock_t cpu = std::clock();
  wait.exec();
  return 100.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC / (wall.nsecsElapsed() / 1e9);
}

// Shapes of text for the cost of a key, each at a size and ten times it: the key lands in the
// middle of the paragraph named by `at`, else at the start, middle or end of the text.
struct TKeyShape {
  const char* name;
  std::function<QString(int)> text;  // the text for a size
  int size;  // the smaller size: lines, or characters of the one paragraph
  QString at;  // the key goes after the first of these, or where `where` says
  bool backAndForth = false;  // a letter and Backspace in turn
  double where = 0.5;  // the part of the text before the key when `at` is empty
};

QString Lines(const QString& line, int count) { return (line + u'\n').repeated(count); }

QString Paragraph(const QString& words, int characters) {
  return words.repeated(characters / words.size() + 1).left(characters);
}

const QString kWords = QStringLiteral("The quick brown fox jumps over the lazy dog and runs on ahead. ");
const QString kCjk = QString::fromUtf8("日本語の文章です。中文的句子，漢字かなカナ、한국어 문장 ");
const QString kRtl = QString::fromUtf8("שלום עולם مرحبا بالعالم זה טקסט כתוב מימין לשמאל ");
const QString kMarks = "a" + QString(30, QChar(0x0301)) + " e" + QString(30, QChar(0x0308)) + " word ";
const QString kLongWord = QStringLiteral("See https://example.org/") + QString(1500, u'q') + QStringLiteral(" for more.");

const TKeyShape kKeyShapes[] = {
    {"ordinary lines", [](int n) { return Lines(kWords, n); }, 4000, {}},
    {"lines, at start", [](int n) { return Lines(kWords, n); }, 4000, {}, false, 0},
    {"lines, at end", [](int n) { return Lines(kWords, n); }, 4000, {}, false, 1},
    {"empty lines", [](int n) { return QString(n, u'\n'); }, 4000, {}},
    {"one paragraph", [](int n) { return Paragraph(kWords, n); }, 100000, {}},
    {"CJK paragraph", [](int n) { return Paragraph(kCjk, n); }, 100000, {}},
    {"unbroken word", [](int n) { return QString(n, u'q'); }, 100000, {}},
    {"right-to-left", [](int n) { return Lines(kRtl, n); }, 4000, {}},
    {"RTL paragraph", [](int n) { return Paragraph(kRtl, n); }, 100000, {}},
    {"stacked marks", [](int n) { return Lines(kMarks.repeated(2), n); }, 2000, {}},
    // One paragraph holds a word over a thousand characters: the whole document wraps anywhere.
    {"long word", [](int n) { return Lines(kWords, n / 2) + kLongWord + u'\n' + Lines(kWords, n / 2); }, 4000,
     QStringLiteral("See ")},
    // The first key makes a word of a thousand characters longer: the whole document wraps anywhere.
    {"word at 1000", [](int n) { return Lines(kWords, n / 2) + QString(1000, u'q') + u'\n' + Lines(kWords, n / 2); },
     4000, QString(1000, u'q')},
    // Each key makes a word of a thousand characters longer or no longer so: every key changes the
    // wrap mode of the whole document. The bare editor changes its own at the same keys.
    {"wrap flips", [](int n) { return Lines(kWords, n / 2) + QString(1000, u'q') + u'\n' + Lines(kWords, n / 2); },
     4000, QString(1000, u'q'), true},
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // "keys": only the cost of a key, for each shape.
  const bool keysOnly = argc > 1 && qstrcmp(argv[1], "keys") == 0;
  // "lists": only the paragraph looks and keys in lists.
  const bool listsOnly = argc > 1 && qstrcmp(argv[1], "lists") == 0;
  const int listSize = listsOnly && argc > 2 ? std::max(100, std::atoi(argv[2])) : 5000;
  // "takeback": only a font size and a bullet over a long text, made, undone and cancelled.
  const bool takeBackOnly = argc > 1 && qstrcmp(argv[1], "takeback") == 0;
  const int takeBackSize = takeBackOnly && argc > 2 ? std::max(100, std::atoi(argv[2])) : 60000;
  // "resize": only the window resized over a long document.
  const bool resizeOnly = argc > 1 && qstrcmp(argv[1], "resize") == 0;
  const int resizeSize = resizeOnly && argc > 2 ? std::max(100, std::atoi(argv[2])) : 75000;
  const int first = argc > 1 && !keysOnly && !listsOnly && !resizeOnly ? std::max(1000, std::atoi(argv[1])) : 100000;
  const int opened = argc > 2 ? std::max(1000, std::atoi(argv[2])) : first;
  QTemporaryDir dir;
  kw::ui::TScriptedDialogs dialogs;
  TExtPageControl pages;
  pages.resize(800, 600);
  pages.show();
  TWordsTab tab(pages.AddPage(QStringLiteral("Words")), [] { return nullptr; }, nullptr);
  kw::words::TkwRichEdit& editor = *tab.RichEdit;
  // The font the program gives a shown tab without settings: the tab's first font is sized in
  // pixels, which the page device (1440 dots an inch) would print at a hundredth of an inch.
  QFont font = editor.Font();
  font.setPointSize(12);
  editor.SetFont(font);
  editor.setFocus();
  bool all = true;
  const auto check = [&](bool ok, const char* what) {
    if (!ok) std::printf(" (%s NOT DONE) ", what);
    all = all && ok;
  };
  // Opens a file into the emptied editor as the Open button does, the events let in between the
  // pieces; the nanoseconds it took. `longestHold`: the longest time, in ms, between two turns of
  // a timer that asks to run at every pass of the events, from the click until the layout Qt
  // leaves for later has run too: what the user waits at worst for an answer of the window.
  double longestHold = 0;
  // Runs `work`, given what lets the events in between its pieces; the nanoseconds it took.
  const auto timed = [&](const std::function<void(const kw::richedit::TLoadProgress&)>& work) {
    QElapsedTimer clock, gap, settled;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestHold = std::max(longestHold, gap.nsecsElapsed() / 1e6);
      gap.restart();
    });
    const QMetaObject::Connection sized = QObject::connect(
        editor.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, [&] { settled.restart(); });
    longestHold = 0;
    clock.start();
    gap.start();
    tick.start();
    work([&](qint64, qint64) {
      app.processEvents();
      return true;
    });
    const qint64 took = clock.nsecsElapsed();
    // The layout Qt left for later runs in steps from its own timer.
    settled.start();
    while (settled.elapsed() < 200) app.processEvents(QEventLoop::WaitForMoreEvents);
    longestHold = std::max(longestHold, gap.nsecsElapsed() / 1e6);
    tick.stop();
    QObject::disconnect(sized);
    return took;
  };
  const auto openFile = [&](const QString& path, bool plain) {
    editor.Clear();
    editor.SetPlainText(plain);
    app.processEvents();
    return timed([&](const kw::richedit::TLoadProgress& between) { editor.Lines().LoadFromFile(path, between); });
  };
  const auto writeFile = [&](const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::exit(2);
    return path;
  };
  // A font size and a bullet over every paragraph of a long text, at a size and four times it:
  // made (milliseconds in all and the longest the window went unanswered), undone and redone by
  // Ctrl+Z and Ctrl+Shift+Z (the longest the window went unanswered in each), undone by one Undo,
  // and cancelled halfway (the longest the window went unanswered, the take-back included, and
  // the take-back alone); then where the take-back's time goes: Qt's undo with the layout kept
  // out of it, and the layout of the whole text after. Each checks the text and its look are
  // what they should be.
  if (takeBackOnly) {
    QTextDocument& document = *editor.document();
    const auto items = [](int count) {
      QString text;
      for (int i = 0; i < count; ++i) text += QStringLiteral("item %1 of the list\n").arg(i);
      text.chop(1);
      return text;
    };
    const auto settle = [&] {
      document.documentLayout()->blockBoundingRect(document.lastBlock());
      app.processEvents();
    };
    using TChange = std::function<kw::richedit::TChangeMade(const kw::richedit::TLoadProgress&)>;
    const TChange font = [&](const kw::richedit::TLoadProgress& between) {
      editor.SelectAll();
      return editor.SelAttributes().Merge(kw::richedit::TTextAttributes::SizeChange(15), between);
    };
    const TChange bullet = [&](const kw::richedit::TLoadProgress& between) {
      editor.SelectAll();
      return editor.Paragraph().SetLook(kw::richedit::taCenter, kw::richedit::nsBullet, between);
    };
    // Runs `work` and lets the events in until the layout is done; the longest the window went
    // unanswered meanwhile.
    const auto heldDuring = [&](const std::function<void()>& work) {
      double hold = 0;
      QElapsedTimer gap;
      QTimer tick;
      tick.setInterval(0);
      QObject::connect(&tick, &QTimer::timeout, [&] {
        hold = std::max(hold, gap.nsecsElapsed() / 1e6);
        gap.restart();
      });
      gap.start();
      tick.start();
      work();
      app.processEvents();
      settle();
      return std::max(hold, gap.nsecsElapsed() / 1e6);
    };
    // Runs `change` with the events let in between its pieces, stopping it once `stopAt` percent
    // is done; the longest the window went unanswered and the milliseconds from the stop to the end.
    const auto run = [&](const TChange& change, int stopAt, kw::richedit::TChangeMade& made, double& stopped) {
      QElapsedTimer fromStop;
      return heldDuring([&] {
        made = change([&](qint64 done, qint64 total) {
          app.processEvents();
          if (done * 100 < stopAt * total || fromStop.isValid()) return true;
          fromStop.start();
          return false;
        });
        stopped = fromStop.isValid() ? fromStop.nsecsElapsed() / 1e6 : 0;
      });
    };
    const auto ms = [](const std::function<void()>& work) {
      QElapsedTimer clock;
      clock.start();
      work();
      return clock.nsecsElapsed() / 1e6;
    };
    // The longest the window went unanswered while a key of `modifiers` and Z was handled.
    const auto byKey = [&](Qt::KeyboardModifiers modifiers) {
      return heldDuring([&] {
        QCoreApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, modifiers));
        QCoreApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Z, modifiers));
      });
    };
    std::printf("%-10s %8s %10s %10s %10s %10s %10s %10s %10s %10s %10s %10s\n", "change", "pars", "made ms", "held ms",
                "undo held", "redo held", "undo ms", "cancel held", "takeback", "qt undo", "relayout", "pieces nolay");
    for (const int size : {takeBackSize, 4 * takeBackSize}) {
      for (const auto& [name, change] : {std::pair{"font", font}, std::pair{"bullet", bullet}}) {
        editor.SetText(items(size));
        editor.SetModified(false);
        settle();
        const QString before = document.toHtml();
        const int steps = document.availableUndoSteps();
        kw::richedit::TChangeMade made{};
        double unused = 0;
        QElapsedTimer clock;
        clock.start();
        const double held = run(change, 101, made, unused);
        const double madeMs = clock.nsecsElapsed() / 1e6;
        const QString after = document.toHtml();
        check(made == kw::richedit::cmMade && after != before, name);
        // Undo and Redo as the keys give them, through the queue.
        const double undoHeld = byKey(Qt::ControlModifier);
        check(document.toHtml() == before, "undo by key");
        const double redoHeld = byKey(Qt::ControlModifier | Qt::ShiftModifier);
        check(document.toHtml() == after, "redo by key");
        const double undo = ms([&] {
          editor.EMUndo();
          settle();
        });
        check(document.toHtml() == before, "undo");
        double takeBack = 0;
        const double cancelHeld = run(change, 50, made, takeBack);
        check(made == kw::richedit::cmCancelled && document.toHtml() == before && !editor.Modified() &&
                  document.availableUndoSteps() == steps,
              "take-back");
        // The same change made whole, then taken back by Qt's undo with no page to lay out on, and
        // the layout of the whole text once the page is back.
        run(change, 101, made, unused);
        const QSizeF page = document.pageSize();
        document.setPageSize(QSizeF(0, 0));
        const double qtUndo = ms([&] { document.undo(); });
        const double relayout = ms([&] {
          document.setPageSize(page);
          settle();
        });
        check(document.toHtml() == before, "undo with no page");
        // The change's pieces with no page to lay out on: what the layout adds to them.
        document.setPageSize(QSizeF(0, 0));
        const double noLayout = ms([&] { run(change, 101, made, unused); });
        check(made == kw::richedit::cmMade, "pieces with no page");
        document.undo();
        document.setPageSize(page);
        settle();
        std::printf("%-10s %8d %10.0f %10.1f %10.1f %10.1f %10.0f %10.1f %10.0f %10.0f %10.0f %10.0f\n", name, size, madeMs,
                    held, undoHeld, redoHeld, undo, cancelHeld, takeBack, qtUndo, relayout, noLayout);
        std::fflush(stdout);
      }
    }
    std::printf("every change, undo and take-back did its work: %s\n", all ? "yes" : "NO");
    return all ? 0 : 1;
  }
  // The window's edge dragged narrower, then wider, over a document of short lines, left and right
  // aligned, at a size and twice it, the view at the top: each resize but the last of a drag comes
  // before Qt's later layout of the one before ends. For each, the milliseconds the resize itself
  // held the window, the paragraphs laid out when it was handled (what shows, when lazy), the
  // longest the window went unanswered after it (until Qt's later layout ended, at a drag's end),
  // and then whether the lines wrap at the new width.
  if (resizeOnly) {
    QTextDocument& document = *editor.document();
    std::printf("%-6s %8s %8s %10s %10s %10s %10s\n", "align", "paras", "resize", "resize ms", "laid out", "held ms",
                "wrapped");
    for (const int size : {resizeSize, 2 * resizeSize}) {
      for (const bool right : {false, true}) {
        const QByteArray line = right ? "\\pard\\qr line of the text\\par " : "\\pard line of the text\\par ";
        const QString path = writeFile(QStringLiteral("resize.rtf"), "{\\rtf1\\ansi " + line.repeated(size) + "}");
        pages.resize(800, 600);
        openFile(path, false);
        check(document.blockCount() >= size, "open");
        while (document.lastBlock().layout()->lineCount() == 0) app.processEvents(QEventLoop::WaitForMoreEvents);
        struct TStep {
          int width;
          bool settled;  // the drag ends: Qt's later layout is waited for
        };
        for (const auto [width, settled] : {TStep{600, false}, TStep{560, false}, TStep{520, true}, TStep{900, false},
                                            TStep{940, true}}) {
          QElapsedTimer gap, clock;
          double hold = 0;
          QTimer tick;
          tick.setInterval(0);
          QObject::connect(&tick, &QTimer::timeout, [&] {
            hold = std::max(hold, gap.nsecsElapsed() / 1e6);
            gap.restart();
          });
          const int widthBefore = int(document.textWidth());
          clock.start();
          pages.resize(width, 600);
          QCoreApplication::sendPostedEvents();
          const double resizeMs = clock.nsecsElapsed() / 1e6;
          int laidOut = 0;
          for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            laidOut += block.layout()->lineCount() > 0;
          gap.start();
          tick.start();
          // Qt lays out the rest in steps from its own timer, down to the last paragraph.
          while (settled && document.lastBlock().layout()->lineCount() == 0) app.processEvents(QEventLoop::WaitForMoreEvents);
          app.processEvents();
          hold = std::max(hold, gap.nsecsElapsed() / 1e6);
          tick.stop();
          // Every paragraph laid out again at the new width once the lazy layout ended.
          bool wrapped = true;
          const qreal to = editor.viewport()->width();
          for (QTextBlock block = document.begin(); settled && block.isValid() && wrapped; block = block.next())
            wrapped = block.layout()->lineCount() > 0 && block.layout()->lineAt(0).width() <= to;
          if (settled) check(wrapped && int(document.textWidth()) == editor.viewport()->width(), "wrap");
          std::printf("%-6s %8d %4d>%-4d %10.1f %10d %10.1f %10s\n", right ? "right" : "left", size, widthBefore,
                      int(document.textWidth()), resizeMs, laidOut, hold, !settled ? "-" : wrapped ? "yes" : "NO");
          std::fflush(stdout);
        }
      }
    }
    std::printf("every resize wrapped the lines: %s\n", all ? "yes" : "NO");
    return all ? 0 : 1;
  }
  if (!keysOnly && !listsOnly) {
    std::printf("%-16s %9s %12s %10s %12s %14s %7s %10s %14s %10s\n", "shape", "chars", "open us/ch", "held ms", "key ms",
                "preview us/ch", "pages", "held ms", "ChangeAll us/ch", "held ms");
    for (const TShape& shape : kShapes) {
      int firstPages = 0;
      for (const int size : {first, 2 * first}) {
        const QString text = MakeText(shape, size);
        const QString path = dir.filePath(QStringLiteral("shape.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
        file.write(text.toUtf8());
        file.close();
        QString expected = text;
        expected.replace(u'\n', QLatin1String("\r\n"));
        std::printf("%-16s %9lld", shape.name, static_cast<long long>(text.size()));

        // Open.
        const qint64 open = openFile(path, true);
        check(editor.Text() == expected, "open");
        std::printf(" %12.3f %10.1f", Micro(open, int(text.size())), longestHold);

        // Keys in the middle of the longest paragraph (the middle of the text for one paragraph).
        constexpr int kKeys = 20;
        editor.SetSelStart(editor.GetTextLen() / 2);
        app.processEvents();
        const int before = editor.GetTextLen();
        const qint64 keys = TypeKeys(editor, kKeys);
        check(editor.GetTextLen() == before + kKeys, "keys");
        check(tab.WpStatusBar->SectionText(1).startsWith(QLatin1String("Line ")), "status");
        std::printf(" %12.2f", keys / 1e6 / kKeys);

        // The preview's pages, behind its progress window as the Print Preview button has them.
        kw::words::TPreviewPrinter preview;
        const qint64 paginate = timed([&](const kw::richedit::TLoadProgress&) { preview.PaginateWithProgress(editor, &pages); });
        // Twice the text takes about twice the pages: a preview cut short would not.
        check(size == first ? preview.PageCount() > 1 : preview.PageCount() >= 2 * firstPages - 1, "preview");
        if (size == first) firstPages = preview.PageCount();
        std::printf(" %12.3f %7d %10.1f", Micro(paginate, int(text.size())), preview.PageCount(), longestHold);
        // Change All of "teh"; every other word the dictionary lacks is skipped always.
        editor.Lines().LoadFromFile(path);
        {
          kw::spell::TSpellDlg spell;
          spell.SetDialogStyle(kw::spell::dtMSWord);
          spell.DictionaryPath = QStringLiteral(KW_APPDIR "Dict/");
          QObject::connect(&spell, &kw::spell::TSpellDlg::Questioned, &spell, [&](const QString& word) {
            kw::spell::TAbsSpellDialog& dialog = *spell.Dialog();
            if (word == QLatin1String("teh")) {
              // A word of another length: what follows moves at each replacement.
              dialog.findChild<QLineEdit*>(QStringLiteral("edtWord"))->setText(QStringLiteral("thee"));
              dialog.findChild<QPushButton*>(QStringLiteral("btnReplaceAll"))->click();
            } else {
              dialog.findChild<QPushButton*>(QStringLiteral("btnSkipAll"))->click();
            }
          }, Qt::QueuedConnection);
          const int tehs = int(text.count(QRegularExpression(QStringLiteral("\\bteh\\b"))));
          dialogs.AnswerMessage(kw::ui::mrOk);
          const qint64 changeAll = timed([&](const kw::richedit::TLoadProgress&) {
            kw::spell::CheckInLanguage(spell, 1, QStringLiteral(KW_APPDIR "Dict/"), &editor, dir.path() + '/');
          });
          const QString after = editor.Text();
          const bool changed = tehs > 0 && !after.contains(QLatin1String("teh")) && after.size() == expected.size() + tehs &&
                               after.count(QLatin1String("thee")) == tehs;
          if (!changed) std::printf(" [%lld of %lld; %s] ", static_cast<long long>(after.size()), static_cast<long long>(expected.size()), qPrintable(dialogs.Messages().join(u'|').left(200)));
          check(changed, "Change All");
          std::printf(" %14.3f %10.1f\n", Micro(changeAll, int(text.size())), longestHold);
        }

        std::fflush(stdout);
      }
    }
    // Files that are opened only: a rich-text file of one long run, a file of NUL bytes, a binary
    // file, a control character after every word, and a rich-text file of bulleted paragraphs.
    struct OpenedOnly {
      const char* name;
      const char* file;
      bool plain;
      QByteArray (*bytes)(int size);
      int unit = 5;  // characters a repeated piece of rich text shows
      bool mayCut = false;  // taller than the layout allows at the larger size: only its start comes in
    };
    const OpenedOnly openedOnly[] = {
        {"one rich run", "run.rtf", false, [](int size) { return "{\\rtf1\\ansi " + QByteArray("word ").repeated(size / 5) + "}"; }},
        {"NUL bytes", "nul.txt", true, [](int size) { return QByteArray(size, '\0'); }},
        {"binary", "binary.txt", true, [](int size) { return QByteArray("word\x01").repeated(size / 5); }},
        {"bullets", "bullets.rtf", false, [](int size) {
           return "{\\rtf1\\ansi\\pard{\\*\\pn\\pnlvlblt{\\pntxtb \\bullet}}\\fi-360\\li720 " + QByteArray("item\\par ").repeated(size / 6) + "}";
         }, 6},
        {"empty lines", "empty.txt", true, [](int size) { return QByteArray(size, '\n'); }, 5, true},
    };
    std::printf("%-16s %9s %12s %10s %14s\n", "opened only", "chars", "open us/ch", "held ms", "peak rise MB");
    for (const OpenedOnly& shape : openedOnly) {
      for (const int size : {opened, 2 * opened}) {
        const QByteArray bytes = shape.bytes(size);
        // A line break counts as two characters.
        const int characters = shape.plain ? int(bytes.size() + bytes.count('\n')) : size / shape.unit * shape.unit;
        const QString path = dir.filePath(QString::fromLatin1(shape.file));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
        file.write(bytes);
        file.close();
        editor.Clear();
        app.processEvents();
        const double before = StatusMegabytes("VmRSS:");
        ResetPeak();
        const qint64 open = openFile(path, shape.plain);
        const double rise = StatusMegabytes("VmHWM:") - before;
        const int in = editor.GetTextLen();
        check(shape.mayCut ? in > 0 && in <= characters : in == characters, shape.name);
        std::printf("%-16s %9lld %12.3f %10.1f %14.1f\n", shape.name, static_cast<long long>(in), Micro(open, in), longestHold, rise);
        std::fflush(stdout);
      }
    }
  }
  // Each shape put into a document: a rich-text file of it opened, and the same plain and rich,
  // inserted as Insert File does and pasted through the clipboard as Ctrl+V does, at the caret
  // between two words of a line.
  if (!keysOnly && !listsOnly) {
    std::printf("%-16s %9s %12s %8s %12s %8s %12s %8s %12s %8s %12s %8s\n", "put in", "chars", "rtf open", "held",
                "insert", "held", "rtf insert", "held", "paste", "held", "rtf paste", "held");
    for (const TShape& shape : kShapes) {
      for (const int size : {first, 2 * first}) {
        const QString text = MakeText(shape, size);
        QString expected = text;
        expected.replace(u'\n', QLatin1String("\r\n"));
        QTextDocument plainDocument;
        plainDocument.setPlainText(text);
        const QByteArray rtf = kw::richedit::WriteRtf(plainDocument);
        const QString plainPath = writeFile(QStringLiteral("put.txt"), text.toUtf8());
        const QString rtfPath = writeFile(QStringLiteral("put.rtf"), rtf);
        std::printf("%-16s %9lld", shape.name, static_cast<long long>(text.size()));
        const auto report = [&](qint64 took, const QString& shown, const char* what) {
          check(shown == expected, what);
          std::printf(" %12.3f %8.1f", Micro(took, int(text.size())), longestHold);
        };
        const qint64 rtfOpen = openFile(rtfPath, false);
        report(rtfOpen, editor.Text(), "rtf open");
        // Between two words; the text is put in a fresh editor's way each time.
        const auto around = [&] {
          editor.SetText(QStringLiteral("<<>>"));
          editor.SetSelStart(2);
          app.processEvents();
        };
        const auto inserted = [&] {
          const QString all = editor.Text();
          return all.startsWith(QLatin1String("<<")) && all.endsWith(QLatin1String(">>")) ? all.mid(2, all.size() - 4) : QString();
        };
        for (const QString& path : {plainPath, rtfPath}) {
          around();
          const qint64 took = timed([&](const kw::richedit::TLoadProgress& between) {
            editor.StreamInFile(kw::richedit::SF_RTF | kw::richedit::SFF_SELECTION, path, between);
          });
          report(took, inserted(), "insert");
        }
        for (const bool rich : {false, true}) {
          auto* mime = new QMimeData;
          if (rich) mime->setData(QStringLiteral("text/rtf"), rtf);
          else mime->setText(text);
          QApplication::clipboard()->setMimeData(mime);
          around();
          // The tab's own paste: its progress window lets the events in between the pieces.
          const qint64 took = timed([&](const kw::richedit::TLoadProgress&) { editor.PasteFromClipboard(); });
          report(took, inserted(), "paste");
        }
        std::printf("\n");
        std::fflush(stdout);
      }
    }
  }
  // Paragraph looks over a long text and keys in its lists, at a size and four times it (the same
  // figure at both when linear, or bounded per key): the Format menu's Bullet, Left (which takes
  // the bullets off) and the Undo of it, and Center, over the whole text, and a font size over it;
  // Enter typed at the end of a bulleted paragraph, each with a letter after it; Backspace at the
  // start of list paragraphs, joining them, beside the same without bullets; a paste of bulleted
  // paragraphs (rich) and of lines (plain) into a list. Microseconds a paragraph or milliseconds a
  // key, and the longest the window went unanswered in a paste; each checks it did its work.
  if (!keysOnly) {
    TDataModWords data([&] { return tab.RichEdit; });
    QTextDocument& document = *editor.document();
    const auto settle = [&] {
      document.documentLayout()->blockBoundingRect(document.lastBlock());
      app.processEvents();
    };
    const auto bullets = [&] {
      int count = 0;
      for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) count += block.textList() != nullptr;
      return count;
    };
    const auto items = [](int count) {
      QString text;
      for (int i = 0; i < count; ++i) text += QStringLiteral("item %1 of the list\n").arg(i);
      text.chop(1);
      return text;
    };
    const auto over = [&](const std::function<void()>& work) {
      QElapsedTimer clock;
      clock.start();
      work();
      settle();
      return clock.nsecsElapsed();
    };
    const auto overAll = [&](QAction* item) {
      return over([&] {
        editor.SelectAll();
        item->trigger();
      });
    };
    // `done` is asked once the cost is taken.
    const auto row = [&](const char* what, int size, double cost, const char* unit, const std::function<bool()>& done) {
      check(done(), what);
      std::printf("%-24s %9d %12.3f %s\n", what, size, cost, unit);
      std::fflush(stdout);
    };
    const auto caretAt = [&](int block, bool atEnd) {
      const QTextBlock at = document.findBlockByNumber(block);
      QTextCursor cursor(at);
      if (atEnd) cursor.movePosition(QTextCursor::EndOfBlock);
      editor.setTextCursor(cursor);
      settle();
    };
    std::printf("%-24s %9s %12s\n", "lists", "size", "cost");
    for (const int size : {listSize, 4 * listSize}) {
      editor.SetText(items(size));
      settle();
      // Through the menu item, behind its progress window: the longest the window waits too.
      const qint64 bullet = timed([&](const kw::richedit::TLoadProgress&) {
        editor.SelectAll();
        data.Bullet1->trigger();
      });
      row("Bullet, all", size, bullet / 1e3 / size, "us/par", [&] { return bullets() == size; });
      std::printf("%-24s %9d %12.1f ms held\n", "", size, longestHold);
      row("Left, all (bullets off)", size, overAll(data.Left1) / 1e3 / size, "us/par", [&] { return bullets() == 0; });
      row("Undo of it", size, over([&] { editor.EMUndo(); }) / 1e3 / size, "us/par", [&] { return bullets() == size; });
      row("Center, all", size, overAll(data.Center1) / 1e3 / size, "us/par",
          [&] { return bullets() == 0 && document.lastBlock().blockFormat().alignment() == Qt::AlignHCenter; });
      const qint64 font = timed([&](const kw::richedit::TLoadProgress& between) {
        editor.SelectAll();
        editor.SelAttributes().Merge(kw::richedit::TTextAttributes::SizeChange(15), between);
      });
      row("font size, all", size, font / 1e3 / size, "us/par", [&] { return editor.SelAttributes().Size() == 15; });
      std::printf("%-24s %9d %12.1f ms held\n", "", size, longestHold);
    }
    // Enter past the bound of a list (the list the keys go into would grow with them), and
    // Backspace at the start of list paragraphs (out of the list, the indent back, then joined with
    // the one before), each beside the same keys in the text without bullets: what the lists add.
    constexpr int kEnters = 150;
    constexpr int kBackspaces = 30;
    for (const bool enter : {true, false}) {
      for (const bool list : {true, false}) {
        for (const int size : {listSize, 4 * listSize}) {
          editor.SetText(items(size));
          if (list) {
            editor.SelectAll();
            data.Bullet1->trigger();
          }
          caretAt(size / 2, enter);
          const int keys = enter ? kEnters : kBackspaces;
          const qint64 took = over([&] {
            for (int i = 0; i < keys; ++i) {
              if (!enter) {
                TypeKey(editor, Qt::Key_Backspace);
                continue;
              }
              // A letter after each: Enter in an empty list paragraph ends the list.
              TypeKey(editor, Qt::Key_Return, QStringLiteral("\r"));
              TypeKey(editor, Qt::Key_K, QStringLiteral("k"));
            }
          });
          const char* what = enter ? (list ? "Enter and a letter, list" : "Enter and a letter") : (list ? "Backspace in a list" : "Backspace, no list");
          row(what, size, took / 1e6 / keys, "ms/key", [&] {
            return enter ? document.blockCount() == size + keys && bullets() == (list ? size + keys : 0)
                         : document.blockCount() < size;
          });
        }
      }
    }
    for (const bool rich : {true, false}) {
      for (const int size : {listSize, 4 * listSize}) {
        QTextDocument source;
        source.setPlainText(items(size));
        QTextCursor all(&source);
        all.select(QTextCursor::Document);
        all.createList(kw::richedit::BulletListFormat());
        auto* mime = new QMimeData;
        if (rich) mime->setData(QStringLiteral("text/rtf"), kw::richedit::WriteRtf(source));
        else mime->setText(items(size));
        QApplication::clipboard()->setMimeData(mime);
        editor.SetText(items(200));
        editor.SelectAll();
        data.Bullet1->trigger();
        caretAt(100, true);
        // The tab's own paste, behind its progress window.
        const qint64 paste = timed([&](const kw::richedit::TLoadProgress&) { editor.PasteFromClipboard(); });
        const int blocks = document.blockCount();
        row(rich ? "paste bullets in a list" : "paste lines in a list", size, paste / 1e3 / size, "us/par",
            [&] { return blocks == 200 + size - 1 && bullets() == blocks; });
        std::printf("%-24s %9d %12.1f ms held\n", "", size, longestHold);
      }
    }
  }
  // The cost of a key in the Words tab (the tab's status line and the editor's own bookkeeping
  // following) beside the same keys in a bare text editor of the same width, font and wrap mode,
  // which pays the text layout's cost alone: the difference is what the tab adds (below zero where
  // it spares the layout work).
  if (!listsOnly)
    std::printf("%-16s %9s %10s %10s %10s %10s %10s\n", "keys in", "chars", "words ms", "bare ms", "diff ms", "diff %",
                "idle %");
  for (const TKeyShape& shape : kKeyShapes) {
    if (listsOnly) break;
    if (keysOnly && argc > 2 && qstrcmp(argv[2], shape.name) != 0) continue;
    for (const int size : {shape.size, 10 * shape.size}) {
      const QString text = shape.text(size);
      const QString path = dir.filePath(QStringLiteral("keys.txt"));
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
      file.write(text.toUtf8());
      file.close();
      // The end of the last line, before its paragraph break, or the place `where` says.
      const int at = !shape.at.isEmpty() ? int(text.indexOf(shape.at) + shape.at.size())
                     : shape.where >= 1 ? int(text.size()) - (text.endsWith(u'\n') ? 1 : 0)
                                        : int(text.size() * shape.where);
      const int keys = size >= 1000000 ? 5 : 20;
      openFile(path, true);
      editor.SetSelStart(editor.ToEditPosition(at));
      app.processEvents();
      const int before = editor.GetTextLen();
      int flips = 0;
      const qint64 words = TypeKeys(editor, keys, shape.backAndForth, &flips);
      if (shape.backAndForth)
        check(editor.GetTextLen() == before && editor.Text() == QString(text).replace(u'\n', QLatin1String("\r\n")) &&
                  flips == keys,
              "keys in Words");
      else
        check(editor.GetTextLen() == before + keys && editor.Text().mid(editor.ToEditPosition(at), keys) == QString(keys, u'k'),
              "keys in Words");
      // The Words editor waits with the caret in the text typed into, the bare one hidden.
      const double idle = IdleLoad();

      QTextEdit bare;
      bare.setAttribute(Qt::WA_DontShowOnScreen);
      bare.setFont(editor.font());
      bare.document()->setDefaultFont(editor.document()->defaultFont());
      bare.document()->setDocumentMargin(editor.document()->documentMargin());
      bare.setVerticalScrollBarPolicy(editor.verticalScrollBarPolicy());
      bare.setLineWrapMode(editor.lineWrapMode());
      bare.resize(editor.size());
      bare.setPlainText(text);
      bare.document()->setDefaultTextOption(editor.document()->defaultTextOption());
      bare.show();
      bare.setFocus();
      QTextCursor cursor = bare.textCursor();
      cursor.setPosition(at);
      bare.setTextCursor(cursor);
      // The wrap rule of the Words editor for the one long word, at the same point of a change.
      if (shape.backAndForth) {
        QObject::connect(bare.document(), &QTextDocument::contentsChange, &bare, [&bare, at] {
          const bool longWord = bare.document()->findBlock(at).length() - 1 > 1000;
          const QTextOption::WrapMode mode = longWord ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
          if (mode != bare.wordWrapMode()) bare.setWordWrapMode(mode);
        });
      }
      app.processEvents();
      int bareFlips = 0;
      const qint64 alone = TypeKeys(bare, keys, shape.backAndForth, &bareFlips);
      check(bare.document()->characterCount() == text.size() + 1 + (shape.backAndForth ? 0 : keys) &&
                (!shape.backAndForth || bareFlips == keys),
            "keys in the bare editor");
      const double ms = words / 1e6 / keys;
      const double bareMs = alone / 1e6 / keys;
      std::printf("%-16s %9lld %10.2f %10.2f %10.2f %10.0f %10.0f\n", shape.name, static_cast<long long>(text.size()), ms, bareMs,
                  ms - bareMs, 100 * (ms - bareMs) / ms, idle);
      std::fflush(stdout);
    }
  }
  std::printf("every open, insert, paste, key, Change All and preview did its work: %s\n", all ? "yes" : "NO");
  return all ? 0 : 1;
}
