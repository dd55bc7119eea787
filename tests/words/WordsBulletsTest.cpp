// Bullets on and off over a selection of many paragraphs through the Format menu: every paragraph
// chosen takes or loses its bullet, the saved rich text says so, and one Undo takes it back; and
// paragraphs typed or pasted into a list take its bullet.

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

#include "platform/richedit/BulletLists.h"
#include "platform/richedit/RtfReader.h"
#include "platform/richedit/RtfWriter.h"
#include "tests/words/WordsFixture.h"
#include "words/kwRich.h"

namespace {

constexpr int kParagraphs = 250;  // crosses the bound of a list twice

QString Paragraphs() {
  QString text;
  for (int i = 0; i < kParagraphs; ++i) text += QStringLiteral("item %1\n").arg(i);
  text.chop(1);
  return text;
}

// Whether each paragraph is bulleted, as a string of '*' and '-'; also that no list outgrows the bound.
QString Bullets(const QTextDocument& document) {
  QString marks;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextList* list = block.textList();
    marks += list && list->format().style() == QTextListFormat::ListDisc ? u'*' : u'-';
    if (list) EXPECT_LE(list->count(), kw::richedit::kMostListItems);
  }
  return marks;
}

// A selection the user makes with the keys, from the caret at the start of the text.
struct SelectionCase {
  const char* name;
  void (*select)(QWidget& window);
  int first, last;  // the paragraphs it takes in
};

void Keys(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers, int times) {
  for (int i = 0; i < times; ++i) kw::test::QueueKey(&window, key, modifiers);
}

const SelectionCase kSelections[] = {
    {"SelectAll", [](QWidget& window) { kw::test::QueueKey(&window, Qt::Key_A, Qt::ControlModifier); }, 0, kParagraphs - 1},
    // From inside the list the text starts with (paragraphs 0 to 9) to paragraph 160.
    {"FromInsideAList",
     [](QWidget& window) {
       Keys(window, Qt::Key_Down, Qt::NoModifier, 5);
       Keys(window, Qt::Key_Down, Qt::ShiftModifier, 155);
     },
     5, 160},
};

class WordsBullets : public kw::test::WordsFixture, public testing::WithParamInterface<SelectionCase> {
 protected:
  void SetUp() override {
    WordsFixture::SetUp();
    editor().SetText(Paragraphs());
    // The text starts with a list of ten.
    QTextCursor first(editor().document());
    first.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 9);
    editor().setTextCursor(first);
    editor().Paragraph().SetNumbering(kw::richedit::nsBullet);
    editor().SetSelStart(0);
    editor().setFocus();
    before_ = Bullets(*editor().document());
    ASSERT_EQ(before_, QString(10, u'*') + QString(kParagraphs - 10, u'-'));
  }
  kw::words::TkwRichEdit& editor() { return *tab_.RichEdit; }
  void Click(QAction* item) {
    GetParam().select(pages_);
    QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
    kw::test::DeliverQueuedInput();
    QCoreApplication::processEvents();
  }
  void Undo() {
    kw::test::QueueClick(tab_.WpBtnUndo);
    kw::test::DeliverQueuedInput();
  }

  QString before_;
};

TEST_P(WordsBullets, BulletEveryParagraphChosenSavesThemAndOneUndoTakesItBack) {
  const SelectionCase& selection = GetParam();
  Click(data_.Bullet1);
  QString expected = before_;
  for (int i = selection.first; i <= selection.last; ++i) expected[i] = u'*';
  ASSERT_EQ(Bullets(*editor().document()), expected);
  // The new bullets go on the list already there while it has room.
  EXPECT_EQ(editor().document()->findBlockByNumber(10).textList(), editor().document()->findBlockByNumber(9).textList());
  EXPECT_EQ(editor().Text(), QString(Paragraphs()).replace(u'\n', QLatin1String("\r\n")));

  // Saved and read back, every bullet is there, written as one list of all of them would be.
  const QByteArray saved = editor().EMStreamOut(kw::richedit::SF_RTF);
  QTextDocument one;
  one.setDefaultFont(editor().document()->defaultFont());
  one.setPlainText(Paragraphs());
  QTextList* all = nullptr;
  for (QTextBlock block = one.begin(); block.isValid(); block = block.next()) {
    if (expected[block.blockNumber()] != u'*') continue;
    if (all) all->add(block);
    else all = QTextCursor(block).createList(kw::richedit::BulletListFormat());
  }
  EXPECT_EQ(saved, kw::richedit::WriteRtf(one));
  QTextDocument read;
  QTextCursor into(&read);
  kw::richedit::ReadRtf(saved, into, -1);
  EXPECT_EQ(Bullets(read), expected);

  Undo();
  EXPECT_EQ(Bullets(*editor().document()), before_);
}

