// The translator's tables, lookups, component walk, languages and fonts.

#include "installer/cmp_TTranslator.h"
#include "tests/installer/TranslatorObjects.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace kw::installer::test {
namespace {

// The ids 6 and 26 share the wording "Cancel", which makes lookups by wording ambiguous, and 76
// has no partner in the other tables. Memo 100 has a comment and a blank line between its two text
// lines; neither becomes part of the memo.
const QStringList kEnglish = {
    "* Common buttons", "4;&Next >", "5;< &Back", "6;Cancel", "26;Cancel", "", "* Welcome", "9;Welcome",
    "10;Welcome to the installation of %1.", "#100", "Please close all other programs.", "* not a memo line",
    "", "Then press Next.", "#", "75;Reading file information...", "76;Only in English"};
// Here 6 and 26 have different texts, so a result shows which of the two English entries was
// matched.
const QStringList kGerman = {"* Buttons", "4;&Weiter >", "5;< &Zurück", "6;Abbrechen", "26;Schließen",
                             "9;Willkommen", "10;Willkommen zur Installation von %1.", "#100",
                             "Bitte schließen Sie alle anderen Programme.", "Dann Weiter drücken.", "#",
                             "75;Dateiinformationen werden gelesen..."};
// Id 10 is left out and memo 100 has one line instead of two, so a walk into French meets both a
// missing id and a memo of another length.
const QStringList kFrench = {"4;&Suivant >", "5;< &Précédent", "6;Annuler", "9;Bienvenue",
                             "75;Lecture des informations...", "#100", "Fermez les autres programmes.", "#"};

// Locale variables set for one test and restored after it.
class LocaleGuard {
 public:
  // The initialiser runs before the body, so the old value is read before it is overwritten.
  explicit LocaleGuard(const QByteArray& value) : old_(qgetenv("LC_ALL")) { qputenv("LC_ALL", value); }
  ~LocaleGuard() { qputenv("LC_ALL", old_); }

