// The checker's rules one by one: corrections, the dictionary's files, errors, the controls it
// accepts, the word just typed, the word count.
#include "tests/support/TestSupport.h"
#include "tests/words/spell/ui/SpellWalkSupport.h"
#include "words/spell/Dictionary.h"
#include "words/spell/LexDCTD3.h"
#include "words/spell/ui/SpellControls.h"
#include "words/spell/ui/Words.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace kw::spell::test {
namespace {

// Position in the language list that kEnglish also indexes; no test copies this language's
// dictionary, so choosing it exercises the missing file.
constexpr int kNorwegian = 5;

// Presets the file names in SetUp, so tests can call CheckEdit directly instead of going through
// CheckInLanguage. The user dictionary is only named here; a test that needs words in it writes
// the file itself.
class SpellRules : public SpellWalk {
 protected:
  void SetUp() override {
    CopyDictionary("english.dct");
    spell.DictionaryName = "english.dct";
    spell.UserDictionary = "english.usr";
  }
};

TEST_F(SpellRules, CorrectionInLetterCaseIsAppliedAndAnUnchangedOneStillCounts) {
  editor->SetText("We met at zazizo, then zazizo again.");
  // The same word is asked about twice because btnReplace settles one occurrence only. Typing it
  // back unchanged leaves the second one as it was.
  steps = {{"zazizo", [&] { Type("Zazizo"); Click("btnReplace"); }},
           {"zazizo", [&] { Type("zazizo"); Click("btnReplace"); }}};
  EXPECT_EQ(spell.CheckEdit(editor), crReplaced);
  EXPECT_EQ(editor->Text(), "We met at Zazizo, then zazizo again.");
  EXPECT_EQ(dialogs.Messages(), QStringList{"Spell checking complete."});
}

TEST_F(SpellRules, OnlyWordsWithLettersBeyondOneAreQuestioned) {
  // Only 2nd brings a question: x and the b in <b> are single letters, 1998 and 3.14 contain none,
  // and don't passes as known.
  editor->SetText("x 1998 2nd 3.14 don't <b>");
  steps = {{"2nd", [&] { Click("btnSkip"); }}};
  EXPECT_EQ(spell.CheckEdit(editor), crNoReplacement);
  // A skipped word is no replacement, so the closing message is the same as for a text without
  // questions.
  EXPECT_EQ(dialogs.Messages(), QStringList{"No errors found. Spell checking complete..."});
}

TEST_F(SpellRules, AnAddedWordIsOnDiskBeforeTheCheckGoesOn) {
  editor->SetText("Kwoffice and Zazizo.");
  // The answer is queued before the click, because the click itself raises the confirmation.
  steps = {{"Kwoffice", [&] { dialogs.AnswerMessage(kw::ui::mrYes); Click("btnAdd"); }},
           {"Zazizo", [&] {
              // Read while the next question is open, which proves the word was saved during the
              // check and not at its end. It is stored in lower case with a CR LF.
              EXPECT_EQ(ReadFolderFile("english.usr"), "kwoffice\r\n");
              dialogs.AnswerMessage(kw::ui::mrNo);
              Click("btnAdd");
            }}};
  spell.CheckEdit(editor);
  // Answering no to the second confirmation leaves the file as it was.
  EXPECT_EQ(ReadFolderFile("english.usr"), "kwoffice\r\n");
  // Without confirmation btnAdd stores at once. Kwoffice is known from the first round, so the
  // same text now raises one question, and the message list below holds just the two earlier
  // confirmations.
  spell.ConfirmAdd = false;
  editor->SetText("Kwoffice and Zazizo.");
  steps = {{"Zazizo", [&] { Click("btnAdd"); }}};
  spell.CheckEdit(editor);
  EXPECT_EQ(ReadFolderFile("english.usr"), "kwoffice\r\nzazizo\r\n");
  EXPECT_EQ(dialogs.Messages(), (QStringList{"Add \"Kwoffice\" to dictionary?", "Add \"Zazizo\" to dictionary?",
                                             "No errors found. Spell checking complete...",
                                             "No errors found. Spell checking complete..."}));
}

// The .usr file is code page 850: a word with ř or ł cannot go in as it is, and a stand-in stored
// by an older run matches no word.
TEST_F(SpellRules, AWordWithALetterTheUserDictionaryCannotHoldIsRefusedNotChanged) {
  WriteFolderFile("english.usr", "dvo\xBC\xA0k\r\n");
  spell.ConfirmAdd = false;
  editor->SetText("Dvořák and Dvołák.");
  // The refused add ends the question about Dvořák, and the check moves on to Dvołák. Both are
  // asked about although the file already holds a similar entry.
  steps = {{"Dvořák", [&] { Click("btnAdd"); }}, {"Dvołák", [&] { Click("btnSkip"); }}};
  spell.CheckEdit(editor);
  // Checked here because steps is assigned again below; the fixture's destructor sees only what is
  // left of the last script.
  EXPECT_TRUE(steps.empty());
  // Byte for byte the same: the refused word added nothing and the old entry was not rewritten.
  EXPECT_EQ(ReadFolderFile("english.usr"), "dvo\xBC\xA0k\r\n");
  EXPECT_EQ(dialogs.Messages(),
            (QStringList{"\"Dvořák\" holds a letter the user dictionary cannot store; it was not added.",
                         "No errors found. Spell checking complete..."}));

  // Skip always and replace all hold for that word alone, not for one differing in such a letter.
  spell.SetDialogStyle(dtMSWord);  // the style with a Replace All button
  editor->SetText("Dvořák, Dvołák, Łódź, Ńódź, dvořák, Łódź.");
  // Six words give four questions. Skip always on Dvořák also covers the later dvořák, whatever
  // its case, and the replacement for Łódź is applied to its second occurrence, while Dvołák and
  // Ńódź each get a question of their own.
  steps = {{"Dvořák", [&] { Click("btnSkipAll"); }},
           {"Dvołák", [&] { Click("btnSkip"); }},
           {"Łódź", [&] { Type("Lodz"); Click("btnReplaceAll"); }},
           {"Ńódź", [&] { Click("btnSkip"); }}};
  spell.CheckEdit(editor);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(editor->Text(), "Dvořák, Dvołák, Lodz, Ńódź, dvořák, Lodz.");
}

TEST_F(SpellRules, ExcludedWordsAreQuestionedThoughKnown) {
  // Written in capitals while the text has color, so the match has to ignore case.
  WriteFolderFile("excluded.txt", "COLOR\n");
  spell.SetExclusionList("excluded.txt");
  editor->SetText("The color red.");
  steps = {{"color", [&] { Type("colour"); Click("btnReplace"); }}};
  EXPECT_EQ(spell.CheckEdit(editor), crReplaced);
  EXPECT_EQ(editor->Text(), "The colour red.");
}

TEST_F(SpellRules, FolderAndNamesAreTakenAsTheyAreAndMatchedWithoutCase) {
  const QString folder = Folder() + "Mixed Case/Dict";
  ASSERT_TRUE(QDir().mkpath(folder));
  // Moved, not copied: with no english.dct left in the test's own folder, the check can succeed
  // only by finding the one in the new folder.
  ASSERT_TRUE(QFile::rename(Folder() + "english.dct", folder + "/english.dct"));
  // The word exists in this file alone, so a check without questions proves that English.USR was
  // matched to english.usr.
  kw::test::WriteFile(folder + "/english.usr", "zzword\r\n");
  spell.DictionaryPath = folder;  // no final slash
  spell.DictionaryName.clear();   // the language's own: ENGLISH.DCT
  spell.UserDictionary = "English.USR";
  editor->SetText("The zzword is known.");
  EXPECT_EQ(spell.CheckEdit(editor), crNoReplacement);
  // An empty name is filled in by the check and keeps the language's capitals, not the spelling of
  // the file found.
  EXPECT_EQ(spell.DictionaryName, "ENGLISH.DCT");
  EXPECT_EQ(dialogs.Messages(), QStringList{"No errors found. Spell checking complete..."});
}

TEST_F(SpellRules, MissingFilesAreReported) {
  // CheckInLanguage sets the dictionary name from the language and words the failure differently
  // from CheckEdit, as the first two messages below show.
  CheckInLanguage(spell, kNorwegian, Folder(), editor);
  EXPECT_EQ(spell.DictionaryName, "norwegia.dct");
  spell.DictionaryName = "nosuch.dct";
  EXPECT_EQ(spell.CheckEdit(editor), crStopped);
  spell.DictionaryPath = "APPLICATIONPATH";  // named as the folder it stands for
  EXPECT_EQ(spell.CheckEdit(editor), crStopped);
  spell.DictionaryPath = Folder();
  spell.DictionaryName = "english.dct";
  // A missing auto-correct list is reported but does not stop the check, unlike a missing
  // dictionary: the text is still read to its end.
  spell.AutoCorrectList = "nosuch.txt";
  editor->SetText("Fine.");
  EXPECT_EQ(spell.CheckEdit(editor), crNoReplacement);
  EXPECT_EQ(dialogs.Messages(),
            (QStringList{"Can not find dictionary\r\n\"" + Folder() +
                             "norwegia.dct\"\r\nYou can download dictionaries from the Holtfern web site",
                         "Error opening dictionary " + Folder() + "nosuch.dct",
                         "Error opening dictionary " + QCoreApplication::applicationDirPath() + "/nosuch.dct",
                         "nosuch.txt file not found.", "No errors found. Spell checking complete..."}));
}

TEST_F(SpellRules, DamagedDictionaryReachesTheCallerAndLeavesNoDialog) {
  // The file exists and can be opened, so it is its content that gets rejected, by an exception
  // instead of a message.
  WriteFolderFile("broken.dct", QByteArray(200, 'x'));
  spell.DictionaryName = "broken.dct";
  editor->SetText("Some text.");
  EXPECT_THROW(spell.CheckEdit(editor), TEDictionaryCorrupt);
  // The exception must not leave the checker marked busy or its dialog on screen, or the next
  // check could not start normally.
  EXPECT_FALSE(spell.Busy());
  EXPECT_FALSE(Dialog().isVisible());
  // After closing, the same checker opens a good dictionary and finishes the text still in the
  // editor.
  spell.CloseDictionary();
  spell.DictionaryName = "english.dct";
  EXPECT_EQ(spell.CheckEdit(editor), crNoReplacement);
}

TEST_F(SpellRules, OtherControlsAndBadSettingsAreRefused) {
  // A button is no edit control. CheckEdit and CountWords both refuse it, yet the two calls leave
  // a single message between them.
  QPushButton button("x", &window);
  EXPECT_EQ(spell.CheckEdit(&button), crNoReplacement);
  int words = -1, unique = -1;
  EXPECT_FALSE(spell.CountWords(&button, words, unique));
  // Zero is reported and raised to 1, and the dialog takes over the corrected value too.
  spell.SetSuggestions(0);
  EXPECT_EQ(spell.Suggestions(), 1);
  EXPECT_EQ(Dialog().SuggestionCount(), 1);
  EXPECT_EQ(dialogs.Messages(), (QStringList{"Error : Unknown control.", "Invalid number of suggestions."}));
}

// Every edit control the checker accepts is read, selected and changed through its own positions.
enum class Kind { RichEdit, TextEdit, Memo, LineEdit };
// Inherits the English setup of SpellRules and runs it once for each kind of control.
class EditControls : public SpellRules, public testing::WithParamInterface<Kind> {};

TEST_P(EditControls, WordsAreReplacedInPlace) {
  QWidget* control = nullptr;
  // Reads the text back through the control's own accessor, independently of the checker's
  // adapter.
  std::function<QString()> text;
  switch (GetParam()) {
    case Kind::RichEdit:
      control = editor;
      // The rich edit takes CR LF between paragraphs and the plain controls a single LF, so the
      // misspelled word starts at a different offset in the strings given.
      editor->SetText("First paragraph.\r\nA wrongg word.");
      text = [&] { return editor->Text(); };
      break;
    case Kind::TextEdit: {
      auto* edit = new QTextEdit(&window);
      edit->setPlainText("First paragraph.\nA wrongg word.");
      control = edit;
      text = [edit] { return edit->toPlainText(); };
      break;
    }
    case Kind::Memo: {
      auto* memo = new QPlainTextEdit(&window);
      memo->setPlainText("First paragraph.\nA wrongg word.");
      control = memo;
      text = [memo] { return memo->toPlainText(); };
      break;
    }
    case Kind::LineEdit: {
      // A single line has no paragraph break, so the two sentences are joined by a space.
      auto* line = new QLineEdit("First paragraph. A wrongg word.", &window);
      control = line;
      text = [line] { return line->text(); };
      break;
    }
  }
  steps = {{"wrongg", [&] { Type("wrong"); Click("btnReplace"); }}};
  EXPECT_EQ(spell.CheckEdit(control), crReplaced);
  // The last 11 characters are "wrong" (5), a space and "word." (5). Comparing only the tail keeps
  // the different paragraph breaks out of it, while a replacement made at a shifted position would
  // still show.
  EXPECT_EQ(text().right(11), "wrong word.");
  EXPECT_TRUE(SpellEditOf(control)->Modified());
}

// Indexed by the enum's value, so kNames must keep the order of Kind, and a new kind needs an
// entry here as well as in the list of values below.
std::string KindName(const testing::TestParamInfo<Kind>& info) {
  static const char* const kNames[] = {"RichEdit", "TextEdit", "Memo", "LineEdit"};
  return kNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, EditControls, testing::Values(Kind::RichEdit, Kind::TextEdit, Kind::Memo, Kind::LineEdit),
                         KindName);

TEST_F(SpellRules, TypedWordIsAutoCorrectedBeforeTheCaret) {
  WriteFolderFile("auto.txt", "teh=the\r\nŁódź=Lodz\r\n");
  spell.AutoCorrectList = "auto.txt";
  // Overrides the hook for a bad typed word and records each call as word@start.
  struct Typed : TSpellDlg {
    QStringList bad;
    void BadWordTyped(QWidget*, const QString& word, int position) override { bad << word + '@' + QString::number(position); }
  } typed;
  // This checker shares no settings with the fixture's, so folder, dictionary and list are set on
  // it again.
  typed.DictionaryPath = Folder();
  typed.DictionaryName = "english.dct";
  typed.AutoCorrectList = "auto.txt";
  auto* memo = new QPlainTextEdit(&window);
  memo->setPlainText("I saw teh  cat");
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(11);  // after "teh" and one of the two spaces
  memo->setTextCursor(cursor);
  int start = -1;
  // In this text teh fills positions 6 to 8 and the spaces are 9 and 10, so the caret at 11 stands
  // right before cat. The search steps back over both spaces and returns 6 as the start.
  EXPECT_EQ(typed.WordBeforeCaret(memo, start), "teh");
  EXPECT_EQ(start, 6);
  typed.CheckKey(memo, true, 'a');  // only Enter and space count
  EXPECT_EQ(memo->toPlainText(), "I saw teh  cat");
  typed.CheckKey(memo, true, ' ');
  EXPECT_EQ(memo->toPlainText(), "I saw the  cat");
  // The correction is as long as the word it replaces, so the caret keeps its place.
  EXPECT_EQ(memo->textCursor().position(), 11);
  memo->setPlainText("wrongg ");
  memo->moveCursor(QTextCursor::End);
  typed.CheckKey(memo, false, '\r');
  // The only entry: teh was corrected earlier without being reported.
  EXPECT_EQ(typed.bad, QStringList{"wrongg@0"});
  memo->setPlainText("   ");
  memo->moveCursor(QTextCursor::End);
  // With nothing but spaces before the caret the result is empty.
  EXPECT_EQ(typed.WordBeforeCaret(memo, start), "");
  // The typographic apostrophe and letters beyond the dictionary's page stay inside the word.
  for (const char* word : {"O\u2019Brien", "Dvo\u0159\u00E1k"}) {
    memo->setPlainText(QString::fromUtf8(word) + ' ');
    memo->moveCursor(QTextCursor::End);
    EXPECT_EQ(typed.WordBeforeCaret(memo, start), QString::fromUtf8(word));
    EXPECT_EQ(start, 0);
  }
  // A listed word with a letter beyond the page is corrected; another word with such a letter is not.
  for (const auto& [typedText, corrected] : std::initializer_list<std::pair<const char*, const char*>>{
           {"Łódź ", "Lodz "}, {"Ńódź ", "Ńódź "}}) {
    memo->setPlainText(QString::fromUtf8(typedText));
    memo->moveCursor(QTextCursor::End);
    // Ńódź differs from the listed Łódź only in its first letter, so a comparison that lost such
    // letters would wrongly correct it.
    typed.CheckKey(memo, true, ' ');
    EXPECT_EQ(memo->toPlainText(), QString::fromUtf8(corrected));
  }
}

// An auto-correct line is cut at 255 characters; a character of two UTF-16 units across the cut
// is left out whole, never half of it put into the text.
TEST_F(SpellRules, AutoCorrectLineCutKeepsWholeCharacters) {
  // The prefix "teh=" takes 4 units and the x's 250, making 254. The emoji's two units are numbers
  // 255 and 256, so a plain cut at 255 would keep its first half.
  const QString right = QString(250, QLatin1Char('x'));
  WriteFolderFile("auto.txt", ("teh=" + right + QString::fromUcs4(U"\U0001F600") + "\r\n").toUtf8());
  spell.AutoCorrectList = "auto.txt";
  auto* memo = new QPlainTextEdit(&window);
  memo->setPlainText("I saw teh");
  memo->moveCursor(QTextCursor::End);
  // CheckKey corrects the word but does not insert the key, hence no trailing space in the
  // expected text.
  spell.CheckKey(memo, true, ' ');
  EXPECT_EQ(memo->toPlainText(), "I saw " + right);
}

TEST_F(SpellRules, WordCountCountsWordsAndUniqueWordsUntilItsWindowCloses) {
  editor->SetText("Hello hello HELLO world\r\n42 don't");
  int words = 0, unique = 0;
  ASSERT_TRUE(spell.CountWords(editor, words, unique));
  // Four words on the first line and two on the second; 42 counts here although the spell check
  // passes over numbers. Ignoring case, the unique ones are hello, world, 42 and don't.
  EXPECT_EQ(words, 6);
  EXPECT_EQ(unique, 4);
  TWordForm* form = spell.WordForm();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "Word Count");
  EXPECT_EQ(form->lblWords->text(), "6");
  EXPECT_EQ(form->lblUniqueWords->text(), "4");

