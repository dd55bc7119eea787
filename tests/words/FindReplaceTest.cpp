#include "words/FindReplaceFrm.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "platform/core/LongAction.h"
#include "platform/richedit/LayoutHeight.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/TestSupport.h"
#include "words/kwRich.h"

struct MatchCase {
  const char* text;
  const char* find;
  int from;
  TFindOptions options;
  int expected;
};

static std::string Quoted(const char* text) {
  std::string out = "\"";
  for (; *text; ++text) out += *text == '\r' ? "\\r" : *text == '\n' ? "\\n" : std::string(1, *text);
  return out + '"';
}

void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << Quoted(c.find) << " in " << Quoted(c.text) << " from " << c.from << (c.options.MatchCase ? " case" : "")
      << (c.options.WholeWord ? " word" : "") << (c.options.SearchUp ? " up" : "");
}

class FindMatchTable : public testing::TestWithParam<MatchCase> {};

TEST_P(FindMatchTable, FindsAsTheWindowSearches) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(TFindReplaceForm::FindMatch(QString::fromUtf8(c.text), QString::fromUtf8(c.find), c.from, c.options),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindMatchTable,
    testing::Values(MatchCase{"cat cat", "cat", 0, {}, 0}, MatchCase{"cat cat", "cat", 3, {}, 4},
                    MatchCase{"a Cat and CAT", "cat", 3, {}, 10},                   // A-Z folded
                    MatchCase{"a Cat", "cat", 0, {true, false, false}, -1},        // match case
                    MatchCase{"x É é", "é", 0, {}, 4},                             // only A-Z fold
                    MatchCase{"É", "é", 0, {}, -1},
                    MatchCase{"the cat sat", "cat", 0, {false, true, false}, 4},   // whole word
                    MatchCase{"cats cat", "cat", 0, {false, true, false}, 5},
                    MatchCase{"cat,", "cat", 0, {false, true, false}, -1},        // a comma touches it
                    MatchCase{"(cat)", "cat", 0, {false, true, false}, -1},
                    MatchCase{"a\r\ncat\r\nb", "cat", 0, {false, true, false}, 3},
                    MatchCase{"cat", "cat", 0, {false, true, false}, 0},          // text start and end
                    MatchCase{"cat cat x", "cat", 7, {false, false, true}, 4},    // upward: nearest
                    MatchCase{"cat cat x", "cat", 4, {false, false, true}, 0},
                    MatchCase{"cat", "cat", 0, {false, false, true}, -1},
                    // Never part of a letter: not before its marks or some of them, not half a
                    // flag; upward too.
                    MatchCase{"cafe\u0301 cafe", "cafe", 0, {}, 6},
                    MatchCase{"cafe cafe\u0301", "cafe", 10, {false, false, true}, 0},
                    MatchCase{"q\u0323\u0307 q\u0323", "q\u0323", 0, {}, 4},
                    MatchCase{"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", "\U0001F1EA\U0001F1EB", 0, {}, -1},
                    MatchCase{"x\u6F22\u5B57 \U00020000", "\u5B57", 0, {}, 2}));

TEST(FindMatch, LongTextsAcrossEveryWindowEdge) {
  // A long find text straddling any 225-character boundary is still found, whole words stay whole.
  const QString find = QString("supercalifragilisticexpialidocious");
  for (int at : {0, 200, 224, 225, 240, 449, 450}) {
    const QString text = QString(at, 'x') + ' ' + find + ' ' + QString(300, 'y');
    EXPECT_EQ(TFindReplaceForm::FindMatch(text, find, 0, {false, true, false}), at + 1) << at;
  }
  const QString glued = QString(224, 'x') + "cat" + QString(10, 'y');
  EXPECT_EQ(TFindReplaceForm::FindMatch(glued, "cat", 0, {false, true, false}), -1);
}

class FindReplaceWindow : public testing::Test {
 protected:
  kw::words::TkwRichEdit editor;
  kw::words::TkwRichEdit* current = &editor;
  TFindReplaceForm form{nullptr, [this] { return current; }};
  kw::ui::TScriptedDialogs script;
  void Find(const QString& text) { form.findChild<QLineEdit*>("FEdit")->setText(text); }
  void Replace(const QString& text) { form.findChild<QLineEdit*>("REdit")->setText(text); }
  void Click(const char* name) { QTest::mouseClick(form.findChild<QPushButton*>(name), Qt::LeftButton); }
  void Check(const char* name, bool on) { form.findChild<QCheckBox*>(name)->setChecked(on); }
};

