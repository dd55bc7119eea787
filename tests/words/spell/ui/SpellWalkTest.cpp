// Whole checks walked through the dialog: change, change all, ignore all, add, auto-correct and a
// chosen suggestion, in English and in German; the document and the user dictionary afterwards.
#include "tests/support/TestSupport.h"
#include "tests/words/spell/ui/SpellWalkSupport.h"

#include <QFontMetricsF>
#include <QTextDocument>
#include "platform/richedit/LayoutHeight.h"
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QRegularExpression>

namespace kw::spell::test {
namespace {

constexpr int kGerman = 3;

// Change All replaces in the checker's copy of the text as in the document, so every later word is
// found where it is: replacements of another length, paragraphs, letters of two UTF-16 units and
// letters the dictionary's code page lacks before and between them.
TEST_F(SpellWalk, ChangeAllReplacesEveryLaterWordWhereItIs) {
  CopyDictionary("english.dct");
  spell.SetDialogStyle(dtMSWord);
  const QString texts[] = {
      "teh cat and teh dog\r\n\r\nteh end",
      QString::fromUtf8("\xF0\x9F\x98\x80 teh \xE6\x97\xA5 teh\r\n\xF0\x9F\x98\x80\xF0\x9F\x98\x80 teh, teh."),
      QStringLiteral("teh ").repeated(60) + "end",
  };
  steps = {{"teh", [&] { Type("the big"); Click("btnReplaceAll"); }}};
  for (const QString& text : texts) {
    SCOPED_TRACE(text.left(20).toStdString());
    editor->SetText(text);
    // The first check asks once; the later ones correct on their own.
    CheckInLanguage(spell, kEnglish, Folder(), editor);
    QString expected = text;
    expected.replace(QRegularExpression("\\bteh\\b"), "the big");
    EXPECT_EQ(editor->Text(), expected);
  }
  EXPECT_EQ(asked, QStringList{"teh"});
}

// A document at its length limit takes no replacement cut to the room left: one the user gives is
// not made, with a message, and one Change All would make is asked about instead.
TEST_F(SpellWalk, ReplacementsTheDocumentHasNoRoomForAreNotMadeCut) {
  CopyDictionary("english.dct");
  spell.SetDialogStyle(dtMSWord);
  editor->SetText("teh cat teh dog teh");
  editor->SetMaxLength(editor->GetTextLen() + 1);
  steps = {{"teh", [&] { Type("thee"); Click("btnReplaceAll"); }},  // takes the one place left
           {"teh", [&] { Type("thee"); Click("btnReplace"); }},
           {"teh", [&] { Type("the"); Click("btnReplace"); }}};
  CheckInLanguage(spell, kEnglish, Folder(), editor);
  EXPECT_EQ(editor->Text(), "thee cat teh dog the");
  EXPECT_EQ(dialogs.Messages(),
            (QStringList{"The document cannot hold more text: \"teh\" is left as it is.", "Spell checking complete."}));
}

// Change All stops making its corrections where the document's layout could take no more lines (a
// correction a letter wider than a line wraps its paragraph to two): the rest is asked about.
TEST_F(SpellWalk, ChangeAllStopsAtTheHeightADocumentCanShow) {
  using kw::richedit::LayoutBottom;
  CopyDictionary("english.dct");
  spell.SetDialogStyle(dtMSWord);
  QTextDocument& document = *editor->document();
  const auto setLines = [&](int paragraphs) {
    editor->SetText(QStringLiteral("teh\n").repeated(paragraphs - 1) + QStringLiteral("teh"));
    editor->SelectAll();
    ASSERT_EQ(editor->SelAttributes().Merge(kw::richedit::TTextAttributes::SizeChange(72)), kw::richedit::cmMade);
    editor->SetSelStart(0);
  };
  setLines(1000);
  const qreal line = (LayoutBottom(document) - 2 * document.documentMargin()) / 1000;
  // A few hundred lines short of the bound.
  const int paragraphs = int(kw::richedit::kMostLayoutHeight / line) - 300;
  setLines(paragraphs);
  const QFont font = document.begin().begin().fragment().charFormat().font();
  const qreal letter = QFontMetricsF(font).horizontalAdvance(u'm');
  const QString word(int((document.textWidth() - 2 * document.documentMargin()) / letter) + 1, u'm');
  steps = {{"teh", [&] { Type(word); Click("btnReplaceAll"); }}, {"teh", [&] { Click("btnClose"); }}};

  CheckInLanguage(spell, kEnglish, Folder(), editor);

  EXPECT_LT(LayoutBottom(document), kw::richedit::kLayoutCeiling);
  const int made = int(editor->Text().count(word));
  EXPECT_GT(made, 100);  // it went on up to the bound
  EXPECT_LT(made, paragraphs);
}

// The words Change All replaces without asking go in a batch at a time, each batch one edit; the
// window never sees a batch half made, and a run of them undoes as one step, led by the Change All
// that started it. Both editors that keep their text in a document.
TEST_F(SpellWalk, ChangeAllGoesInAsOneEditShownWholeAndUndoneInOneStep) {
  CopyDictionary("english.dct");
  spell.SetDialogStyle(dtMSWord);
  auto* memo = new QPlainTextEdit(&window);
  window.layout()->addWidget(memo);
  struct Control {
    QWidget* widget;
    std::function<void(const QString&)> set;
    std::function<QString()> text;
    std::function<void()> undo;
    QString typo, fix;  // a word of each Change All: the checker keeps its corrections for later checks
  };
  const Control controls[] = {
      {editor, [&](const QString& text) { editor->SetText(text); }, [&] { return editor->Text(); },
       [&] { editor->EMUndo(); }, "teh", "the"},
      {memo, [&](const QString& text) { memo->setPlainText(text); }, [&] { return memo->toPlainText(); },
       [&] { memo->undo(); }, "adn", "and"},
  };
  for (const Control& control : controls) {
    SCOPED_TRACE(control.widget->metaObject()->className());
    // Many short paragraphs: the word to change all, an empty line, and one word to change by hand.
    const auto text = [&](bool headFixed, const char* middle, bool tailFixed) {
      const QString head = (headFixed ? control.fix : control.typo) + "\n\n";
      const QString tail = (tailFixed ? control.fix : control.typo) + "\n";
      const QString lines = head.repeated(300) + middle + "\n" + tail.repeated(300);
      // The rich editor gives its paragraph breaks as CR LF.
      return control.widget == editor ? QString(lines).replace("\n", "\r\n") : lines;
    };
    const QString original = text(false, "wrod", false);
    control.set(original);
    QString seen = control.text();
    QTimer watch;
    int halfShown = 0;
    // Whoever follows the text's changes has seen it as it stands whenever the events run.
    const auto changed = [&] { seen = control.text(); };
    const QMetaObject::Connection connection =
        control.widget == editor ? QObject::connect(editor, &QTextEdit::textChanged, &window, changed)
                                 : QObject::connect(memo, &QPlainTextEdit::textChanged, &window, changed);
    QObject::connect(&watch, &QTimer::timeout, &window, [&] { halfShown += control.text() != seen; });
    watch.start(0);
    steps = {{control.typo, [&] { Type(control.fix); Click("btnReplaceAll"); }},
             {"wrod", [&] { Type("word"); Click("btnReplace"); }}};
    CheckInLanguage(spell, kEnglish, Folder(), control.widget);
    watch.stop();
    QObject::disconnect(connection);

    EXPECT_EQ(halfShown, 0);
    EXPECT_EQ(control.text(), text(true, "word", true));
    // The run after the question, the word changed by hand, the Change All with its run.
    for (const QString& after : {text(true, "word", false), text(true, "wrod", false), original}) {
      control.undo();
      EXPECT_EQ(control.text(), after);
    }
    // The next check changes the word wherever it is without asking: a step before the question and
    // one after.
    control.set(original);
    steps = {{"wrod", [&] { Click("btnSkip"); }}};
    CheckInLanguage(spell, kEnglish, Folder(), control.widget);
    EXPECT_EQ(control.text(), text(true, "wrod", true));
    control.undo();
    control.undo();
    EXPECT_EQ(control.text(), original);
  }
}

TEST_F(SpellWalk, EnglishDocumentWithTheLargerDialog) {
  CopyDictionary("english.dct");
  WriteFolderFile("autocorrect.txt", "recieve=receive\r\nno equals sign\r\n=nothing\r\n");
  spell.AutoCorrectList = "autocorrect.txt";
  spell.SetDialogStyle(dtMSWord);
  editor->SetText("The quick brown fox jumpd over teh lazzy dog.\r\nA lazzy dog and teh fox met on a wierd day.\r\n"
                  "\r\nKwoffice users recieve mail.");
  steps = {
      {"jumpd", [&] { Type("jumped"); Click("btnReplace"); }},
      {"teh", [&] { Type("the"); Click("btnReplaceAll"); }},
      {"lazzy", [&] { Click("btnSkipAll"); }},
      {"wierd", [&] { ClickSuggestion("weird"); Click("btnReplace"); }},
      {"Kwoffice", [&] {
         EXPECT_EQ(qobject_cast<QLineEdit*>(Control("edtCurWord"))->text(), "Kwoffice");
         EXPECT_EQ(qobject_cast<QLabel*>(Control("lblFound"))->text(), "Not found:");
         dialogs.AnswerMessage(kw::ui::mrYes);
         Click("btnAdd");
       }},
  };
  CheckInLanguage(spell, kEnglish, Folder(), editor);

  EXPECT_EQ(editor->Text(), "The quick brown fox jumped over the lazzy dog.\r\nA lazzy dog and the fox met on a weird day.\r\n"
                            "\r\nKwoffice users receive mail.");
  EXPECT_EQ(ReadFolderFile("english.usr"), "kwoffice\r\n");
  EXPECT_EQ(dialogs.Messages(), (QStringList{"Add \"Kwoffice\" to dictionary?", "Spell checking complete."}));
  EXPECT_TRUE(editor->Modified());
  EXPECT_FALSE(Dialog().isVisible());

  // The next check knows what the last one learnt: no question at all, and silent corrections are
  // no replacements.
  editor->SetText("teh lazzy Kwoffice");
  CheckInLanguage(spell, kEnglish, Folder(), editor);
  EXPECT_EQ(editor->Text(), "the lazzy Kwoffice");
  EXPECT_EQ(dialogs.Messages().last(), "No errors found. Spell checking complete...");
  EXPECT_EQ(asked.size(), 5);
}

TEST_F(SpellWalk, GermanDocumentThroughTheSpellButton) {
  CopyDictionary("german.dct");
  WriteFolderFile("korrektur.txt", "gutt=gut\n");
  spell.AutoCorrectList = "korrektur.txt";
  spell.SetDialogStyle(dtMSWord);
  editor->SetText(QString::fromUtf8("Das ist ein Tesst für die Rechtschreibprüfung.\r\nDer Hund läuft schnel über die "
                                    "Strase.\r\n\r\nZeRuzava und Kwoffice sind schnel und gutt, Kwoffice auch."));
  steps = {
      {"Tesst", [&] { DoubleClickSuggestion("Test"); }},
      {"schnel", [&] { Type("schnell"); Click("btnReplaceAll"); }},
      {"Strase", [&] { Type(QString::fromUtf8("Straße")); Click("btnReplace"); }},
      {"ZeRuzava", [&] {
         EXPECT_EQ(Dialog().windowTitle(), QString::fromUtf8("Rechtschreibprüfung"));
         EXPECT_EQ(qobject_cast<QLabel*>(Control("lblFound"))->text(), "Nicht Gefunden");
         dialogs.AnswerMessage(kw::ui::mrYes);
         Click("btnAdd");
       }},
      {"Kwoffice", [&] { Click("btnSkipAll"); }},
  };
  CheckInLanguage(spell, kGerman, Folder(), editor);

  EXPECT_EQ(editor->Text(), QString::fromUtf8("Das ist ein Test für die Rechtschreibprüfung.\r\nDer Hund läuft schnell "
                                              "über die Straße.\r\n\r\nZeRuzava und Kwoffice sind schnell und gut, "
                                              "Kwoffice auch."));
  EXPECT_EQ(ReadFolderFile("german.usr"), "zeruzava\r\n");
  EXPECT_EQ(dialogs.Messages(), (QStringList{QString::fromUtf8("\"ZeRuzava\" in Wörterbuch einfügen?"),
                                             QString::fromUtf8("Rechtschreibprüfung vollständig.")}));
  EXPECT_EQ(spell.DictionaryName, "german.dct");
  EXPECT_EQ(spell.AccentIcons(), acGerman);
}

// Accented capitals and œ belong to their words in every language: the checker asks about whole
// words, replaces them whole, and the word count counts each once.
TEST_F(SpellWalk, AccentedCapitalsAndLigaturesStayInTheirWords) {
  struct Case {
    const char* dictionary;
    int language;
    const char* text;
    std::vector<std::pair<const char*, const char*>> asked;  // each word asked about, and its replacement or none
    const char* checked;
    int words;
  };
  const Case cases[] = {
      {"french.dct", 2, "Etre ou ne pas être. Le cœur de ma sœur. Être là.",
       {{"Etre", "Être"}, {"cœur", "coeur"}, {"sœur", nullptr}},
       "Être ou ne pas être. Le coeur de ma sœur. Être là.", 12},
      {"spanish.dct", 6, "El Ángel canta.", {}, "El Ángel canta.", 3},
      {"italian.dct", 4, "È così. La città è bella.", {}, "È così. La città è bella.", 6},
  };
  for (const Case& c : cases) {
    CopyDictionary(c.dictionary);
    editor->SetText(QString::fromUtf8(c.text));
    asked.clear();
    for (const auto& [word, replacement] : c.asked)
      steps.push_back({QString::fromUtf8(word), [this, replacement] {
                         if (!replacement) return Click("btnSkip");
                         Type(QString::fromUtf8(replacement));
                         Click("btnReplace");
                       }});
    CheckInLanguage(spell, c.language, Folder(), editor);
    EXPECT_EQ(asked.size(), c.asked.size()) << c.dictionary << ": " << asked.join(", ").toStdString();
    EXPECT_EQ(editor->Text(), QString::fromUtf8(c.checked));
    int words = 0, unique = 0;
    ASSERT_TRUE(spell.CountWords(editor, words, unique));
    EXPECT_EQ(words, c.words) << c.dictionary;
  }
}

}  // namespace
}  // namespace kw::spell::test