  QString many;
  // Long enough that the count lets events run before it is done.
  for (int i = 0; i < 5000; ++i) many += QStringLiteral("w%1 ").arg(i);
  editor->SetText(many);
  // Queued before the count starts, so the click arrives in the middle of it.
  QTimer::singleShot(0, form, [form] { form->btnOk->click(); });
  ASSERT_TRUE(spell.CountWords(editor, words, unique));
  // A count broken off still returns true but sets both numbers to zero, replacing the 6 and 4
  // left from the first count.
  EXPECT_EQ(words, 0);
  EXPECT_EQ(unique, 0);
  EXPECT_EQ(spell.WordForm(), form);  // one window, used again
}

// The spelling windows show a second dictionary as the programmer's error it is, in an error box,
// before it is refused.
TEST(SpellDlgDictionary, ASecondDictionaryIsShownAsAnErrorFirst) {
  kw::ui::TScriptedDialogs dialogs;
  TSpellDlg spell(nullptr);
  // Must still be alive when the second one is constructed, since the limit is one at a time.
  TDictionary first;
  EXPECT_THROW(TDictionary second, TEDictionaryInUse);
  EXPECT_EQ(dialogs.Messages(), QStringList{"Programmer Error. Only one dictionary\robject can be initialized at once."});
}

}  // namespace
}  // namespace kw::spell::test