TEST_F(FindReplaceWindow, FindNextWalksTheMatchesAndStopsAtTheEnd) {
  editor.SetText("cat cat");
  editor.SetSelStart(0);
  EXPECT_FALSE(form.findChild<QPushButton*>("BtnFindNext")->isEnabled());
  Find("cat");
  EXPECT_TRUE(form.findChild<QPushButton*>("BtnFindNext")->isEnabled());
  Click("BtnFindNext");
  EXPECT_EQ(editor.SelStart(), 0);
  Click("BtnFindNext");
  EXPECT_EQ(editor.SelStart(), 4);
  EXPECT_EQ(editor.SelLength(), 3);
  Click("BtnFindNext");
  EXPECT_EQ(script.Messages(), QStringList{"\"cat\" cannot be found"});
  EXPECT_EQ(editor.SelStart(), 4);
  EXPECT_EQ(editor.Text(), "cat cat");
}

TEST_F(FindReplaceWindow, ReplaceAllBothWaysEnds) {
  editor.SetText("a cat, a CAT\r\nand cat");
  editor.SetSelStart(0);
  Find("cat");
  Replace("dog");
  Click("BtnReplaceAll");
  EXPECT_EQ(editor.Text(), "a dog, a dog\r\nand dog");
  EXPECT_EQ(script.Messages(), QStringList{"\"cat\" cannot be found"});

  // Upward with a replacement that holds the find text: every old match once, then the end.
  editor.SetText("cat x cat");
  editor.SetSelStart(editor.GetTextLen());
  Check("searchup", true);
  Replace("cats");
  Click("BtnReplaceAll");
  EXPECT_EQ(editor.Text(), "cats x cats");
  EXPECT_EQ(script.Messages().last(), "\"cat\" not found");
}

// A find text with a pasted line break: each match is two of the editor's characters longer than
// its document positions, and exactly the match goes, both ways.
TEST_F(FindReplaceWindow, ReplaceAllTakesALineBreakInTheFindTextAsOneBreak) {
  for (bool up : {false, true}) {
    SCOPED_TRACE(up);
    editor.SetText("one\r\ntwo and one\r\ntwo end");
    editor.SetSelStart(up ? editor.GetTextLen() : 0);
    Check("searchup", up);
    Find("one\r\ntwo");
    Replace("x\r\ny");
    Click("BtnReplaceAll");
    EXPECT_EQ(editor.Text(), "x\r\ny and x\r\ny end");
  }
}

// Text copied from the document across a line break (the clipboard holds LF), or pasted with
// CR LF or a lone CR, is found where the text has its CR LF: by Find Next and Replace All alike.
struct PastedBreak {
  const char* name;
  QString clipboard;  // empty: copied from the document itself
};
void PrintTo(const PastedBreak& c, std::ostream* os) { *os << c.name; }

class FindAcrossABreak : public FindReplaceWindow, public testing::WithParamInterface<PastedBreak> {};

TEST_P(FindAcrossABreak, FindNextAndReplaceAllFindIt) {
  editor.SetText("a b\r\nc d b\r\nc");
  editor.SetSelStart(2);
  editor.SetSelLength(4);
  if (GetParam().clipboard.isEmpty()) editor.copy();
  else QGuiApplication::clipboard()->setText(GetParam().clipboard);
  editor.SetSelStart(0);
  auto* find = form.findChild<QLineEdit*>("FEdit");
  find->setFocus();
  QTest::keyClick(find, Qt::Key_V, Qt::ControlModifier);
  Click("BtnFindNext");
  EXPECT_EQ(editor.SelStart(), 2);
  EXPECT_EQ(editor.SelLength(), 4);
  Click("BtnFindNext");
  EXPECT_EQ(editor.SelStart(), 9);
  EXPECT_EQ(script.Messages(), QStringList());
  editor.SetSelStart(0);
  Replace("x");
  Click("BtnReplaceAll");
  EXPECT_EQ(editor.Text(), "a x d x");
  EXPECT_EQ(script.Messages(), QStringList{"\"b\r\nc\" cannot be found"});
}