 private:
  QByteArray old_;
};

// Fills three languages and leaves the others empty, so Dutch or Danish can serve as a language
// without a table. The target is German unless a test changes it.
class TranslatorTest : public ::testing::Test {
 protected:
  TranslatorTest() {
    translator_.SetComponentAccess(std::make_unique<TestAccess>());
    translator_.lgEnglish()->SetStrings(kEnglish);
    translator_.lgGerman()->SetStrings(kGerman);
    translator_.lgFrench()->SetStrings(kFrench);
    translator_.TranslateIntoLanguage = brlGerman;
  }
  // GoogleTest builds a new fixture for each test, so tables and fonts changed in one test do not
  // reach the next.
  TTranslator translator_;
};

// The two counts are compared only when the text parses. After an error the test expects 0 for
// both, whatever the case says.
struct ParseCase {
  const char* name;
  QStringList lines;
  int strings;
  int memos;
  const char* error;  // nullptr: parses
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ParseCase& c) { return os << c.name; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, BuildsElementsOrFailsClearingThem) {
  TTranslator translator;
  TLanguage& language = *translator.lgDutch();
  // A good table goes in first, so that a count of 0 after a failure proves the old elements were
  // dropped and not merely never built.
  language.SetStrings({"1;kept until the bad table"});
  ASSERT_EQ(language.StringCount(), 1);
  try {
    language.SetStrings(GetParam().lines);
    // Reached only when nothing was thrown, so a case that names an error fails here.
    EXPECT_EQ(GetParam().error, nullptr);
    EXPECT_EQ(language.StringCount(), GetParam().strings);
    EXPECT_EQ(language.MemoCount(), GetParam().memos);
  } catch (const kw::Exception& e) {
    // No parser message reads "<parses>", so an unexpected exception fails the comparison and
    // shows its own message.
    EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().error ? GetParam().error : "<parses>"));
    EXPECT_EQ(language.StringCount(), 0);
    EXPECT_EQ(language.MemoCount(), 0);
  }
  // Checked after both outcomes: a failed parse must not leave automatic parsing switched off.
  EXPECT_TRUE(language.AutoParse);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseTest,
    ::testing::Values(
        ParseCase{"CommentsAndBlanksSkipped", {"* c", "   ", "  1;One  ", "*2;x"}, 1, 0, nullptr},
        ParseCase{"MemoKeepsHashLinesAndSkipsComments", {"#7;ignored", "a", "", "*c", "#b", "#"}, 0, 1, nullptr},
        ParseCase{"OpenMemoAtEndDropped", {"1;x", "#8", "line"}, 1, 0, nullptr},
        ParseCase{"HexAndSignedIds", {"$1F;Hex", "-3;Negative", "+4;Plus"}, 3, 0, nullptr},
        ParseCase{"EndMarkerOutsideMemo", {"1;x", "* c", "#"}, 0, 0,
                  "Found the end of memo marker # at line 2. Was not in a memo however"},
        ParseCase{"EmptyText", {"5;   "}, 0, 0, "The 0'th string (5;) does not have the proper format of GLID;Text"},
        ParseCase{"EmptyId", {"", ";Text"}, 0, 0, "The 1'th string (;Text) does not have the proper format of GLID;Text"},
        ParseCase{"NoSemicolon", {"Text"}, 0, 0, "The 0'th string (Text) does not have the proper format of GLID;Text"},
        ParseCase{"IdNotAnInteger", {"1;a", "x1;Text"}, 0, 0,
                  "The 1'th string (x1;Text) does not have the proper format of GLID;Text or .GLID;"},
        ParseCase{"MemoIdNotAnInteger", {"#abc", "line", "#"}, 0, 0,
                  "The 0'th string (#abc) does not have the proper format of GLID;Text or .GLID;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LanguageTable, TextsAreCutAtTheSecondSemicolonAnd255Characters) {
  TTranslator translator;
  TLanguage& language = *translator.lgSpanish();
  const QString longText(300, u'x');
  language.SetStrings({"7; spaced;rest", "8;" + longText});
  // The space after the first semicolon belongs to the text; only what follows the second one is
  // cut off.
  EXPECT_EQ(language.FindStringById(7)->Text, " spaced");
  EXPECT_EQ(language.FindStringById(8)->Text.size(), 255);
  EXPECT_EQ(language.FindStringByText(longText), nullptr);  // cut: the full wording no longer matches
  EXPECT_NE(language.FindStringByText(longText.left(255)), nullptr);
  // A letter beyond the basic plane on the limit is left out whole, never cut in half.
  language.SetStrings({"9;" + QString(254, u'x') + QString::fromUtf8("\U0001F600 end")});
  // The emoji takes two UTF-16 units, here the 255th and 256th. Cutting at 255 would leave half a
  // pair, so the text ends after 254.
  EXPECT_EQ(language.FindStringById(9)->Text, QString(254, u'x'));
}

TEST(LanguageTable, EveryChangeParsesAgainAndBulkChangesParseOnce) {
  TTranslator translator;
  TLanguage& language = *translator.lgItalian();
  // The edits below go through this reference with no explicit parse call, so each expectation
  // also shows that the change itself rebuilt the elements.
  TLangFormatStrings& strings = language.Strings();
  strings.Add("1;Uno");
  strings.Add("2;Due");
  strings.Insert(0, "* commento");
  // LineIndex is a position in the raw lines, not among the elements: with the comment at 0 and
  // "1;Uno" at 1, id 2 is at 2.
  EXPECT_EQ(language.FindStringById(2)->LineIndex, 2);
  strings.Delete(0);
  EXPECT_EQ(language.FindStringById(2)->LineIndex, 1);
  strings.Move(1, 0);
  // Elements follow line order, so moving "2;Due" to the front makes it element 0.
  EXPECT_EQ(language.StringElement(0).Id, 2);
  QBuffer buffer;
  // QBuffer accepts setData only while it is closed, so the data must be set before open.
  buffer.setData("3;Tre\n#4\nriga\n#\n");
  buffer.open(QIODevice::ReadOnly);
  strings.LoadFromStream(buffer);
  // Loading replaces the earlier lines: "3;Tre" is the only string left, and the memo is counted
  // separately.
  EXPECT_EQ(language.StringCount(), 1);
  EXPECT_EQ(language.FindMemoById(4)->Lines, QStringList{"riga"});
  // A bulk change that breaks the table: switch restored, elements cleared.
  EXPECT_THROW(strings.Assign({"bad"}), kw::Exception);
  EXPECT_TRUE(language.AutoParse);
  strings.Clear();
  EXPECT_EQ(language.StringCount(), 0);
}

// For a text that cannot be translated, expected repeats text, since the translator then hands
// back what it was given.
struct TextCase {
  const char* name;
  TBrkwLanguage from;
  TBrkwLanguage into;
  const char* text;
  const char* expected;
};

std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.name; }

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TranslateTextTest : public TranslatorTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TranslateTextTest, Answers) {
  // Replaces the German target set by the fixture, so each row decides both languages.
  translator_.TranslateIntoLanguage = GetParam().into;
  EXPECT_EQ(translator_.TranslateText(GetParam().from, QString::fromUtf8(GetParam().text)),
            QString::fromUtf8(GetParam().expected));
}

