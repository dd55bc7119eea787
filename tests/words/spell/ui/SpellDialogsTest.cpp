// The three dialog styles: their texts in each language, accent buttons, completion while typing,
// and the answers their controls give.
#include "tests/support/TestSupport.h"
#include "platform/core/SuiteGlobals.h"
#include "tests/words/spell/ui/SpellWalkSupport.h"
#include "words/spell/ui/MSSpell.h"
#include "words/spell/ui/MemoUtil.h"
#include "words/spell/ui/SpellControls.h"
#include "words/spell/ui/W96Spell.h"
#include "words/spell/ui/WPSpell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <memory>

namespace kw::spell::test {
namespace {

// Any style other than the two named gives TWPSpellDlg, so dtWordPerfect takes the default branch.
std::unique_ptr<TAbsSpellDialog> MakeDialog(TDialogTypes style) {
  switch (style) {
    case dtMSWord: return std::make_unique<TMSSpellDlg>();
    case dtWordPro96: return std::make_unique<TW96SpellDlg>();
    default: return std::make_unique<TWPSpellDlg>();
  }
}

// A control that is absent, or is neither label nor button, yields a text with its name in it, so
// the comparison fails readably instead of following a null pointer.
QString TextOf(const TAbsSpellDialog& dialog, const char* name) {
  const QWidget* control = dialog.findChild<QWidget*>(QLatin1String(name));
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  return "<no " + QLatin1String(name) + ">";
}

struct TextCase {
  TDialogTypes style;
  TLanguages language;
  std::vector<std::pair<const char*, const char*>> texts;  // control, UTF-8 text; "" the caption
};

// GoogleTest finds this by argument-dependent lookup and prints a row with it instead of dumping
// its bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << "style " << c.style << " language " << c.language; }

class DialogTexts : public testing::TestWithParam<TextCase> {};

TEST_P(DialogTexts, FollowTheLanguage) {
  const std::unique_ptr<TAbsSpellDialog> dialog = MakeDialog(GetParam().style);
  // The language is set on a finished dialog that is never shown, so the texts must be in place
  // without waiting for the window to appear.
  dialog->SetLanguage(GetParam().language);
  for (const auto& [control, text] : GetParam().texts)
    EXPECT_EQ(*control ? TextOf(*dialog, control) : dialog->windowTitle(), QString::fromUtf8(text)) << control;
}

// Texts are compared letter for letter, including the ampersands that mark shortcut keys, so a
// changed translation must be changed here too.
INSTANTIATE_TEST_SUITE_P(
    Rows, DialogTexts,
    testing::Values(
        TextCase{dtMSWord, lgFrench,
                 {{"", "Vérification de l'orthographe"}, {"lblFound", "Dans le dictionaire:"},
                  {"lblReplace", "Remplacar &Par:"}, {"btnReplaceAll", "Remplacar &Tout"},
                  {"btnClose", "Annnuler"}, {"btnUndo", "Annuler &Dernière"}, {"btnHelp", "Aide"}}},
        TextCase{dtMSWord, lgNorwegian,  // the English column
                 {{"", "Spell Checker"}, {"btnReplace", "&Change"}, {"btnSkipAll", "I&gnore All"}}},
        TextCase{dtWordPerfect, lgNorwegian,
                 {{"btnAdd", "Legge"}, {"btnClose", "Utgang"}, {"lblFound", "Støpe"}, {"btnSkip", "Skip &Once"}}},
        TextCase{dtWordPerfect, lgGerman,
                 {{"", "Rechtschreibprüfung"}, {"lblReplace", "Ersetze &Mit"}, {"btnSkipAll", "Über. &Immer"},
                  {"btnSuggest", "&Schlage vor"}}},
        TextCase{dtWordPro96, lgSpanish,
                 {{"", "Verificación de Ortografía"}, {"lblSpellChk", "Verificar"}, {"lblFound", "Encontrado"},
                  {"btnReplaceAll", "Cambiarlos"}, {"btnClose", "Cerrar"}}},
        TextCase{dtWordPro96, lgDutch, {{"", "Spellingcontrole"}, {"lblFound", "Gevonden:"}, {"btnSkip", "Negeer"}}}));

TEST(DialogButtons, EachSetsItsAnswerAndEscapeCloses) {
  for (const TDialogTypes style : {dtWordPerfect, dtMSWord, dtWordPro96}) {
    const std::unique_ptr<TAbsSpellDialog> dialog = MakeDialog(style);
    dialog->show();
    const std::pair<const char*, int> answers[] = {{"btnReplace", srReplace}, {"btnAdd", srAdd},
                                                   {"btnSkip", srSkip},       {"btnSkipAll", srSkipAll},
                                                   {"btnReplaceAll", srReplaceAll}, {"btnClose", srClose}};
    for (const auto& [name, code] : answers) {
      auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(name));
      if (style == dtWordPerfect && code == srReplaceAll) {
        EXPECT_FALSE(button);  // the compact dialog has no Replace All
        // Skips the click below, which would be given a null button.
        continue;
      }
      dialog->SetResultCode(srNone);
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_EQ(dialog->ResultCode(), code) << name;
    }
    // The loop ends with btnClose, which leaves srClose; without this reset the Escape check would
    // pass even if the key did nothing.
    dialog->SetResultCode(srNone);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(dialog->ResultCode(), srClose);
  }
}

TEST(DialogAccents, FirstLanguageOfTheSetDecidesAndABlankInsertsASpace) {
  TWPSpellDlg dialog;
  dialog.show();
  auto* panel = dialog.findChild<QWidget*>("pnlIcons");
  EXPECT_FALSE(panel->isVisible());
  dialog.SetAccents(acFrench | acSpanish);
  EXPECT_TRUE(panel->isVisible());
  QString captions;
  // The fourth caption is the blank, hence the space after è in the expected string. The temporary
  // byte array lives until the end of the statement, so the pointer stays valid during the call.
  for (int i = 1; i <= 8; ++i) captions += TextOf(dialog, QStringLiteral("Btn%1").arg(i).toLatin1().constData());
  EXPECT_EQ(captions, QString::fromUtf8("àéè ùûçÇ"));
  dialog.SetAccents(acGerman);
  auto* box = dialog.findChild<QLineEdit*>("edtWord");
  box->setText("Stre");
  // Btn8 replaces the selected e with ß, giving "Strß"; with the cursor back at 3, the blank Btn3
  // puts a space before it, giving "Str ß".
  box->setSelection(3, 1);
  QTest::mouseClick(dialog.findChild<QAbstractButton*>("Btn8"), Qt::LeftButton);
  box->setCursorPosition(3);
  QTest::mouseClick(dialog.findChild<QAbstractButton*>("Btn3"), Qt::LeftButton);
  EXPECT_EQ(box->text(), QString::fromUtf8("Str ß"));

  TMSSpellDlg larger;
  larger.show();
  // In this dialog French alone leaves the panel hidden, while Spanish opens it, with buttons that
  // are named differently, such as btnN2.
  larger.SetAccents(acFrench);
  EXPECT_FALSE(larger.findChild<QWidget*>("pnlIcons")->isVisible());
  larger.SetAccents(acSpanish);
  EXPECT_TRUE(larger.findChild<QWidget*>("pnlIcons")->isVisible());
  EXPECT_EQ(TextOf(larger, "btnN2"), QString::fromUtf8("Ñ"));
}

// Gives each test a shown dialog over a copy of the English dictionary. A test that changes the
// dialog style must look up box and list again, since SetUp took them from the dialog shown before
// the change.
class DialogWithDictionary : public SpellWalk {
 protected:
  void SetUp() override {
    CopyDictionary("english.dct");
    spell.DictionaryName = "english.dct";
    // A fatal failure here makes GoogleTest skip the test body, so box and list are not used while
    // still null.
    ASSERT_TRUE(spell.OpenDictionary());
    Dialog().show();
    box = Dialog().findChild<QLineEdit*>("edtWord");
    list = Dialog().findChild<QListWidget*>("lstSuggest");
  }
  QStringList Listed() const {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  }
  QLineEdit* box = nullptr;
  QListWidget* list = nullptr;
};

TEST_F(DialogWithDictionary, TypingCompletesAndBackspaceLeavesTheList) {
  box->setFocus();
  QTest::keyClicks(box, "Xyl");
  EXPECT_EQ(Listed().first(), "Xylem");
  EXPECT_TRUE(Listed().size() <= 10);
  // The box now holds "Xy", but the list is still the one made for "Xyl".
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(Listed().first(), "Xylem");  // Backspace is no word character
  // Right alters no text, yet it completes the "Xy" that Backspace left. Finding more than Xylem
  // alone shows that the list was made anew.
  QTest::keyClick(box, Qt::Key_Right);  // its key code is the apostrophe's
  EXPECT_EQ(Listed().first(), "Xylem");
  EXPECT_NE(Listed(), (QStringList{"Xylem"}));  // "Xy" completes to more words
  box->clear();
  // Q and Backspace leave the box empty again, so Right then completes an empty prefix, which must
  // leave no words listed, not even those found for Q.
  QTest::keyClick(box, Qt::Key_Q);
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClick(box, Qt::Key_Right);
  EXPECT_TRUE(Listed().isEmpty());
}

TEST_F(DialogWithDictionary, AnAccentedLetterKeyCompletesToo) {
  box->setFocus();
  box->setText("Xyl");
  list->clear();
  // A marker that cannot come from completing "Xylé": if it is still listed afterwards, the key
  // did not refresh the list.
  list->addItem("stale");
  // The press inserts the letter; the release is sent too, as a keyboard would, so the test holds
  // whichever of the two events starts the completion.
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent key(type, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\u00E9"));
    QApplication::sendEvent(box, &key);
  }
  EXPECT_EQ(box->text(), QString::fromUtf8("Xyl\u00E9"));
  EXPECT_FALSE(Listed().contains("stale"));
}

TEST_F(DialogWithDictionary, SuggestButtonFillsTheListAndDoubleClickReplaces) {
  box->setText("speling");
  QTest::mouseClick(Dialog().findChild<QAbstractButton*>("btnSuggest"), Qt::LeftButton);
  ASSERT_FALSE(Listed().isEmpty());
  EXPECT_TRUE(Listed().contains("spelling"));
  EXPECT_EQ(box->text(), Listed().first());
  // Clears the selection and the box text that the Suggest button left, so that a double click
  // that took a suggestion would show as a changed box.
  list->clearSelection();
  box->setText("as typed");
  // Below the last suggestion: nothing is selected.
  list->setFixedHeight(list->sizeHintForRow(0) * (list->count() + 3));
  // The list is about three rows taller than its items, so a point 3 pixels above the bottom falls
  // on no item. The double click still answers srReplace, and the box keeps its text.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 3));
  EXPECT_EQ(Dialog().ResultCode(), srReplace);
  EXPECT_EQ(box->text(), "as typed");
}

// In the larger style: arrowing through the suggestions fills the box as clicking does, and Help
// opens the spelling page of the suite's help.
TEST_F(DialogWithDictionary, LargerStyleTakesSuggestionsByKeyAndHelpOpensTheSpellingPage) {
  spell.SetDialogStyle(dtMSWord);
  Dialog().show();
  Dialog().activateWindow();
  // A widget gets the keyboard focus only in an active window, so the focus and key steps below
  // depend on this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog()));
  box = Dialog().findChild<QLineEdit*>("edtWord");
  list = Dialog().findChild<QListWidget*>("lstSuggest");
  box->setText("speling");
  QTest::mouseClick(Dialog().findChild<QAbstractButton*>("btnSuggest"), Qt::LeftButton);
  ASSERT_GE(list->count(), 2);
  list->setFocus();
  // Down must reach the second item and Up return to the first, with the box following each move
  // while the answer stays srNone.
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(box->text(), list->item(1)->text());
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(box->text(), list->item(0)->text());
  EXPECT_EQ(Dialog().ResultCode(), srNone);

  // AppDir gives access to a setting shared by the whole process, so the old value is kept and put
  // back for the tests that follow.
  const QString oldAppDir = AppDir();
  AppDir() = Folder();
  ASSERT_TRUE(QDir().mkpath(Folder() + "Help"));
  kw::test::WriteFile(Folder() + "Help/spelling.html", "<html></html>");
  const QString opened = Folder() + "opened";
  // The recorder script stands in for the program that opens help pages. The test expects the
  // page's path and a line end in the file that OPEN_RECORD names.
  qputenv("KW_OPEN_PROGRAM", kw::test::SourcePath("tests/peers/open_record.sh").toUtf8());
  qputenv("OPEN_RECORD", opened.toUtf8());
  QTest::mouseClick(Dialog().findChild<QAbstractButton*>("btnHelp"), Qt::LeftButton);
  const QByteArray expected = (Folder() + "Help/spelling.html\n").toUtf8();
  EXPECT_EQ(kw::test::ReadFileOnceWritten(opened, expected.size()), expected);
  // Environment variables outlast the test, so leaving these set would affect later tests in the
  // same process.
  qunsetenv("KW_OPEN_PROGRAM");
  qunsetenv("OPEN_RECORD");
  AppDir() = oldAppDir;
  EXPECT_EQ(Dialog().ResultCode(), srNone);
}

TEST_F(DialogWithDictionary, StripStyleTellsWhetherTheBoxHoldsAKnownWord) {
  spell.SetDialogStyle(dtWordPro96);
  Dialog().show();
  Dialog().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog()));
  auto* strip = Dialog().findChild<QLineEdit*>("edtWord");
  auto* found = Dialog().findChild<QLabel*>("lblFound");
  auto* suggestions = Dialog().findChild<QListWidget*>("lstSuggest");
  strip->setFocus();
  strip->setText("wrongg");
  // The word is judged once the focus leaves the box, so each text is set while the box has the
  // focus and the label is read after the focus has moved.
  suggestions->setFocus();
  EXPECT_EQ(found->text(), "Word in Question:");
  strip->setFocus();
  strip->setText("wrong");
  suggestions->setFocus();
  EXPECT_EQ(found->text(), "Word Found:");
  // The list was given the focus, yet btnReplace has it: for a known word the dialog itself moves
  // the focus on.
  EXPECT_EQ(QApplication::focusWidget(), Dialog().findChild<QWidget*>("btnReplace"));
}