INSTANTIATE_TEST_SUITE_P(Breaks, FindAcrossABreak,
                         testing::Values(PastedBreak{"CopiedFromTheDocument", {}}, PastedBreak{"CrLf", "b\r\nc"},
                                         PastedBreak{"LoneCr", "b\rc"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindReplaceWindow, StartAtTopClearsItselfAndUpwardFromTopFindsNothing) {
  editor.SetText("one cat");
  editor.SetSelStart(7);
  Find("cat");
  Check("starttop", true);
  Check("searchup", true);
  Click("BtnFindNext");
  EXPECT_FALSE(form.findChild<QCheckBox*>("starttop")->isChecked());
  EXPECT_EQ(script.Messages(), QStringList{"\"cat\" not found"});
}

TEST_F(FindReplaceWindow, ReplaceMovesOnInBothDirectionsAndTakesOnlyWhatTheSearchFolds) {
  // Upward, a replacement that holds the find text is never searched again.
  editor.SetText("xa ya");
  editor.SetSelStart(5);
  Find("a");
  Replace("ba");
  Check("searchup", true);
  for (int i = 0; i < 3; ++i) Click("BtnReplace");
  EXPECT_EQ(editor.Text(), "xba yba");
  EXPECT_EQ(script.Messages(), QStringList{"\"a\" not found"});

  // Without Match Case only A to Z fold: a selected "É" is no match of "é".
  Check("searchup", false);
  editor.SetText(QString::fromUtf8("\u00C9"));
  editor.SelectAll();
  Find(QString::fromUtf8("\u00E9"));
  Replace("e");
  Click("BtnReplace");
  EXPECT_EQ(editor.Text(), QString::fromUtf8("\u00C9"));
}

// A letter typed as a base and a combining accent stays whole: the words that end in it are
// neither found nor replaced, those without it are.
TEST_F(FindReplaceWindow, ReplaceAllAndFindNextLeaveLettersWithMarksWhole) {
  const QString text = QString::fromUtf8("cafe\u0301 cafe\r\nnai\u0308ve naive");
  editor.SetText(text);
  editor.SetSelStart(0);
  Find("cafe");
  Click("BtnFindNext");
  EXPECT_EQ(editor.SelStart(), 6);
  editor.SetSelStart(0);
  Find("nai");
  Replace("NA");
  Click("BtnReplaceAll");
  EXPECT_EQ(editor.Text(), QString::fromUtf8("cafe\u0301 cafe\r\nnai\u0308ve NAve"));
  editor.SetSelStart(0);
  Find("e");
  Replace("E");
  Click("BtnReplaceAll");
  EXPECT_EQ(editor.Text(), QString::fromUtf8("cafe\u0301 cafE\r\nnai\u0308vE NAvE"));
}

// In a document at its length limit a longer replacement would go in cut: it is not made, and the
// match stays selected; one that fits still goes in.
TEST_F(FindReplaceWindow, ReplaceInAFullDocumentPutsInNoCutWord) {
  editor.SetText("cat cat");
  editor.SetMaxLength(editor.GetTextLen());
  editor.SetSelStart(0);
  Find("cat");
  Replace("dogs");
  Click("BtnReplace");  // finds the first
  Click("BtnReplace");
  EXPECT_EQ(editor.Text(), "cat cat");
  EXPECT_EQ(script.Messages(), QStringList{"The document cannot hold more text"});
  EXPECT_EQ(editor.SelStart(), 0);
  EXPECT_EQ(editor.SelLength(), 3);
  Replace("dog");
  Click("BtnReplace");
  EXPECT_EQ(editor.Text(), "dog cat");
}

// Many matches, more than one batch between looks at the window messages.
static QString Cats(int count) {
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << QStringLiteral("cat %1").arg(i);
  return lines.join(QStringLiteral("\r\n"));
}

TEST_F(FindReplaceWindow, ReplaceAllKeepsToItsEditorUntilDone) {
  editor.SetText(Cats(3000));
  editor.SetSelStart(0);
  Find("cat");
  Replace("dog");
  kw::words::TkwRichEdit other;
  other.SetText("cat");
  // Another document becomes current while the run goes on.
  bool switched = false;
  QTimer::singleShot(0, &form, [&] {
    switched = kw::core::LongActionRunning();
    current = &other;
  });
  Click("BtnReplaceAll");
  EXPECT_TRUE(switched);
  EXPECT_EQ(editor.Text(), QString(Cats(3000)).replace("cat", "dog"));
  EXPECT_EQ(other.Text(), "cat");
  EXPECT_EQ(script.Messages(), QStringList{"\"cat\" cannot be found"});
}

// A run as the user has it: the document and the window shown, the caret at the top.
class ReplaceAllRun : public FindReplaceWindow {
 protected:
  static constexpr int kLines = 5000;
  void SetUp() override {
    editor.resize(400, 300);
    editor.SetText(Cats(kLines));
    editor.show();
    form.show();
    editor.SetSelStart(0);
    Find("cat");
    Replace("dog");
  }
  // Runs `during` at the run's first look at the window messages.
  void RunWith(std::function<void()> during) {
    QTimer::singleShot(0, &form, [&, during] {
      ranInside = kw::core::LongActionRunning();
      during();
    });
    Click("BtnReplaceAll");
  }
  bool ranInside = false;
};

TEST_F(ReplaceAllRun, InputDuringTheRunChangesNothingAndOneUndoTakesItBack) {
  // The second line in bold: the replacement takes the look of what it replaces, the rest keeps its own.
  editor.SetSelStart(7);
  editor.SetSelLength(5);
  editor.SelAttributes().SetStyle(kw::richedit::fsBold);
  editor.SetSelStart(0);
  auto* fedit = form.findChild<QLineEdit*>("FEdit");
  // Given through the window system's queue: what the run does not drop would come after it.
  RunWith([&] {
    editor.setFocus();
    kw::test::QueueKey(&editor, Qt::Key_Q, Qt::NoModifier, "Q");
    kw::test::QueueKey(&editor, Qt::Key_Z, Qt::ControlModifier);
    kw::test::QueueKey(&editor, Qt::Key_Delete);
    kw::test::QueueClick(editor.viewport(), QPoint(5, 5));
    fedit->setFocus();
    kw::test::QueueKey(&form, Qt::Key_X, Qt::NoModifier, "x");
    for (const char* button : {"BtnReplaceAll", "BtnFindNext", "BtnReplace"})
      kw::test::QueueClick(form.findChild<QPushButton*>(button));
  });
  kw::test::DeliverQueuedInput();
  EXPECT_TRUE(ranInside);
  EXPECT_EQ(editor.Text(), QString(Cats(kLines)).replace("cat", "dog"));
  EXPECT_EQ(script.Messages(), QStringList{"\"cat\" cannot be found"});
  EXPECT_EQ(fedit->text(), "cat");
  EXPECT_TRUE(editor.Modified());
  // The caret stands after the last replacement.
  EXPECT_EQ(editor.SelStart(), editor.Text().lastIndexOf("dog") + 3);
  for (const auto& [start, bold] : {std::pair{0, false}, {7, true}, {11, true}, {14, false}}) {
    editor.SetSelStart(start);
    editor.SetSelLength(1);
    EXPECT_EQ(editor.SelAttributes().Style().testFlag(kw::richedit::fsBold), bold) << start;
  }

  editor.EMUndo();
  EXPECT_EQ(editor.Text(), Cats(kLines));
}

TEST_F(ReplaceAllRun, StopsWhereTheDocumentIsFullAndSaysHowFarItGot) {
  editor.SetMaxLength(editor.GetTextLen() + 5);
  Replace("cats");
  Click("BtnReplaceAll");
  EXPECT_EQ(editor.GetTextLen(), editor.MaxLength());
  EXPECT_EQ(editor.Text().count("cats"), 5);
  EXPECT_EQ(script.Messages(),
            QStringList{"Replace All was stopped after 5 replacements: the document cannot hold more text"});
}

// Replacements that each wrap their paragraph to two lines stop at the height a document's layout
// can take, rather than take the document on to where its layout stops and the window with it.
TEST_F(ReplaceAllRun, StopsWhereTheDocumentIsAsTallAsItCanShow) {
  using kw::richedit::LayoutBottom;
  QTextDocument& document = *editor.document();
  const auto setLines = [&](int paragraphs) {
    editor.SetText(QStringLiteral("x\n").repeated(paragraphs - 1) + u'x');
    editor.SelectAll();
    ASSERT_EQ(editor.SelAttributes().Merge(kw::richedit::TTextAttributes::SizeChange(72)), kw::richedit::cmMade);
  };
  setLines(1000);
  const qreal line = (LayoutBottom(document) - 2 * document.documentMargin()) / 1000;
  // A hundred lines short of the bound.
  const int paragraphs = int(kw::richedit::kMostLayoutHeight / line) - 100;
  setLines(paragraphs);
  const QString before = editor.Text();
  // A word a letter wider than a line.
  const QFont font = document.begin().begin().fragment().charFormat().font();
  const qreal letter = QFontMetricsF(font).horizontalAdvance(u'm');
  const QString word(int((document.textWidth() - 2 * document.documentMargin()) / letter) + 1, u'm');
  Find("x");
  Replace(word);
  editor.SetSelStart(0);

  Click("BtnReplaceAll");

  EXPECT_GE(LayoutBottom(document), kw::richedit::kMostLayoutHeight);  // it went on up to the bound
  EXPECT_LT(LayoutBottom(document), kw::richedit::kLayoutCeiling);
  const int made = int(editor.Text().count(word));
  EXPECT_GT(made, 0);
  EXPECT_LT(made, paragraphs);
  EXPECT_EQ(script.Messages(),
            QStringList{QStringLiteral("Replace All was stopped after %1 replacements: the document cannot show more lines").arg(made)});
  editor.EMUndo();
  EXPECT_TRUE(editor.Text() == before);
}

enum class StopBy { CancelButton, EscapeInTheText, ClosingTheDocumentWindow, ClosingTheFindWindow };

class ReplaceAllStop : public ReplaceAllRun, public testing::WithParamInterface<StopBy> {};

TEST_P(ReplaceAllStop, StopsAfterTheFirstBatchAndSaysHowFarItGot) {
  RunWith([&] {
    switch (GetParam()) {
      case StopBy::CancelButton: kw::test::QueueClick(form.findChild<QPushButton*>("BtnCancel")); break;
      case StopBy::EscapeInTheText:
        editor.setFocus();
        kw::test::QueueKey(&editor, Qt::Key_Escape);
        break;
      case StopBy::ClosingTheDocumentWindow: kw::test::QueueClose(&editor); break;
      case StopBy::ClosingTheFindWindow: kw::test::QueueClose(&form); break;
    }
  });
  EXPECT_TRUE(ranInside);
  const QStringList said = script.Messages();
  ASSERT_EQ(said.size(), 1);
  const int replaced = said[0].section(' ', 5, 5).toInt();
  EXPECT_EQ(said[0], QStringLiteral("Replace All was stopped after %1 replacements").arg(replaced));
  EXPECT_GT(replaced, 0);
  EXPECT_LT(replaced, kLines);
  // Exactly the first matches, each whole.
  const QString text = editor.Text();
  EXPECT_EQ(text.count("dog"), replaced);
  EXPECT_EQ(text.indexOf("cat"), text.indexOf(QStringLiteral("cat %1\r\n").arg(replaced)));
  EXPECT_TRUE(text.startsWith("dog 0\r\n"));
  EXPECT_TRUE(text.endsWith(QStringLiteral("cat %1").arg(kLines - 1)));
  // A window asked to close during the run closes after it.
  const bool documentClosed = GetParam() == StopBy::ClosingTheDocumentWindow;
  EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isVisible() != documentClosed && form.isVisible() == documentClosed; }));
  EXPECT_TRUE(form.findChild<QPushButton*>("BtnReplaceAll")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Ways, ReplaceAllStop,
                         testing::Values(StopBy::CancelButton, StopBy::EscapeInTheText,
                                         StopBy::ClosingTheDocumentWindow, StopBy::ClosingTheFindWindow));

