// The translator walking a real wizard-like window of widgets.

#include "installer/cmp_TTranslator.h"
#include "installer/ui/TranslateControls.h"
#include "installer/ui/WidgetComponentAccess.h"

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kw::installer::test {
namespace {

// Holds one example of each kind of control the walk has to handle. All widgets have the window as
// their ancestor, so Qt deletes them with it and the pointers own nothing.
class WelcomeWindow : public QDialog {
 public:
  WelcomeWindow() {
    auto* layout = new QVBoxLayout(this);
    setWindowTitle("Welcome");
    title = new TTranslateLabel(10, "Welcome to the installation of %1.", this);
    // The wording is in the tables, so only the id -1 can keep this button from being translated.
    // The next one has id 0 and is matched by its wording.
    cancel = new TTranslateBitBtn(-1, "Cancel", this);
    next = new TTranslateBitBtn(0, "&Next >", this);
    back = new QPushButton("< &Back", this);
    back->setToolTip("Reading file information...");
    combo = new QComboBox(this);
    combo->addItems({"Cancel", "Typical"});
    list = new QListWidget(this);
    list->addItems({"< &Back", "&Next >"});
    tree = new QTreeWidget(this);
    tree->setHeaderLabels({"Welcome", "Size"});
    memo = new QPlainTextEdit("Please close all other programs.\nThen press Next.", this);
    // A label with a picture and no text: the walk has nothing to translate here but must leave it
    // shown.
    picture = new QLabel(this);
    QPixmap flag(16, 8);
    flag.fill(Qt::red);
    picture->setPixmap(flag);
    hiddenLabel = new QLabel("Welcome", this);
    // An explicit hide, which Qt remembers even before the window is first shown.
    hiddenLabel->hide();
    // The list type is spelled out because the pointers have different types, from which the loop
    // could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{title, cancel, next, back, combo, list, tree, memo, picture,
                                                      hiddenLabel})
      layout->addWidget(w);
    // A dialog is a window of its own even with a parent, so it stays out of the layout.
    child = new QDialog(this);
    childLabel = new QLabel("Cancel", child);
  }
  TTranslateLabel* title;
  TTranslateBitBtn *cancel, *next;
  QPushButton* back;
  QComboBox* combo;
  QListWidget* list;
  QTreeWidget* tree;
  QPlainTextEdit* memo;
  QLabel *picture, *hiddenLabel, *childLabel;
  QDialog* child;
};

class TranslatorWidgetTest : public ::testing::Test {
 protected:
  TranslatorWidgetTest() {
    // Gives the translator access to real widgets, without which the tests below could not reach
    // their texts.
    UseWidgetAccess(translator_);
    translator_.lgEnglish()->SetStrings({"4;&Next >", "5;< &Back", "6;Cancel", "9;Welcome",
                                         "10;Welcome to the installation of %1.", "75;Reading file information...",
                                         "#100", "Please close all other programs.", "Then press Next.", "#"});
    translator_.lgGerman()->SetStrings({"4;&Weiter >", "5;< &Zurück", "6;Abbrechen", "9;Willkommen",
                                        "10;Willkommen zur Installation von %1.",
                                        "75;Dateiinformationen werden gelesen...", "#100", "Bitte schließen.", "#"});
  }
  TTranslator translator_;
};

TEST_F(TranslatorWidgetTest, TranslatesEveryKindOfControlAndKeepsVisibility) {
  WelcomeWindow window;
  // The window has not been shown yet, so isVisible would be false for all its widgets. The checks
  // therefore use isHidden, which for these child widgets reflects an explicit hide.
  EXPECT_EQ(translator_.TranslateComponentInto(brlEnglish, brlGerman, &window), brlGerman);
  EXPECT_EQ(window.windowTitle(), "Willkommen");
  EXPECT_EQ(window.title->text(), "Willkommen zur Installation von %1.");
  EXPECT_EQ(window.cancel->text(), "Cancel");
  EXPECT_EQ(window.next->text(), "&Weiter >");
  EXPECT_EQ(window.back->text(), "< &Zurück");
  EXPECT_EQ(window.back->toolTip(), "Dateiinformationen werden gelesen...");
  EXPECT_EQ(window.combo->itemText(0), "Abbrechen");
  EXPECT_EQ(window.combo->itemText(1), "Typical");
  EXPECT_EQ(window.list->item(1)->text(), "&Weiter >");
  EXPECT_EQ(window.tree->headerItem()->text(0), "Willkommen");
  // The two lines of the English memo are replaced by the single German one.
  EXPECT_EQ(window.memo->toPlainText(), "Bitte schließen.");
  EXPECT_EQ(window.childLabel->text(), "Cancel");  // another window is not translated with this one
  EXPECT_EQ(window.hiddenLabel->text(), "Willkommen");
  EXPECT_TRUE(window.hiddenLabel->isHidden());
  for (QWidget* w : std::initializer_list<QWidget*>{window.title, window.next, window.combo, window.memo, window.picture})
    EXPECT_FALSE(w->isHidden()) << w->metaObject()->className();

  // The second walk runs on a visible window, so hiding a control during the change without
  // showing it again would now be noticed.
  window.show();
  // The way back starts from German: "&Weiter >" leads to id 4 and from there to "&Next >".
  translator_.TranslateComponentInto(brlGerman, brlEnglish, &window);
  EXPECT_EQ(window.next->text(), "&Next >");
  EXPECT_TRUE(window.next->isVisible());
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.hiddenLabel->isVisible());
}

TEST_F(TranslatorWidgetTest, FontsTakeTheLanguagesFaceAndMinimumSize) {
  WelcomeWindow window;
  QFont small = window.font();
  // Starts below the minimum, so the rise to 8 can be seen. Child widgets inherit the window's
  // font.
  small.setPointSize(6);
  window.setFont(small);
  translator_.ApplyTargetFontIn(brlGerman, &window, false);
  // QFont::family returns the name that was asked for, so the font need not be installed.
  EXPECT_EQ(window.next->font().family(), "MS Sans Serif");
  EXPECT_EQ(window.next->font().pointSize(), 8);
  // An entry is needed before the Japanese font is asked for, because a language with an empty
  // table falls back to the English font.
  translator_.lgJapanese()->SetStrings({"4;次へ"});
  translator_.ApplyTargetFontIn(brlJapanese, &window, false);
  EXPECT_EQ(window.memo->font().family(), QString::fromUtf8("ＭＳ Ｐゴシック"));
  EXPECT_EQ(window.memo->font().pointSize(), 9);
  translator_.lgGerman()->FontOverride = true;
  // The override is copied whole, so the size falls from 9 to 7 instead of being held at the
  // larger value.
  translator_.lgGerman()->Font = {"DejaVu Sans", 7, 0};
  translator_.ApplyTargetFontIn(brlGerman, &window, false);
  EXPECT_EQ(window.back->font().family(), "DejaVu Sans");
  EXPECT_EQ(window.back->font().pointSize(), 7);
}

}  // namespace
}  // namespace kw::installer::test
