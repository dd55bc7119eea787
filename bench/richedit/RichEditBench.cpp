// Times the rich edit's work on a large letter and on one twice as long: reading and writing rich
// text, adding lines one by one (as the mail view and the loan table do), and paginating it as
// print and preview do. Each checks that it did its work: the letter's text whole in the control
// and in what it streamed out, every page to the end made, every line added.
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

// The letter as rich text; `text` is what the control shows of it.
QByteArray LargeRtf(int paragraphs, QString& text) {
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
  text = document.toPlainText().replace(u'\n', QLatin1String("\r\n"));
  return WriteRtf(document);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  bool all = true;
  const auto check = [&](bool done, const char* what) {
    if (!done) std::printf("  (%s NOT DONE)\n", what);
    all = all && done;
  };
  for (const int paragraphs : {20000, 40000}) {
    std::printf("%d paragraphs\n", paragraphs);
    QElapsedTimer timer;

    timer.start();
    QString text;
    const QByteArray rtf = LargeRtf(paragraphs, text);
    std::printf("build a document and write it as rich text: %.1f MB in %.2f s\n", rtf.size() / 1e6, Seconds(timer));

    TRichEdit edit;
    timer.restart();
    edit.EMStreamIn(SF_RTF, rtf);
    std::printf("read rich text into the control: %d characters in %.2f s\n", edit.GetTextLen(), Seconds(timer));
    check(edit.Text() == text, "read");

    timer.restart();
    const QByteArray again = edit.EMStreamOut(SF_RTF);
    std::printf("stream out: %.1f MB in %.2f s\n", again.size() / 1e6, Seconds(timer));
    TRichEdit back;
    back.EMStreamIn(SF_RTF, again);
    check(back.Text() == text, "stream out");

    timer.restart();
    TFormatRange range;
    int pages = 0, last = 0;
    for (int before = -1; last < edit.GetTextLen() && last > before; ++pages) {
      range.rc = TRect{1440, 1440, 1440 + 6 * 1440, 1440 + 9 * 1440};
      range.chrg.cpMin = before = last;
      last = edit.EMFormatRange(false, &range);
    }
    std::printf("format range: %d pages in %.2f s (%.1f ms a page)\n", pages, Seconds(timer), Seconds(timer) * 1000 / pages);
    // The pages went on to the end of the text, never standing still.
    check(last >= edit.GetTextLen() && pages > 1, "format range");

    TRichEdit lines;
    const int count = paragraphs / 4;
    timer.restart();
    for (int i = 0; i < count; ++i) lines.Lines().Add(QStringLiteral("Line %1 of a long mail message").arg(i));
    std::printf("Lines.Add: %d lines in %.2f s, count %d\n", count, Seconds(timer), lines.Lines().Count());
    check(lines.Lines().Count() == count && lines.Lines().Strings(count - 1) == QStringLiteral("Line %1 of a long mail message").arg(count - 1),
          "Lines.Add");
  }
  std::printf("every read, stream out, page and line done: %s\n", all ? "yes" : "NO");
  return all ? 0 : 1;
}