// A wording is looked up in the source table and its id in the target table: "&Next >" gives 4,
// and 4 gives "&Weiter >". "Cancel" stands under 6 and 26; the first one counts, so the result is
// "Abbrechen" and not "Schließen". A miss at either step returns the input, be it an unknown
// wording, an id absent from the target or an empty table. Only a whole text matches, so "Cancel
// now" stays.
INSTANTIATE_TEST_SUITE_P(
    Table, TranslateTextTest,
    ::testing::Values(TextCase{"ByWording", brlEnglish, brlGerman, "&Next >", "&Weiter >"},
                      TextCase{"WithoutCase", brlEnglish, brlGerman, "READING FILE INFORMATION...",
                               "Dateiinformationen werden gelesen..."},
                      TextCase{"FirstOccurrenceWins", brlEnglish, brlGerman, "Cancel", "Abbrechen"},
                      TextCase{"IdMissingInTarget", brlEnglish, brlGerman, "Only in English", "Only in English"},
                      TextCase{"UnknownWording", brlEnglish, brlGerman, "Cancel now", "Cancel now"},
                      TextCase{"FromGermanIntoFrench", brlGerman, brlFrench, "Willkommen", "Bienvenue"},
                      TextCase{"EmptyTargetTable", brlEnglish, brlDutch, "Cancel", "Cancel"},
                      TextCase{"SourceWithoutTable", brlDanish, brlGerman, "Cancel", "Cancel"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranslatorTest, IdsAndMemos) {
  // The id picks the entry directly, so 26 gives "Schließen" although its English wording would
  // lead to 6. The second argument is returned only when the id has no text.
  EXPECT_EQ(translator_.TranslateId(26, "Close"), "Schließen");
  EXPECT_EQ(translator_.TranslateId(999, "Close"), "Close");
  const QStringList memo = {"Please close all other programs.", "Then press Next."};
  EXPECT_EQ(translator_.TranslateLines(brlEnglish, memo),
            (QStringList{"Bitte schließen Sie alle anderen Programme.", "Dann Weiter drücken."}));
  EXPECT_EQ(translator_.TranslateLines(brlEnglish, {"Please close all other programs."}),
            QStringList{"Please close all other programs."});  // lines compared exactly, as a whole
}

// A wizard page: an id-carrying caption, one that is never translated, one translated by wording,
// a button with a hint, a memo, a list box and a child form that stays as it is.
struct Page {
  // The controls belong to root through their QObject parents. The pointers here own nothing and
  // are valid only while root lives.
  explicit Page(QObject* root) {
    form = new TestControl(root, "WelcomeForm", "Welcome");
    form->form = true;
    title = new TestTranslateLabel(form, "LblTitle", "Welcome to the installation of %1.", 10);
    // The caption is in the tables on purpose: it stays "Cancel" because of the id -1, not because
    // a translation is missing.
    fixed = new TestTranslateLabel(form, "LblFixed", "Cancel", -1);
    byWording = new TestTranslateLabel(form, "LblNext", "&Next >", 0);
    panel = new TestControl(form, "Pnl", "");
    // It sits one level deeper than the other controls, so the walk must descend into children to
    // reach it.
    button = new TestControl(panel, "BtnCancel", "Cancel");
    button->hint = "Reading file information...";
    // Holds a wording that the tables could translate, so the test can tell a skipped property
    // from one that was merely not found.
    button->name = "Cancel";
    memo = new TestControl(form, "Memo", "");
    memo->memo = true;
    memo->lines = {"Please close all other programs.", "Then press Next."};
    list = new TestControl(form, "List", "");
    // The unknown item in the middle shows that list items are translated one by one, whereas a
    // memo is matched as a whole.
    list->items = {"< &Back", "Unknown", "&Next >"};
    dialog = new TestControl(form, "ChildForm", "Cancel");
    dialog->form = true;
  }
  TestControl *form, *title, *fixed, *byWording, *panel, *button, *memo, *list, *dialog;
};

TEST_F(TranslatorTest, ComponentWalkIntoGermanThenFrench) {
  QObject root;
  Page page(&root);
  // The return value is the language the texts are in afterwards, which callers can pass as the
  // source of the next walk.
  EXPECT_EQ(translator_.TranslateComponent(brlEnglish, page.form), brlGerman);
  EXPECT_EQ(page.form->text, "Willkommen");
  EXPECT_EQ(page.title->text, "Willkommen zur Installation von %1.");
  EXPECT_EQ(page.fixed->text, "Cancel");
  EXPECT_EQ(page.byWording->text, "&Weiter >");
  EXPECT_EQ(page.button->text, "Abbrechen");
  EXPECT_EQ(page.button->hint, "Dateiinformationen werden gelesen...");
  EXPECT_EQ(page.button->name, "Cancel");  // the name property is never translated
  EXPECT_EQ(page.button->objectName(), "BtnCancel");
  EXPECT_EQ(page.memo->lines, (QStringList{"Bitte schließen Sie alle anderen Programme.", "Dann Weiter drücken."}));
  EXPECT_EQ(page.list->items, (QStringList{"< &Zurück", "Unknown", "&Weiter >"}));
  EXPECT_EQ(page.dialog->text, "Cancel");
  // Every Suspend must have been matched by its restore function, or a count would stay above 0.
  for (TestControl* c : {page.form, page.title, page.button, page.memo}) EXPECT_EQ(c->suspended, 0);

  // The source is German now, because the first walk left German texts that the English table
  // would not match.
  EXPECT_EQ(translator_.TranslateComponentInto(brlGerman, brlFrench, page.form), brlFrench);
  // A target passed as an argument applies to that one call and leaves the stored setting alone.
  EXPECT_EQ(translator_.TranslateIntoLanguage, brlGerman);
  EXPECT_EQ(page.title->text, "Willkommen zur Installation von %1.");  // id 10 has no French text
  EXPECT_EQ(page.form->text, "Bienvenue");
  EXPECT_EQ(page.byWording->text, "&Suivant >");
  EXPECT_EQ(page.button->text, "Annuler");
  // The target memo replaces all lines, so two German lines become one French line.
  EXPECT_EQ(page.memo->lines, QStringList{"Fermez les autres programmes."});
  EXPECT_EQ(page.fixed->text, "Cancel");
}

TEST_F(TranslatorTest, EmptyTargetTableKeepsTextsAndLanguageAndFallsBackToEnglishFont) {
  QObject root;
  Page page(&root);
  // With no Dutch texts nothing changes, so the source language comes back instead of the
  // requested one.
  EXPECT_EQ(translator_.TranslateComponentInto(brlEnglish, brlDutch, page.form), brlEnglish);
  EXPECT_EQ(page.byWording->text, "&Next >");
  translator_.TranslateIntoLanguage = brlDutch;
  translator_.ApplyTargetFont(page.form, false);
  // Arial is the English face: a language without a table takes the English font as well as
  // leaving the texts as they are.
  EXPECT_EQ(page.button->font.Name, "Arial");
  translator_.ApplyTargetFontIn(brlGerman, page.form, false);
  EXPECT_EQ(page.button->font.Name, "MS Sans Serif");
  EXPECT_EQ(page.button->font.Size, 8);  // raised to the minimum
  // Japanese needs at least one entry first, otherwise the call below would fall back to the
  // English font as Dutch did.
  translator_.lgJapanese()->SetStrings({"4;次へ"});
  translator_.ApplyTargetFontIn(brlJapanese, page.form, false);
  EXPECT_EQ(page.button->font.Name, QString::fromUtf8("ＭＳ Ｐゴシック"));
  EXPECT_EQ(page.button->font.Charset, 128);
  // The larger size wins, so the 8 from the German font rises to 9.
  EXPECT_EQ(page.button->font.Size, 9);
  // From here the language's own Font is used in place of the built-in one. Its size 7 is below
  // the 9 just reached, so the rule of keeping the larger size cannot apply to it.
  translator_.lgGerman()->FontOverride = true;
  translator_.lgGerman()->Font = {"Liberation Sans", 7, 0};
  translator_.ApplyTargetFontIn(brlGerman, page.form, false);
  EXPECT_EQ(page.memo->font.Name, "Liberation Sans");
  EXPECT_EQ(page.memo->font.Size, 7);  // a copy of the whole font
}

struct WinLangCase {
  int id;
  TBrkwLanguage expected;
};

class WinLangIdTest : public ::testing::TestWithParam<WinLangCase> {};

TEST_P(WinLangIdTest, MapsPrimaryAndSubLanguage) {
  // The id is printed in hexadecimal on failure, to match the notation of the table.
  EXPECT_EQ(WinLangIdToLanguage(GetParam().id), GetParam().expected) << std::hex << GetParam().id;
}

// A Windows language id holds the primary language in its low ten bits and the sub-language above
// them: 0x0814 is primary 0x14 with sub 2, and 0x0C14 is the same primary with sub 3. The
// sub-language decides for Chinese and Norwegian. A primary language without a match, such as
// 0x36, or the id 0 gives English.
INSTANTIATE_TEST_SUITE_P(Table, WinLangIdTest,
                         ::testing::Values(WinLangCase{0x0409, brlEnglish}, WinLangCase{0x0809, brlEnglish},
                                           WinLangCase{0x0404, brlChineseTraditional},
                                           WinLangCase{0x0804, brlChineseSimplified},
                                           WinLangCase{0x1004, brlChineseSimplified},
                                           WinLangCase{0x0414, brlNorwegianBokmal},
                                           WinLangCase{0x0814, brlNorwegianNynorsk},
                                           WinLangCase{0x0C14, brlNorwegianBokmal}, WinLangCase{0x0407, brlGerman},
                                           WinLangCase{0x0413, brlDutch}, WinLangCase{0x0416, brlPortugese},
                                           WinLangCase{0x042A, brlVietnamese}, WinLangCase{0x040D, brlHebrew},
                                           WinLangCase{0x0436, brlEnglish}, WinLangCase{0x0000, brlEnglish}));

TEST(Languages, CharsetsNamesAndTheUserLanguage) {
  EXPECT_EQ(LangIdToCharset(brlPortugese), 238);
  EXPECT_EQ(LangIdToCharset(brlGreek), 0);
  EXPECT_EQ(LangIdToCharset(brlChineseTraditional), 136);
  EXPECT_EQ(LangIdToCharset(brlVietnamese), 163);
  // brlUser has no charset of its own and is refused here, although LangIdToString below resolves
  // it through the locale.
  EXPECT_THROW(LangIdToCharset(brlUser), kw::Exception);
  EXPECT_THROW(LangIdToCharset(TBrkwLanguage(21)), kw::Exception);
  EXPECT_EQ(LangIdToString(brlNorwegianNynorsk), "Norwegian Nynorsk");
  TTranslator translator;
  // Valid indexes run from 0 to 19, and Vietnamese is the last.
  ASSERT_EQ(translator.LanguageCount(), 20);
  EXPECT_EQ(translator.Languages(19).LanguageIdent(), brlVietnamese);
  EXPECT_EQ(translator.Languages(13).TextFileName(), "brkiNorwegianBokmal.txt");
  EXPECT_EQ(translator.Languages(0).BitmapResourceName(), "BM_LANG_SIMPCHINESE");
  // TranslateIntoLanguage is not set in this test, so the translations below go into the user's
  // language.
  translator.lgGerman()->SetStrings({"6;Abbrechen"});
  translator.lgEnglish()->SetStrings({"6;Cancel"});
  {
    // The same translator is used under each locale, so the user's language has to be worked out
    // at the time of the call. Austria has no entry of its own: the language part "de" is enough.
    LocaleGuard locale("de_AT.UTF-8");
    EXPECT_EQ(LangIdToString(brlUser), "German");
    EXPECT_EQ(translator.TranslateText(brlEnglish, "Cancel"), "Abbrechen");
  }
  {
    LocaleGuard locale("tr_TR.UTF-8");  // not among the languages: English
    EXPECT_EQ(translator.UserLanguage()->LanguageIdent(), brlEnglish);
    // The fallback to English also applies as a target: "Abbrechen" is id 6 in German, and 6 is
    // "Cancel" in English.
    EXPECT_EQ(translator.TranslateText(brlGerman, "Abbrechen"), "Cancel");
  }
  {
    // For Chinese the region matters: TW selects the traditional script.
    LocaleGuard locale("zh_TW.UTF-8");
    EXPECT_EQ(translator.UserLanguage()->LanguageIdent(), brlChineseTraditional);
  }
}

TEST(GlobalTranslator, IsTheFirstAndTranslatesMessages) {
  // Needs every translator of earlier tests to be destroyed, since a living one would still be
  // registered.
  ASSERT_EQ(GlobalTranslator(), nullptr);
  // Without a translator the English text comes back as it is.
  EXPECT_EQ(TranslateEnglishText("Cancel"), "Cancel");
  {
    TTranslator first;
    TTranslator second;
    // Creating a second translator does not replace the first as the global one.
    EXPECT_EQ(GlobalTranslator(), &first);
    first.lgEnglish()->SetStrings({"56;Could not reboot windows. Please manually reboot windows.", "57;Cannot open %1"});
    first.lgFrench()->SetStrings({"56;Impossible de redémarrer Windows.", "57;Impossible d'ouvrir %1"});
    first.TranslateIntoLanguage = brlFrench;
    // The message is found although its case differs from the table's.
    EXPECT_EQ(IException("could not reboot windows. please manually reboot windows.").Message(),
              "Impossible de redémarrer Windows.");
    // The lookup uses the wording with its marker, and the argument is filled in afterwards;
    // "Cannot open setup.1" would not match entry 57.
    EXPECT_EQ(IException("Cannot open %1", {"setup.1"}).Message(), "Impossible d'ouvrir setup.1");
    EXPECT_EQ(IException("Cannot read %1", {"setup.1"}).Message(), "Cannot read setup.1");
    // An argument's own markers are text: every argument goes in at once.
    EXPECT_EQ(IException("from %1 to %2", {"/a/100%2b", "/dest"}).Message(), "from /a/100%2b to /dest");
    // Filling in one argument after another with QString::arg would go wrong: "%2 before a%1"
    // still contains a %1, so the next step would put "b" there.
    EXPECT_EQ(IException("%2 before %1", {"a%1", "b"}).Message(), "b before a%1");
  }
  EXPECT_EQ(GlobalTranslator(), nullptr);
}

}  // namespace
}  // namespace kw::installer::test