TEST(MemoCaret, LineColumnAndScreenTop) {
  QPlainTextEdit memo;
  // Without wrapping, each line of text takes one screen line, whatever the width of the memo.
  memo.setLineWrapMode(QPlainTextEdit::NoWrap);
  memo.resize(300, 200);
  memo.setPlainText("abc\ndefg\nhi");
  memo.show();
  QTextCursor cursor = memo.textCursor();
  cursor.setPosition(6);
  memo.setTextCursor(cursor);
  const TCaretPosition at = CaretPosition(memo);
  EXPECT_EQ(at.Line, 1);
  EXPECT_EQ(at.Column, 2);
  const int second = CaretLineTop(memo);
  cursor.setPosition(0);
  memo.setTextCursor(cursor);
  const int first = CaretLineTop(memo);
  // At least, not equal: the document's margin can put the first line a little below the top of
  // the viewport.
  EXPECT_GE(first, memo.viewport()->mapToGlobal(QPoint(0, 0)).y());
  EXPECT_EQ(second - first, QFontMetrics(memo.font()).lineSpacing());
  // The caret is on the first line by now, so the view must agree with the second measurement, not
  // the earlier one.
  EXPECT_EQ(SpellEditOf(&memo)->LineTop(), first);
}

}  // namespace
}  // namespace kw::spell::test
