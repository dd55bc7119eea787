// Times Replace All as a user has it: the editor shown, the caret at the top of a document of
// each shape (ordinary lines, a match among empty lines, one long line, stacked marks, CJK,
// right-to-left), at growing sizes. Each run checks that every match was replaced and nothing else
// changed, and reports the longest the window went without events while it ran.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "bench/BenchStats.h"
#include "platform/ui/ScriptedDialogs.h"
#include "words/FindReplaceFrm.h"
#include "words/kwRich.h"

namespace {

struct TShape {
  const char* name;
  QString piece;  // "%1": the piece's number, "%2": the word to find or its replacement
  QString between;  // what joins the pieces
  QString find, replace;
  std::initializer_list<int> sizes;  // pieces, one match each
};

const QString kMarks = QStringLiteral("a") + QString(30, QChar(0x0301));

const TShape kShapes[] = {
    {"ordinary lines", QStringLiteral("Line %1 of the \u017elu\u0165ou\u010dk\u00fd %2 sat on the mat again"),
     QStringLiteral("\r\n"), QStringLiteral("cat"), QStringLiteral("dog"), {1000, 8000, 20000, 100000}},
    {"empty lines", QStringLiteral("%2 %1"), QStringLiteral("\r\n").repeated(10), QStringLiteral("cat"),
     QStringLiteral("dog"), {5000, 20000}},
    {"one long line", QStringLiteral("the %2 %1 sat on the mat. "), QString(), QStringLiteral("cat"),
     QStringLiteral("dog"), {5000, 20000}},
    {"stacked marks", kMarks + QStringLiteral(" %2 %1 ") + kMarks + kMarks, QStringLiteral("\r\n"),
     QStringLiteral("cat"), QStringLiteral("dog"), {10000, 40000}},
    {"CJK", QStringLiteral("日本語の文章%1の%2と中文的句子、한국어 문장"), QStringLiteral("\r\n"),
     QStringLiteral("猫"), QStringLiteral("犬と鳥"), {20000, 80000}},
    {"right-to-left", QStringLiteral("שלום עולם %2 %1 مرحبا بالعالم"), QStringLiteral("\r\n"),
     QStringLiteral("חתול"), QStringLiteral("כלב"), {20000, 80000}},
};

QString Document(const TShape& shape, int pieces, const QString& word) {
  QStringList text;
  text.reserve(pieces);
  for (int i = 0; i < pieces; ++i) text << shape.piece.arg(i).arg(word);
  return text.join(shape.between);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kw::ui::TScriptedDialogs script;
  bool ok = true;
  for (const TShape& shape : kShapes) {
    for (const int pieces : shape.sizes) {
      const QString before = Document(shape, pieces, shape.find);
      const QString wanted = Document(shape, pieces, shape.replace);
      kw::bench::TSeries seconds, waits;
      for (int round = 0; round < 3; ++round) {
        kw::words::TkwRichEdit editor;
        editor.resize(800, 600);
        editor.SetText(before);
        editor.show();
        editor.SetSelStart(0);
        TFindReplaceForm form(nullptr, [&] { return &editor; });
        form.show();
        form.findChild<QLineEdit*>("FEdit")->setText(shape.find);
        form.findChild<QLineEdit*>("REdit")->setText(shape.replace);
        QApplication::processEvents();
        const qsizetype messages = script.Messages().size();
        // The longest time between two turns of a timer that asks to run at every pass of the events.
        QElapsedTimer timer, gap;
        double longest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
          longest = std::max(longest, gap.nsecsElapsed() / 1e9);
          gap.restart();
        });
        tick.start(0);
        timer.start();
        gap.start();
        form.findChild<QPushButton*>("BtnReplaceAll")->click();
        seconds.Add(timer.nsecsElapsed() / 1e9);
        waits.Add(std::max(longest, gap.nsecsElapsed() / 1e9));
        const QString after = editor.Text();
        const QStringList said = script.Messages().mid(messages);
        if (after != wanted || said != QStringList{'"' + shape.find + QStringLiteral("\" cannot be found")}) {
          std::printf("%-15s %6d: WRONG: %lld of %d replaced, said \"%s\"\n", shape.name, pieces,
                      (long long)after.count(shape.replace), pieces, qPrintable(said.join(u'|')));
          ok = false;
        }
      }
      std::printf("%-15s %9lld chars, %6d replacements: median %.3f s, min %.3f s, %.2f us a replacement, longest wait %.3f s\n",
                  shape.name, (long long)before.size(), pieces, seconds.Median(), seconds.Min(),
                  seconds.Median() * 1e6 / pieces, waits.Median());
      std::fflush(stdout);
    }
  }
  return ok ? 0 : 1;
}
