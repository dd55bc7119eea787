// The check lets the application run while it waits: the document can be closed and the spell
// button pressed again meanwhile. Run under the sanitizers, these must neither crash nor start a
// second check.
#include <QLineEdit>
#include <QTest>

#include "tests/support/TestSupport.h"
#include "tests/words/spell/ui/SpellWalkSupport.h"
#include "words/spell/Dictionary.h"

namespace kw::spell::test {
namespace {

class SpellReentry : public SpellWalk {
 protected:
  void SetUp() override {
    CopyDictionary("english.dct");
    editor->SetText("One wrongg word.\r\nAnother wrongg wordd.");
  }
};

TEST_F(SpellReentry, ClosingTheDocumentStopsTheCheck) {
  steps = {{"wrongg", [&] {
              dialogs.AnswerMessage(kw::ui::mrYes);
              Click("btnAdd");
            }},
           {"wordd", [&] { delete editor.data(); }}};
  CheckInLanguage(spell, kEnglish, Folder(), editor);
  EXPECT_TRUE(editor.isNull());
  EXPECT_FALSE(spell.Busy());
  EXPECT_FALSE(Dialog().isVisible());
  EXPECT_EQ(dialogs.Messages(), QStringList{"Add \"wrongg\" to dictionary?"});  // no completion message
  EXPECT_EQ(ReadFolderFile("english.usr"), "wrongg\r\n");

  // The checker is whole again.
  auto* memo = new QPlainTextEdit(&window);
  memo->setPlainText("fine wrongg text");
  EXPECT_EQ(spell.CheckEdit(memo), crNoReplacement);
}

TEST_F(SpellReentry, KeysAndClicksInTheDocumentWaitAndClosingItsWindowStopsTheCheck) {
  steps = {{"wrongg", [&] {
              QTest::keyClicks(editor, "Q");
              QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
              QTest::keyClick(editor, Qt::Key_Delete);
              QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
              // The dialog itself still takes the user's typing.
              Type("wrong");
              EXPECT_EQ(qobject_cast<QLineEdit*>(Control("edtWord"))->text(), "wrong");
              window.close();
            }}};
  EXPECT_EQ(spell.CheckEdit(editor), crStopped);
  EXPECT_EQ(editor->Text(), "One wrongg word.\r\nAnother wrongg wordd.");
  EXPECT_EQ(asked, QStringList{"wrongg"});
  EXPECT_TRUE(dialogs.Messages().isEmpty());
  EXPECT_FALSE(Dialog().isVisible());
  // The window asked to close closes once the check has ended.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }));
}

TEST_F(SpellReentry, PressingSpellAgainBringsTheRunningCheckForward) {
  bool again = false;
  steps = {{"wrongg", [&] {
              // The spell button, the dictionary's closing and a direct check, all while asked.
              CheckInLanguage(spell, kEnglish, Folder(), editor);
              spell.CloseDictionary();
              EXPECT_EQ(spell.CheckEdit(editor), crStopped);
              EXPECT_EQ(spell.CheckAll(&window, true), crStopped);
              again = true;
              EXPECT_TRUE(spell.Busy());
              EXPECT_TRUE(SharedDictionary());
              EXPECT_TRUE(Dialog().isVisible());
              Type("wrong");
              Click("btnReplace");
            }},
           {"wrongg", [&] { Click("btnSkip"); }},
           {"wordd", [&] { Click("btnSkip"); }}};
  CheckInLanguage(spell, kEnglish, Folder(), editor);
  EXPECT_TRUE(again);
  EXPECT_EQ(editor->Text(), "One wrong word.\r\nAnother wrongg wordd.");
  EXPECT_EQ(asked, (QStringList{"wrongg", "wrongg", "wordd"}));
  EXPECT_EQ(dialogs.Messages(), QStringList{"Spell checking complete."});
}

TEST_F(SpellReentry, EditsDuringTheQuestionAreReadBeforeTheNextWord) {
  steps = {{"wrongg", [&] {
              // The user deletes the rest of the text while the dialog waits.
              editor->SetSelStart(editor->SelStart() + editor->SelLength());
              editor->SetSelLength(editor->GetTextLen());
              editor->SetSelText(" end.");
              Click("btnSkip");
            }}};
  CheckInLanguage(spell, kEnglish, Folder(), editor);
  EXPECT_EQ(editor->Text(), "One wrongg end.");
  EXPECT_EQ(asked, QStringList{"wrongg"});
}

TEST_F(SpellReentry, ClosingTheDialogWhileKnownWordsPassStopsWithoutMessage) {
  QString text;
  for (int i = 0; i < 2000; ++i) text += "word ";
  editor->SetText(text + "wrongg");
  // Handled at the first moment the check lets events run, long before the unknown word.
  QTimer::singleShot(0, &Dialog(), [&] { Click("btnClose"); });
  EXPECT_EQ(spell.CheckEdit(editor), crStopped);
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_TRUE(dialogs.Messages().isEmpty());
  EXPECT_FALSE(Dialog().isVisible());
}

}  // namespace
}  // namespace kw::spell::test
