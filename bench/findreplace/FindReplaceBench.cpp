// Times Replace All on documents with more and more matches: the time per match should stay flat.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "bench/BenchStats.h"
#include "platform/ui/ScriptedDialogs.h"
#include "words/FindReplaceFrm.h"
#include "words/kwRich.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kw::ui::TScriptedDialogs script;
  for (const int matches : {1000, 4000, 8000, 16000}) {
    QStringList lines;
    for (int i = 0; i < matches; ++i) lines << QStringLiteral("the cat number %1 sat on the mat").arg(i);
    const QString text = lines.join(QStringLiteral("\r\n"));
    kw::bench::TSeries seconds;
    for (int round = 0; round < 3; ++round) {
      kw::words::TkwRichEdit editor;
      editor.SetText(text);
      TFindReplaceForm form(nullptr, [&] { return &editor; });
      form.findChild<QLineEdit*>("FEdit")->setText(QStringLiteral("cat"));
      form.findChild<QLineEdit*>("REdit")->setText(QStringLiteral("dog"));
      QElapsedTimer timer;
      timer.start();
      form.findChild<QPushButton*>("BtnReplaceAll")->click();
      seconds.Add(timer.nsecsElapsed() / 1e9);
    }
    std::printf("%6d matches: median %.3f s, %.1f us a match\n", matches, seconds.Median(),
                seconds.Median() * 1e6 / matches);
  }
  return 0;
}
