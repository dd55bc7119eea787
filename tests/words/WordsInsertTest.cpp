// Insert File from the editor's menu, a paste by Ctrl+V and a drop: a long text goes in a piece at a
// time behind a window that takes Cancel, every shape of text comes in as its source holds it, and
// one Undo takes the whole of it back.

#include <QAction>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "controls/ExtPage.h"
#include "platform/richedit/LayoutHeight.h"
#include "platform/richedit/RtfWriter.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/DialogProbes.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/TestSupport.h"
#include "tests/words/Beeps.h"
#include "tests/words/TextShapes.h"
#include "tests/words/WordsFixture.h"
#include "words/DataModWords.h"
#include "words/WordsTab.h"
#include "words/kwRich.h"

namespace {

enum class Way { InsertFile, Paste, Drop };

// Rich text holding `text` as plain paragraphs, as another program would write it.
QByteArray AsRichText(const QString& text) {
  QTextDocument document;
  QString paragraphs = text;
  paragraphs.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  document.setPlainText(paragraphs);
  return kw::richedit::WriteRtf(document);
}

class WordsInsert : public kw::test::WordsFixture {
 protected:
  void SetUp() override {
    WordsFixture::SetUp();
    tab_.RichEdit->setFocus();
  }

  // Puts `bytes` (rich text or plain) in at the selection the way the user chose.
  void Put(Way way, const QByteArray& bytes, bool rich) {
    switch (way) {
      case Way::InsertFile: {
        const QString file = dir_.filePath(rich ? QStringLiteral("insert.rtf") : QStringLiteral("insert.txt"));
        kw::test::WriteFile(file, bytes);
        script_.ChooseFile(file);
        QMetaObject::invokeMethod(data_.InsertFile1, &QAction::trigger, Qt::QueuedConnection);
        kw::test::DeliverQueuedInput();
        QCoreApplication::processEvents();
        return;
      }
      case Way::Paste:
        QApplication::clipboard()->setMimeData(Mime(bytes, rich).release());
        kw::test::QueueKey(&pages_, Qt::Key_V, Qt::ControlModifier);
        kw::test::DeliverQueuedInput();
        return;
      case Way::Drop: {
        const std::unique_ptr<QMimeData> mime = Mime(bytes, rich);
        QWidget* target = tab_.RichEdit->viewport();
        const QPointF at = tab_.RichEdit->cursorRect().center();
        QCoreApplication::postEvent(target, new QDragEnterEvent(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, {}));
        QCoreApplication::postEvent(target, new QDragMoveEvent(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, {}));
        QCoreApplication::postEvent(target, new QDropEvent(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {}));
        QCoreApplication::processEvents();
        return;
      }
    }
  }

  static std::unique_ptr<QMimeData> Mime(const QByteArray& bytes, bool rich) {
    auto mime = std::make_unique<QMimeData>();
    if (rich) mime->setData(QStringLiteral("text/rtf"), bytes);
    else mime->setText(QString::fromUtf8(bytes));
    return mime;
  }

  static const char* ProgressName(Way way) { return way == Way::InsertFile ? "InsertProgress" : "PasteProgress"; }
};

struct LongCase {
  const char* name;
  Way way;
  bool rich;
};

class WordsInsertLong : public WordsInsert, public testing::WithParamInterface<LongCase> {};

// A text of a few megabytes shows its progress; a key typed meanwhile is dropped, and Cancel leaves
// the document as it was: text, selection, modified flag and undo. Let through, it replaces the
// selection whole, and one Undo takes it back.
TEST_P(WordsInsertLong, ShowsProgressCancelLeavesTheDocumentAndOneUndoTakesItBack) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  QTest::keyClicks(&editor, "kept [old] text");
  const int undoSteps = editor.document()->availableUndoSteps();
  const auto select = [&] {
    editor.SetSelStart(5);
    editor.SetSelLength(5);
  };
  select();
  QString text;
  for (int n = 0; text.size() < (9 << 17); ++n) text += QStringLiteral("Line %1 of a long text\r\n").arg(n);
  text.chop(2);
  const QByteArray bytes = GetParam().rich ? AsRichText(text) : text.toUtf8();
  const char* const progressName = ProgressName(GetParam().way);

