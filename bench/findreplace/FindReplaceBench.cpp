// Times Replace All as a user has it: the editor shown, the caret at the top of a document with one
// match a line. Each run checks that every match was replaced and nothing else changed.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "bench/BenchStats.h"
#include "platform/ui/ScriptedDialogs.h"
#include "words/FindReplaceFrm.h"
#include "words/kwRich.h"

namespace {

QString Document(int lines, const char* animal) {
  QStringList text;
  text.reserve(lines);
  for (int i = 0; i < lines; ++i)
    text << QStringLiteral("Line %1 of the \u017elu\u0165ou\u010dk\u00fd %2 sat on the mat again").arg(i).arg(
                QLatin1String(animal));
  return text.join(QStringLiteral("\r\n"));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kw::ui::TScriptedDialogs script;
  bool ok = true;
  for (const int lines : {1000, 8000, 20000, 100000}) {
    const QString before = Document(lines, "cat");
    const QString wanted = Document(lines, "dog");
    kw::bench::TSeries seconds;
    for (int round = 0; round < 3; ++round) {
      kw::words::TkwRichEdit editor;
      editor.resize(800, 600);
      editor.SetText(before);
      editor.show();
      editor.SetSelStart(0);
      TFindReplaceForm form(nullptr, [&] { return &editor; });
      form.show();
      form.findChild<QLineEdit*>("FEdit")->setText(QStringLiteral("cat"));
      form.findChild<QLineEdit*>("REdit")->setText(QStringLiteral("dog"));
      QApplication::processEvents();
      const qsizetype messages = script.Messages().size();
      QElapsedTimer timer;
      timer.start();
      form.findChild<QPushButton*>("BtnReplaceAll")->click();
      seconds.Add(timer.nsecsElapsed() / 1e9);
      const QString after = editor.Text();
      const QStringList said = script.Messages().mid(messages);
      if (after != wanted || said != QStringList{QStringLiteral("\"cat\" cannot be found")}) {
        std::printf("%6d lines: WRONG: %lld of %d replaced, said \"%s\"\n", lines, (long long)after.count(u"dog"),
                    lines, qPrintable(said.join(u'|')));
        ok = false;
      }
    }
    std::printf("%6d lines, %6d replacements: median %.3f s, min %.3f s, %.2f us a replacement\n", lines, lines,
                seconds.Median(), seconds.Min(), seconds.Median() * 1e6 / lines);
  }
  return ok ? 0 : 1;
}
