// Times the rich edit's work on a large letter: reading and writing rich text, adding lines one by
// one (as the mail view and the loan table do), and paginating it as print and preview do.
#include "platform/richedit/RichEdit.h"
#include "platform/richedit/RtfReader.h"
#include "platform/richedit/RtfWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

using namespace kw::richedit;

namespace {

double Seconds(QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e9; }

QByteArray LargeRtf(int paragraphs) {
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  for (int i = 0; i < paragraphs; ++i) {
    cursor.insertText(QStringLiteral("Paragraph %1 of the letter, ").arg(i));
    cursor.insertText(QStringLiteral("with a bold part, "), bold);
    cursor.insertText(QString::fromUtf8("and plain words with accents é à ü and more words to make it wrap over lines."),
                      QTextCharFormat());
    cursor.insertBlock();
  }
  return WriteRtf(document);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int paragraphs = 20000;
  QElapsedTimer timer;

  timer.start();
  const QByteArray rtf = LargeRtf(paragraphs);
  std::printf("build a document and write it as rich text: %.1f MB in %.2f s\n", rtf.size() / 1e6, Seconds(timer));

  TRichEdit edit;
  timer.restart();
  edit.EMStreamIn(SF_RTF, rtf);
  std::printf("read rich text into the control: %d characters in %.2f s\n", edit.GetTextLen(), Seconds(timer));

  timer.restart();
  const QByteArray again = edit.EMStreamOut(SF_RTF);
  std::printf("stream out: %.1f MB in %.2f s\n", again.size() / 1e6, Seconds(timer));

  timer.restart();
  TFormatRange range;
  int pages = 0;
  for (int last = 0; last < edit.GetTextLen(); ++pages) {
    range.rc = TRect{1440, 1440, 1440 + 6 * 1440, 1440 + 9 * 1440};
    range.chrg.cpMin = last;
    last = edit.EMFormatRange(false, &range);
  }
  std::printf("format range: %d pages in %.2f s (%.1f ms a page)\n", pages, Seconds(timer), Seconds(timer) * 1000 / pages);

  TRichEdit lines;
  timer.restart();
  for (int i = 0; i < 5000; ++i) lines.Lines().Add(QStringLiteral("Line %1 of a long mail message").arg(i));
  std::printf("Lines.Add: 5000 lines in %.2f s, count %d\n", Seconds(timer), lines.Lines().Count());
  return 0;
}
