// The Words tab's spell button on the program: the dictionary of the chosen language from the Dict
// folder, and a check that survives its document being closed and the button pressed again.
#include "controls/ExtPage.h"
#include "tests/shell/SuiteFixture.h"
#include "words/kwRich.h"
#include "words/spell/ui/AbsSpell.h"
#include "words/spell/ui/Spell32.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using kw::spell::TSpellDlg;

class WordsSpell : public SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(app_ + "Dict"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KW_APPDIR "Dict/english.dct"), app_ + "Dict/english.dct"));
    Start();
    spell_ = DataMod->Words->SpellDlg1;
  }
  void PressSpell() { QTest::mouseClick(MnForm->Words->WpBtnSpellCk, Qt::LeftButton); }
  TSpellDlg* spell_ = nullptr;
};

TEST_F(WordsSpell, ButtonChecksTheDocumentInTheChosenLanguage) {
  ASSERT_TRUE(MnForm->Words->WpBtnSpellCk->isEnabled());
  EXPECT_EQ(spell_->DictionaryPath, app_ + "Dict/");
  MnForm->Words->RichEdit->SetText("A wrongg word.");
  QObject::connect(spell_, &TSpellDlg::Questioned, spell_, [this] { spell_->Dialog()->SetResultCode(kw::spell::srSkip); },
                   Qt::QueuedConnection);
  MnForm->MnComboBoxLang->setCurrentIndex(1);
  PressSpell();
  EXPECT_EQ(spell_->DictionaryName, "english.dct");
  EXPECT_EQ(script_->Messages(), QStringList{"No errors found. Spell checking complete..."});

  MnForm->MnComboBoxLang->setCurrentIndex(5);
  PressSpell();
  EXPECT_EQ(script_->Messages().last(), "Can not find dictionary\r\n\"" + app_ +
                                            "Dict/norwegia.dct\"\r\nYou can download dictionaries from the Holtfern web site");
}

TEST_F(WordsSpell, ClicksOnTheWordsButtonsWaitWhileACheckAsks) {
  TWordsTab& words = *MnForm->Words;
  words.RichEdit->SetText("One wrongg word.");
  words.RichEdit->SetModified(true);
  words.WpBtnFileNewClick();
  ASSERT_EQ(words.PageControl1->PageCount(), 2);
  words.RichEdit->SetText("Two badd words and wrongg.");
  words.RichEdit->SetModified(true);
  QPointer<kw::words::TkwRichEdit> checked = words.RichEdit;
  int questions = 0;
  QObject::connect(spell_, &TSpellDlg::Questioned, spell_, [&] {
    ++questions;
    PressSpell();  // starts no second check
    QTest::mouseClick(words.WpBtnFileClose, Qt::LeftButton);  // closes nothing
    EXPECT_TRUE(spell_->Dialog()->isVisible());
    QTest::mouseClick(spell_->Dialog()->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
  }, Qt::QueuedConnection);
  PressSpell();
  EXPECT_EQ(questions, 1);
  EXPECT_FALSE(checked.isNull());
  EXPECT_EQ(words.PageControl1->PageCount(), 2);
  EXPECT_FALSE(spell_->Busy());
  EXPECT_FALSE(spell_->Dialog()->isVisible());
  // The stopped check says nothing, and no close asked anything.
  EXPECT_TRUE(script_->Messages().isEmpty());
  EXPECT_EQ(checked->Text(), "Two badd words and wrongg.");
}

// A NUL, an ESC or a form feed the document holds (from a plain-text file or pasted rich text)
// parts words like any other sign: the words after it are checked too.
TEST_F(WordsSpell, WordsAfterAControlCharacterAreChecked) {
  MnForm->Words->RichEdit->SetText(QStringLiteral("A") + QChar(0) + QStringLiteral("wrongg\x1B" "badd\x0Cword") +
                                   QChar(0) + QStringLiteral("thsi."));
  QStringList asked;
  QObject::connect(spell_, &TSpellDlg::Questioned, spell_, [&](const QString& word) {
    asked.append(word);
    spell_->Dialog()->SetResultCode(kw::spell::srSkip);
  }, Qt::QueuedConnection);
  PressSpell();
  EXPECT_EQ(asked, (QStringList{"wrongg", "badd", "thsi"}));
}

}  // namespace