TEST_P(WordsBullets, LeftTakesEveryBulletChosenOffAndOneUndoPutsThemBack) {
  const SelectionCase& selection = GetParam();
  editor().SelectAll();
  editor().Paragraph().SetNumbering(kw::richedit::nsBullet);
  editor().SetSelStart(0);
  const QString bulleted = Bullets(*editor().document());
  ASSERT_EQ(bulleted, QString(kParagraphs, u'*'));
  const QByteArray savedBulleted = editor().EMStreamOut(kw::richedit::SF_RTF);

  Click(data_.Left1);
  QString expected = bulleted;
  for (int i = selection.first; i <= selection.last; ++i) expected[i] = u'-';
  ASSERT_EQ(Bullets(*editor().document()), expected);
  // A paragraph that lost its bullet stands where one never bulleted does.
  const QTextBlockFormat off = editor().document()->findBlockByNumber(selection.last).blockFormat();
  EXPECT_EQ(off.indent(), 0);
  EXPECT_EQ(off.objectIndex(), -1);

  Undo();
  EXPECT_EQ(Bullets(*editor().document()), bulleted);
  EXPECT_EQ(editor().EMStreamOut(kw::richedit::SF_RTF), savedBulleted);
}

// One Undo of a Format item leaves the caret in the paragraphs it changed, not at the top.
TEST_P(WordsBullets, UndoOfAFormatItemLeavesTheCaretWhereItWas) {
  for (QAction* item : {data_.Bullet1, data_.Right1}) {
    editor().SetSelStart(0);
    Click(item);
    const int caret = editor().textCursor().position();
    Undo();
    EXPECT_EQ(editor().textCursor().position(), caret) << item->text().toStdString();
  }
}

// Paragraphs that come into a full list by the keys or a paste of lines take its bullet, in lists
// that stay within the bound, and one Undo takes each back.
class WordsBulletsGrowing : public kw::test::WordsFixture {
 protected:
  void SetUp() override {
    WordsFixture::SetUp();
    QString text;
    for (int i = 0; i < kw::richedit::kMostListItems; ++i) text += QStringLiteral("item %1\n").arg(i);
    text.chop(1);
    editor().SetText(text);
    editor().SelectAll();
    editor().Paragraph().SetNumbering(kw::richedit::nsBullet);
    ASSERT_EQ(editor().document()->begin().textList()->count(), kw::richedit::kMostListItems);
    editor().setFocus();
    before_ = editor().Text();
  }
  kw::words::TkwRichEdit& editor() { return *tab_.RichEdit; }
  void CaretAtEndOf(int paragraph) {
    QTextCursor cursor(editor().document()->findBlockByNumber(paragraph));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor().setTextCursor(cursor);
  }
  void Undo() {
    kw::test::QueueClick(tab_.WpBtnUndo);
    kw::test::DeliverQueuedInput();
  }

  QString before_;
};

