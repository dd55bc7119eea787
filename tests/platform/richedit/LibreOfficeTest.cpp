// LibreOffice as the independent reader and writer of our rich text.
#include "platform/richedit/RichEdit.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace kw::richedit {
namespace {

// The document every check below looks at, built through the control's own editing calls.
void BuildSample(TRichEdit& edit) {
  edit.SetFont(QFont(QStringLiteral("Times New Roman"), 12));
  edit.SetText(QString::fromUtf8("Plain start, bold words, italic words, underlined words end.\n"
                                 "Centred in Arial\nRight aligned € é Ω\nitem one\nitem two\ncol1\tcol2"));
  // Positions index Text(), where a paragraph break is CR LF, so a phrase that spans paragraphs is
  // written with both. The start is set first, and the length then runs from it.
  const auto select = [&edit](const char* phrase, int paragraphOffset = 0) {
    edit.SetSelStart(int(edit.Text().indexOf(QString::fromUtf8(phrase))) + paragraphOffset);
    edit.SetSelLength(int(QString::fromUtf8(phrase).size()));
  };
  select("bold words");
  edit.SelAttributes().SetStyle(fsBold);
  select("italic words");
  edit.SelAttributes().SetStyle(fsItalic);
  select("underlined words");
  edit.SelAttributes().SetStyle(fsUnderline);
  select("Centred in Arial");
  edit.SelAttributes().SetName(QStringLiteral("Arial"));
  edit.SelAttributes().SetSize(16);
  edit.Paragraph().SetAlignment(taCenter);
  select("Right aligned");
  edit.Paragraph().SetAlignment(taRightJustify);
  // The selection crosses the break (8 + 2 + 8 characters), so both items get a bullet and the
  // col1 paragraph after them gets none.
  select("item one\r\nitem two");
  edit.Paragraph().SetNumbering(nsBullet);
}

// Our sample converted by LibreOffice to text, HTML and its own rich text: one run per format,
// one after the other on one profile, so only the first run pays for setting the profile up.
class LibreOffice {
 public:
  LibreOffice() {
    const QDir dir(FFolder.path());
    TRichEdit edit;
    BuildSample(edit);
    edit.Lines().SaveToFile(dir.filePath(QStringLiteral("ours.rtf")));
    // Each pair is LibreOffice's output format and a folder of its own: the results take their
    // name from ours.rtf, and the rich-text one would otherwise land on the input.
    for (const auto& [format, outDir] : {std::pair{"txt:Text (encoded):UTF8", "txt"}, std::pair{"html", "html"},
                                         std::pair{"rtf", "rtf"}}) {
      const test::ProgramResult run = test::RunProgram(
          QStringLiteral("libreoffice"),
          {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
           QStringLiteral("--convert-to"), QString::fromLatin1(format), QStringLiteral("--outdir"),
           dir.filePath(QString::fromLatin1(outDir)), dir.filePath(QStringLiteral("ours.rtf"))},
          {}, 180000);
      // EXPECT, since a fatal ASSERT needs a void function and cannot stand in a constructor;
      // after a failed format the loop goes on to the next.
      EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    }
  }

  QString Path(const QString& relative) const { return QDir(FFolder.path()).filePath(relative); }
  QString Output(const QString& relative) const { return QString::fromUtf8(test::ReadFile(Path(relative))); }
  // LibreOffice's HTML with every run of white space made one blank.
  QString Html() const {
    return Output(QStringLiteral("html/ours.html")).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
  }