// Minimising the main window hides the Find window with it: no Cancel, the run goes on to the end.
TEST_F(ReplaceAllRun, GoesOnWhenTheWindowsAreMinimised) {
  RunWith([&] {
    editor.showMinimized();
    form.hide();
  });
  EXPECT_TRUE(ranInside);
  EXPECT_EQ(editor.Text(), QString(Cats(kLines)).replace("cat", "dog"));
  EXPECT_EQ(script.Messages(), QStringList{"\"cat\" cannot be found"});
}

// Keys queued while a batch holds the event loop, the last one too, meet the hold: none reaches
// the text after the run.
TEST_F(ReplaceAllRun, InputQueuedDuringTheLastBatchIsNotTypedAfterTheRun) {
  const QMetaObject::Connection typing = QObject::connect(&editor, &kw::richedit::TRichEdit::Change, [this] {
    kw::test::QueueKey(&editor, Qt::Key_Q, Qt::NoModifier, "Q");
  });
  Click("BtnReplaceAll");
  QObject::disconnect(typing);
  QCoreApplication::processEvents();
  EXPECT_EQ(editor.Text(), QString(Cats(kLines)).replace("cat", "dog"));
  EXPECT_EQ(script.Messages(), QStringList{"\"cat\" cannot be found"});
}

TEST(FindMatch, AllMatchesGoOnPastEachMatchInTheSearchDirection) {
  EXPECT_EQ(TFindReplaceForm::AllMatches("aaaa", "aa", 0, {}), (std::vector<int>{0, 2}));
  EXPECT_EQ(TFindReplaceForm::AllMatches("aaaaa", "aa", 5, {false, false, true}), (std::vector<int>{3, 1}));
  EXPECT_EQ(TFindReplaceForm::AllMatches("Cat cats cat", "cat", 1, {false, true, false}), (std::vector<int>{9}));
  EXPECT_TRUE(TFindReplaceForm::AllMatches("cat", "", 0, {}).empty());
}