TEST_F(WordsBulletsGrowing, EnterAndAPasteOfLinesInAFullListBulletEveryNewParagraph) {
  const int items = kw::richedit::kMostListItems;
  CaretAtEndOf(50);
  kw::test::QueueKey(&pages_, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  kw::test::DeliverQueuedInput();
  EXPECT_EQ(editor().document()->blockCount(), items + 1);
  EXPECT_EQ(Bullets(*editor().document()), QString(items + 1, u'*'));
  Undo();
  EXPECT_EQ(editor().Text(), before_);
  EXPECT_EQ(Bullets(*editor().document()), QString(items, u'*'));

  CaretAtEndOf(10);
  QApplication::clipboard()->setText(Paragraphs());
  kw::test::QueueKey(&pages_, Qt::Key_V, Qt::ControlModifier);
  kw::test::DeliverQueuedInput();
  EXPECT_EQ(editor().document()->blockCount(), items + kParagraphs - 1);
  EXPECT_EQ(Bullets(*editor().document()), QString(items + kParagraphs - 1, u'*'));
  EXPECT_EQ(editor().document()->findBlockByNumber(10).text(), QStringLiteral("item 10item 0"));
  EXPECT_EQ(editor().document()->findBlockByNumber(10 + kParagraphs - 1).text(), QStringLiteral("item 249"));
  Undo();
  EXPECT_EQ(editor().Text(), before_);
  EXPECT_EQ(Bullets(*editor().document()), QString(items, u'*'));
}

// Whole lines copied and pasted before an item: the item keeps its own bullet and look.
TEST_F(WordsBulletsGrowing, WholeLinesPastedBeforeAnItemLeaveItsLook) {
  const int items = kw::richedit::kMostListItems;
  CaretAtEndOf(50);
  editor().Paragraph().SetAlignment(kw::richedit::taRightJustify);
  const QByteArray before = editor().EMStreamOut(kw::richedit::SF_RTF);
  editor().setTextCursor(QTextCursor(editor().document()->findBlockByNumber(10)));
  Keys(pages_, Qt::Key_Down, Qt::ShiftModifier, 10);
  kw::test::QueueKey(&pages_, Qt::Key_C, Qt::ControlModifier);
  kw::test::DeliverQueuedInput();
  editor().setTextCursor(QTextCursor(editor().document()->findBlockByNumber(50)));
  kw::test::QueueKey(&pages_, Qt::Key_V, Qt::ControlModifier);
  kw::test::DeliverQueuedInput();

  ASSERT_EQ(editor().document()->blockCount(), items + 10);
  EXPECT_EQ(editor().document()->findBlockByNumber(59).text(), QStringLiteral("item 19"));
  const QTextBlock item = editor().document()->findBlockByNumber(60);
  EXPECT_EQ(item.text(), QStringLiteral("item 50"));
  EXPECT_EQ(item.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(Bullets(*editor().document()), QString(items + 10, u'*'));
  Undo();
  EXPECT_EQ(editor().EMStreamOut(kw::richedit::SF_RTF), before);
}

// The same before a paragraph that is the only item of its list, the first line taking its place.
class WordsBulletsPaste : public kw::test::WordsFixture {};

TEST_F(WordsBulletsPaste, LinesPastedBeforeTheOnlyItemOfAListLeaveItsBullet) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  editor.SetText(QStringLiteral("one\ntwo\nitem"));
  editor.setTextCursor(QTextCursor(editor.document()->findBlockByNumber(2)));
  editor.Paragraph().SetNumbering(kw::richedit::nsBullet);
  editor.setFocus();
  editor.SelectAll();
  kw::test::QueueKey(&pages_, Qt::Key_Left, Qt::NoModifier);
  Keys(pages_, Qt::Key_Down, Qt::ShiftModifier, 2);
  kw::test::QueueKey(&pages_, Qt::Key_C, Qt::ControlModifier);
  kw::test::QueueKey(&pages_, Qt::Key_Down, Qt::NoModifier);
  kw::test::QueueKey(&pages_, Qt::Key_Home, Qt::NoModifier);
  kw::test::QueueKey(&pages_, Qt::Key_V, Qt::ControlModifier);
  kw::test::DeliverQueuedInput();
  EXPECT_EQ(editor.Text(), QStringLiteral("one\r\ntwo\r\none\r\ntwo\r\nitem"));
  EXPECT_EQ(Bullets(*editor.document()), QStringLiteral("----*"));
}

INSTANTIATE_TEST_SUITE_P(Selections, WordsBullets, testing::ValuesIn(kSelections),
                         [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

}  // namespace