 private:
  // Holds ours.rtf, the profile and the outputs, and deletes them with this object, so what Path
  // returns is good only during its life.
  QTemporaryDir FFolder;
};

void ReadsOurTextAndParagraphs(const LibreOffice& office) {
  QString text = office.Output(QStringLiteral("txt/ours.txt"));
  // A byte order mark at the start of the output would make the first line differ.
  text.remove(QChar(0xFEFF));
  // The break after the last line leaves an empty part, skipped here. List items are expected as
  // text: four blanks, a bullet and a blank.
  EXPECT_EQ(text.split(u'\n', Qt::SkipEmptyParts),
            QStringList({QStringLiteral("Plain start, bold words, italic words, underlined words end."),
                         QStringLiteral("Centred in Arial"), QString::fromUtf8("Right aligned € é Ω"),
                         QString::fromUtf8("    • item one"), QString::fromUtf8("    • item two"),
                         QStringLiteral("col1\tcol2")}));
}

// Looks for the formatting tags right before each phrase and lets extra span or font tags stand
// between, so a match ties the format to that phrase and not just to the page.
void ReadsOurRunsFontsAndAlignment(const LibreOffice& office) {
  const QString html = office.Html();


  const auto has = [&html](const char* pattern) {
    return html.contains(QRegularExpression(QString::fromUtf8(pattern)));
  };
  EXPECT_TRUE(has("<b>bold words</b>")) << qPrintable(html);
  EXPECT_TRUE(has("<i>(<span[^>]*>)*italic words"));
  EXPECT_TRUE(has("<u>(<span[^>]*>)*underlined words"));
  // The part [^<]* cannot cross a tag, so this would find bold text that runs straight into the
  // plain opening.
  EXPECT_FALSE(has("<b>[^<]*Plain start"));
  EXPECT_TRUE(has("<p align=\"center\"[^>]*><font face=\"Arial[^>]*><font size=\"4\" style=\"font-size: 16pt\">(<span[^>]*>)*Centred in Arial"));
  EXPECT_TRUE(has("<font face=\"Times New Roman[^>]*>(<font[^>]*>)?Plain start"));
  EXPECT_TRUE(has("<p align=\"right\"[^>]*>(<[^>]*>)*Right aligned"));
  EXPECT_TRUE(has("<ul> <li><p[^>]*>(<[^>]*>)*item one"));
}

// What LibreOffice writes after reading ours, and a document it once made from an HTML page, read by us.
void ItsRichTextLoadsWithTextAndAttributes(const LibreOffice& office) {
  TRichEdit edit;
  edit.Lines().LoadFromFile(office.Path(QStringLiteral("rtf/ours.rtf")));
  TRichEdit original;
  BuildSample(original);
  // A final paragraph break gained on the way is no difference: trimmed drops it.
  EXPECT_EQ(edit.Text().trimmed(), original.Text());
  // With nothing selected the attributes are those of the character before the caret, so the caret
  // goes one past the phrase's start: "bold words" begins at 13 and is read at 14, as 13 would
  // give the plain blank before it.
  const auto at = [&edit](const char* phrase, int offset = 1) {
    edit.SetSelStart(int(edit.Text().indexOf(QString::fromUtf8(phrase))) + offset);
    edit.SetSelLength(0);
  };
  at("Plain");
  EXPECT_EQ(edit.SelAttributes().Style(), TFontStyles());
  EXPECT_EQ(edit.SelAttributes().Name(), QStringLiteral("Times New Roman"));
  EXPECT_EQ(edit.SelAttributes().Size(), 12);
  at("bold words");
  EXPECT_EQ(edit.SelAttributes().Style(), fsBold);
  at("italic words");
  EXPECT_EQ(edit.SelAttributes().Style(), fsItalic);
  at("underlined words");
  EXPECT_EQ(edit.SelAttributes().Style(), fsUnderline);
  at("Centred");
  EXPECT_EQ(edit.SelAttributes().Name(), QStringLiteral("Arial"));
  EXPECT_EQ(edit.SelAttributes().Size(), 16);
  EXPECT_EQ(edit.Paragraph().Alignment(), taCenter);
  at("Right");
  EXPECT_EQ(edit.Paragraph().Alignment(), taRightJustify);
  at("item one");
  EXPECT_EQ(edit.Paragraph().Numbering(), nsBullet);
  // The paragraph after the list shows that neither the bullets nor an earlier alignment run on.
  at("col1");
  EXPECT_EQ(edit.Paragraph().Numbering(), nsNone);
  EXPECT_EQ(edit.Paragraph().Alignment(), taLeftJustify);

  TRichEdit elsewhere;
  elsewhere.Lines().LoadFromFile(test::SourcePath(QStringLiteral("tests/platform/richedit/fixtures/libreoffice.rtf")));
  const QString text = elsewhere.Text();
  EXPECT_EQ(text.trimmed(), QString::fromUtf8("Mono start, strong part, slanted part, lined part.\r\nMiddle line\r\nRight side ß ç ő"));
  // Leaves the caret one character into the phrase, so the name, size and alignment checks after a
  // call read the same spot.
  const auto look = [&elsewhere, &text](const char* phrase) {
    elsewhere.SetSelStart(int(text.indexOf(QString::fromUtf8(phrase))) + 1);
    return elsewhere.SelAttributes().Style();
  };
  EXPECT_EQ(look("Mono"), TFontStyles());
  EXPECT_EQ(elsewhere.SelAttributes().Name(), QStringLiteral("Courier New"));
  EXPECT_EQ(look("strong"), fsBold);
  EXPECT_EQ(look("slanted"), fsItalic);
  EXPECT_EQ(look("lined"), fsUnderline);
  // Called for the caret alone; the style is not checked here.
  look("Middle");
  EXPECT_EQ(elsewhere.SelAttributes().Name(), QStringLiteral("Arial"));
  EXPECT_EQ(elsewhere.SelAttributes().Size(), 18);
  EXPECT_EQ(elsewhere.Paragraph().Alignment(), taCenter);
  look("Right side");
  EXPECT_EQ(elsewhere.Paragraph().Alignment(), taRightJustify);
}

TEST(LibreOfficeOracle, ReadsOurRichTextAndWeReadItsOwn) {
  ASSERT_TRUE(test::HaveProgram(QStringLiteral("libreoffice"))) << "libreoffice is needed (libreoffice-writer-nogui)";
  // One object serves all three checks: its constructor runs the conversions, so they happen once,
  // after the program is known to be there.
  const LibreOffice office;
  {
    SCOPED_TRACE("text");
    ReadsOurTextAndParagraphs(office);
  }
  {
    SCOPED_TRACE("html");
    ReadsOurRunsFontsAndAlignment(office);
  }
  {
    SCOPED_TRACE("its rich text");
    ItsRichTextLoadsWithTextAndAttributes(office);
  }
}

}  // namespace
}  // namespace kw::richedit