  int shown = 0;
  std::optional<kw::test::TOnShown> progress;
  progress.emplace("QDialog", [&](QWidget& window) {
    if (window.objectName() != QLatin1String(progressName)) return;
    ++shown;
    kw::test::QueueKey(&pages_, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
  });
  Put(GetParam().way, bytes, GetParam().rich);
  progress.reset();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(editor.Text(), QStringLiteral("kept [old] text"));
  EXPECT_TRUE(editor.Modified());
  EXPECT_EQ(editor.document()->availableUndoSteps(), undoSteps);
  EXPECT_FALSE(editor.document()->isRedoAvailable());
  if (GetParam().way != Way::Drop) {
    EXPECT_EQ(editor.SelText(), QStringLiteral("[old]"));
  }

  // Let through: every character goes in, nothing typed meanwhile follows it.
  const kw::test::TOnShown typing("QDialog", [&](QWidget& window) {
    if (window.objectName() == QLatin1String(progressName)) kw::test::QueueKey(&pages_, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  });
  select();
  editor.SetModified(false);
  Put(GetParam().way, bytes, GetParam().rich);
  QCoreApplication::processEvents();
  // A drop goes where it lands, at the caret after the selection, and keeps the selected text.
  const QString expected = QStringLiteral("kept ") + (GetParam().way == Way::Drop ? QStringLiteral("[old]") : QString()) + text +
                           QStringLiteral(" text");
  const QString shownText = editor.Text();
  ASSERT_EQ(shownText.size(), expected.size());
  EXPECT_TRUE(shownText == expected);
  EXPECT_TRUE(editor.Modified());
  editor.Undo();
  EXPECT_EQ(editor.Text(), QStringLiteral("kept [old] text"));
  EXPECT_EQ(editor.document()->availableUndoSteps(), undoSteps);
  EXPECT_TRUE(script_.Unexpected().isEmpty()) << script_.Unexpected().join('\n').toStdString();
}

const LongCase kLongCases[] = {
    {"InsertFilePlain", Way::InsertFile, false}, {"InsertFileRich", Way::InsertFile, true},
    {"PastePlain", Way::Paste, false},           {"PasteRich", Way::Paste, true},
    {"DropPlain", Way::Drop, false},             {"DropRich", Way::Drop, true},
};

class WordsInsertShapes : public WordsInsert, public testing::WithParamInterface<kw::test::ShapeCase> {};

// Each shape goes in whole, plain or rich, by Insert File and by a paste, at the caret inside a
// paragraph: the text before and after it stays where it was.
TEST_P(WordsInsertShapes, TheTextInsertedIsTheSources) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  const QString text = GetParam().text();
  const QByteArray rich = AsRichText(text);
  struct Source {
    Way way;
    bool rich;
    QByteArray bytes;
  };
  const Source sources[] = {{Way::InsertFile, false, GetParam().bytes()},
                            {Way::InsertFile, true, rich},
                            {Way::Paste, false, text.toUtf8()},
                            {Way::Paste, true, rich}};
  // Rich text holds no NUL characters.
  const bool richHoldsIt = !text.contains(QChar(0));
  for (const Source& source : sources) {
    if (source.rich && !richHoldsIt) continue;
    SCOPED_TRACE(testing::Message() << "way " << int(source.way) << (source.rich ? " rich" : " plain"));
    editor.SetText(QStringLiteral("<<>>"));
    editor.SetSelStart(2);
    Put(source.way, source.bytes, source.rich);
    const QString expected = QStringLiteral("<<") + text + QStringLiteral(">>");
    const QString shown = editor.Text();
    ASSERT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(shown == expected);
    EXPECT_TRUE(editor.Modified());
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WordsInsertShapes, testing::ValuesIn(kw::test::kShapes),
                         [](const testing::TestParamInfo<kw::test::ShapeCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Ways, WordsInsertLong, testing::ValuesIn(kLongCases),
                         [](const testing::TestParamInfo<LongCase>& info) { return std::string(info.param.name); });

// Qt's layout stops for good once a document is taller than INT_MAX / 256 px: a text of more empty
// lines than that comes in cut, as a text over the size limit does, and the window still answers.
struct TallCase {
  const char* name;
  std::optional<Way> way;  // none: opened
  bool rich;
  int lines;
  bool cut;
  const char* told;  // what the user is told, if anything
};

void PrintTo(const TallCase& c, std::ostream* os) { *os << c.name; }

class WordsInsertTall : public WordsInsert, public testing::WithParamInterface<TallCase> {};

TEST_P(WordsInsertTall, StopsBelowTheLayoutsMostHeight) {
  const TallCase& tall = GetParam();
  const QByteArray bytes = tall.rich ? "{\\rtf1\\ansi top" + QByteArray("\\par ").repeated(tall.lines) + "end}"
                                     : "top" + QByteArray(tall.lines, '\n') + "end";
  const int beeps = kw::test::Beeps();
  // So many lines are a long load whatever their bytes: the user sees how far it is.
  int shown = 0;
  const kw::test::TOnShown progress("QDialog", [&](QWidget& window) {
    shown += window.objectName() == QLatin1String(tall.way ? ProgressName(*tall.way) : "OpenProgress");
  });
  if (!tall.way) {
    const QString file = dir_.filePath(tall.rich ? QStringLiteral("tall.rtf") : QStringLiteral("tall.txt"));
    kw::test::WriteFile(file, bytes);
    Open(file);
  } else {
    Put(*tall.way, bytes, tall.rich);
  }
  // A paste cut at the bound beeps, as a typed key there does; an open or Insert File tells in words.
  EXPECT_EQ(kw::test::Beeps() - beeps, tall.cut && tall.way == Way::Paste ? 1 : 0);
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  const QString text = editor.document()->toPlainText();
  ASSERT_TRUE(text.startsWith(QStringLiteral("top\n"))) << qPrintable(text.left(20).toUtf8().toHex());
  EXPECT_EQ(text.endsWith(QStringLiteral("end")), !tall.cut);
  if (tall.cut) {
    EXPECT_EQ(text.count(u'\n'), text.size() - 3);
  }
  EXPECT_EQ(script_.Messages(), tall.told ? QStringList{QString::fromUtf8(tall.told)} : QStringList());
  EXPECT_LT(editor.document()->documentLayout()->documentSize().height(), INT_MAX / 256);
  EXPECT_EQ(shown, 1);

  // The window answers: a key goes where the caret is.
  editor.SetSelStart(0);
  kw::test::QueueKey(&editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  kw::test::DeliverQueuedInput();
  EXPECT_TRUE(editor.document()->toPlainText().startsWith(QStringLiteral("xtop\n")));
}

const TallCase kTallCases[] = {
    {"OpenedWhole", std::nullopt, false, 300'000, false, nullptr},
    {"OpenedCut", std::nullopt, false, 700'000, true,
     "tall.txt has more lines than a document can show: only its first part is shown.\r\nSaving it over the file "
     "would drop the rest of the file."},
    {"RichTextOpenedCut", std::nullopt, true, 700'000, true,
     "tall.rtf has more lines than a document can show: only its first part is shown.\r\nSaving it over the file "
     "would drop the rest of the file."},
    {"PastedCut", Way::Paste, false, 700'000, true, nullptr},
    {"InsertedCut", Way::InsertFile, false, 700'000, true,
     "insert.txt has more lines than the document can show: only its first part was inserted."},
};

INSTANTIATE_TEST_SUITE_P(Ways, WordsInsertTall, testing::ValuesIn(kTallCases),
                         [](const testing::TestParamInfo<TallCase>& info) { return std::string(info.param.name); });

// Large type wraps a few paragraphs, or one long word, into more lines than the layout can take:
// what comes in is bounded by the height its letters may take, not by the mean of the paragraphs
// before them.
struct LargeTypeCase {
  const char* name;
  std::optional<Way> way;  // none: opened
  QByteArray bytes;
  bool rich;
  int whole;  // characters of the whole text
};

void PrintTo(const LargeTypeCase& c, std::ostream* os) { *os << c.name; }

class WordsInsertLargeType : public WordsInsert, public testing::WithParamInterface<LargeTypeCase> {};

TEST_P(WordsInsertLargeType, StopsBelowTheLayoutsMostHeight) {
  const LargeTypeCase& large = GetParam();
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  const int beeps = kw::test::Beeps();
  if (!large.way) {
    const QString file = dir_.filePath(QStringLiteral("large.rtf"));
    kw::test::WriteFile(file, large.bytes);
    Open(file);
    EXPECT_EQ(script_.Messages(), QStringList{QStringLiteral("large.rtf has more lines than a document can show: only its "
                                                             "first part is shown.\r\nSaving it over the file would "
                                                             "drop the rest of the file.")});
  } else {
    // After a letter of large type the text takes its look.
    QTest::keyClicks(&editor, "A");
    QTextCharFormat look;
    look.setFontPointSize(400);
    QTextCursor letter = editor.textCursor();
    letter.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    letter.mergeCharFormat(look);
    editor.SetSelStart(1);
    Put(*large.way, large.bytes, large.rich);
    // A paste cut at the bound beeps, as a typed key there does; Insert File tells in words.
    const bool inserted = large.way == Way::InsertFile;
    EXPECT_EQ(kw::test::Beeps() - beeps, inserted ? 0 : 1);
    EXPECT_EQ(script_.Messages(), inserted ? QStringList{QStringLiteral("insert.txt has more lines than the document can "
                                                                        "show: only its first part was inserted.")}
                                           : QStringList());
  }
  const QString text = editor.document()->toPlainText();
  EXPECT_GT(text.size(), 10);
  EXPECT_LT(text.size(), large.whole * 9 / 10);
  EXPECT_LT(kw::richedit::LayoutBottom(*editor.document()), kw::richedit::kMostLayoutHeight);

  // The window answers: a key goes where the caret is.
  editor.SetSelStart(0);
  kw::test::QueueKey(&editor, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
  kw::test::DeliverQueuedInput();
  EXPECT_TRUE(editor.document()->toPlainText().startsWith(u'z'));
}

const LargeTypeCase kLargeTypeCases[] = {
    {"ParagraphsOpened", std::nullopt, "{\\rtf1\\ansi\\fs3000 " + QByteArray("B0\\par ").repeated(5'000) + "}", true, 15'000},
    {"OneWordOpened", std::nullopt, "{\\rtf1\\ansi\\fs3276 " + QByteArray(5'000, 'W') + "}", true, 5'000},
    // A paragraph's look counts, whether it comes before its text or after.
    {"IndentedParagraphOpened", std::nullopt, "{\\rtf1\\ansi\\li20000\\fs200 " + QByteArray("x ").repeated(70'000) + "\\par}", true, 140'000},
    {"LateIndentOpened", std::nullopt, "{\\rtf1\\ansi\\fs200 " + QByteArray("x ").repeated(70'000) + "\\li20000\\par}", true, 140'000},
    // Tabs in tiny type past the line's end, each on a line as tall as the large letter before it.
    {"TabsAfterLargeLettersOpened", std::nullopt, "{\\rtf1\\ansi\\pard\\tx18900 " + QByteArray("\\fs3000 x\\fs2\\tab ").repeated(5'000) + "}", true, 10'000},
    {"RichTextPasted", Way::Paste, "{\\rtf1\\ansi\\fs3000 " + QByteArray("B0\\par ").repeated(5'000) + "}", true, 15'001},
    {"LinePasted", Way::Paste, QByteArray(100'000, 'x'), false, 100'001},
    {"LineInserted", Way::InsertFile, QByteArray(100'000, 'x'), false, 100'001},
};

INSTANTIATE_TEST_SUITE_P(Shapes, WordsInsertLargeType, testing::ValuesIn(kLargeTypeCases),
                         [](const testing::TestParamInfo<LargeTypeCase>& info) { return std::string(info.param.name); });

class WordsInsertAtTheBound : public WordsInsert, public testing::WithParamInterface<Way> {};

// A document a text stopped at the bound takes no more paragraphs: each insert or paste letting a
// step of text past it would add up, on to where the layout stops.
TEST_P(WordsInsertAtTheBound, TakesNoMoreParagraphs) {
  Put(Way::InsertFile, "top" + QByteArray(700'000, '\n') + "end", false);
  QTextDocument& document = *tab_.RichEdit->document();
  const int paragraphs = document.blockCount();
  ASSERT_LT(paragraphs, 700'000);

  const int beeps = kw::test::Beeps();
  Put(GetParam(), "more" + QByteArray(10'000, '\n') + "end", false);
  EXPECT_EQ(kw::test::Beeps() - beeps, GetParam() == Way::InsertFile ? 0 : 1);  // Insert File tells in words

  EXPECT_EQ(document.blockCount(), paragraphs);
  EXPECT_TRUE(document.lastBlock().text().endsWith(QStringLiteral("more")));  // the first line's text came in
  EXPECT_LT(kw::richedit::LayoutBottom(document), kw::richedit::kMostLayoutHeight + 100);
}

INSTANTIATE_TEST_SUITE_P(Ways, WordsInsertAtTheBound, testing::Values(Way::InsertFile, Way::Paste, Way::Drop),
                         [](const auto& info) {
                           return std::string(info.param == Way::InsertFile ? "InsertFile"
                                              : info.param == Way::Paste    ? "Paste"
                                                                            : "Drop");
                         });

// A full document takes nothing in and so stays unmodified: a file opened in part is not offered
// to be saved over itself after a paste that changed nothing.
class WordsInsertFull : public WordsInsert, public testing::WithParamInterface<Way> {};

TEST_P(WordsInsertFull, LeavesTheDocumentUnmodified) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  editor.SetText(QStringLiteral("full"));
  editor.SetMaxLength(editor.GetTextLen());
  editor.SetModified(false);
  editor.SetSelStart(4);
  for (const bool rich : {false, true}) {
    Put(GetParam(), rich ? AsRichText(QStringLiteral("more")) : QByteArray("more"), rich);
    EXPECT_EQ(editor.Text(), QStringLiteral("full"));
    EXPECT_FALSE(editor.Modified()) << (rich ? "rich" : "plain");
  }
}

// At the limit a text is cut after a whole letter, its marks and both halves of a pair included; when
// not one letter fits there is no edit at all: the selection stays and the document stays unmodified.
// A paste or a drop cut or refused beeps, as a typed key does; Insert File says so in a message.
TEST_P(WordsInsertFull, CutsAfterAWholeLetterOrMakesNoEdit) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  const QString accented = QString::fromUtf8("e\u0301");
  const QString emoji = QString::fromUtf8("\U0001F600");
  const struct {
    QString more;
    int room;
    int selected;  // the end of "full"
    QString expected;
  } cases[] = {
      {"x", 1, 0, "fullx"},
      {accented + "x", 3, 0, "full" + accented + "x"},
      {accented + "x", 1, 0, "full"},
      {accented + "x", 2, 0, "full" + accented},
      {emoji + "x", 1, 0, "full"},
      {emoji + "x", 2, 0, "full" + emoji},
      {"\r\nx", 1, 0, "full"},
      {accented + QString::fromUtf8("\u0301x"), 0, 2, "full"},
  };
  // A rich file's header is longer than the room: it is read whole all the same.
  const QString before(200, u'a');
  for (const auto& c : cases) {
    for (const bool rich : {false, true}) {
      editor.SetText(before + "full");
      editor.SetMaxLength(editor.GetTextLen() + c.room);
      editor.SetModified(false);
      editor.SetSelStart(editor.GetTextLen() - c.selected);
      editor.SetSelLength(c.selected);
      const int beeps = kw::test::Beeps();
      const qsizetype told = script_.Messages().size();
      Put(GetParam(), rich ? AsRichText(c.more) : c.more.toUtf8(), rich);
      const std::string name = (rich ? "rich " : "plain ") + c.more.toStdString();
      const bool whole = c.expected == "full" + c.more;
      EXPECT_EQ(editor.Text(), before + c.expected) << name;
      EXPECT_EQ(editor.Modified(), c.expected != "full") << name;
      const QStringList messages = script_.Messages().mid(told);
      if (GetParam() == Way::InsertFile) {
        EXPECT_EQ(messages.size(), whole ? 0 : 1) << name;
        if (!whole) {
          EXPECT_TRUE(messages.last().endsWith(c.expected == "full" ? "nothing was inserted."
                                                                    : "only its first part was inserted."))
              << name;
        }
      } else {
        EXPECT_TRUE(messages.isEmpty()) << name;
      }
      EXPECT_EQ(kw::test::Beeps() - beeps, whole || GetParam() == Way::InsertFile ? 0 : 1) << name;
      // A drop puts the caret where it lands.
      if (c.expected == "full" && GetParam() != Way::Drop) EXPECT_EQ(editor.SelLength(), c.selected) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, WordsInsertFull, testing::Values(Way::InsertFile, Way::Paste, Way::Drop));

// An insert taken back, cancelled or with not one letter fitting, leaves what Redo brings back:
// the letter typed, saved and undone before it comes back, unmodified as it was saved.
struct InsertRedoCase {
  const char* name;
  Way way;
  bool cancel;  // else not one letter fits
};

void PrintTo(const InsertRedoCase& c, std::ostream* os) { *os << c.name; }

class WordsInsertRedo : public WordsInsert, public testing::WithParamInterface<InsertRedoCase> {};

TEST_P(WordsInsertRedo, AnInsertTakenBackKeepsWhatRedoBringsBack) {
  const InsertRedoCase& c = GetParam();
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  editor.SetText(QStringLiteral("full"));
  editor.SetSelStart(4);
  TypeSaveAndUndo();
  ASSERT_EQ(editor.Text(), QStringLiteral("full"));
  ASSERT_TRUE(editor.Modified());
  const int undoSteps = editor.document()->availableUndoSteps();

  int shown = 0;
  const kw::test::TOnShown progress("QDialog", [&](QWidget& window) {
    if (window.objectName() != QLatin1String(ProgressName(c.way))) return;
    ++shown;
    kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
  });
  QString more;
  if (c.cancel) {
    while (more.size() < (9 << 17)) more += QStringLiteral("Line of a long text\n");
  } else {
    // A letter of two characters where there is room for one.
    editor.SetMaxLength(editor.GetTextLen() + 1);
    more = QString::fromUtf8("e\u0301x");
  }
  Put(c.way, more.toUtf8(), false);
  EXPECT_EQ(shown, c.cancel ? 1 : 0);
  EXPECT_EQ(editor.Text(), QStringLiteral("full"));
  EXPECT_TRUE(editor.Modified());
  EXPECT_EQ(editor.document()->availableUndoSteps(), undoSteps);

  kw::test::QueueKey(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  kw::test::DeliverQueuedInput();
  EXPECT_EQ(editor.Text(), QStringLiteral("fully"));
  EXPECT_FALSE(editor.Modified());
  EXPECT_FALSE(editor.document()->isRedoAvailable());
}

const InsertRedoCase kInsertRedoCases[] = {
    {"InsertFileCancelled", Way::InsertFile, true}, {"PasteCancelled", Way::Paste, true},
    {"DropCancelled", Way::Drop, true},             {"InsertFileFitsNothing", Way::InsertFile, false},
    {"PasteFitsNothing", Way::Paste, false},        {"DropFitsNothing", Way::Drop, false},
};

INSTANTIATE_TEST_SUITE_P(Ways, WordsInsertRedo, testing::ValuesIn(kInsertRedoCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

