// The Words tab's small windows: the font window, the letter opening and the character map, and
// the settings window's font button; a failed open.
#include "tests/shell/SuiteFixture.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QLocale>
#include <QMessageBox>
#include <QFileDialog>
#include <deque>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "controls/HeaderControl.h"
#include "controls/ExtPage.h"
#include "platform/richedit/RichEdit.h"
#include "words/CharMap.h"
#include "words/ColorButton.h"
#include "words/DataModWords.h"
#include "words/Fontdlg.h"
#include "words/WordsTab.h"
#include "words/kwRich.h"
#include "tests/support/DialogProbes.h"
#include "tests/support/QueuedInput.h"

namespace {

using kw::richedit::fsBold;
using kw::richedit::fsItalic;
using kw::richedit::fsUnderline;
using kw::richedit::TFontStyles;

class WordsDialogs : public SuiteTest {
 protected:
  TWordsTab& Words() { return *MnForm->Words; }
  kw::words::TkwRichEdit& Editor() { return *MnForm->Words->RichEdit; }

  void AddContacts() {
    const auto result = kw::test::RunProgram(
        "sqlite3", {app_ + "Data/kwoffice.db",
                    "INSERT INTO contacts (RecordNumber, LastName, FirstName, Greeting, CompanyName, Address1, Address2,"
                    " Address3, FaxNumber) VALUES"
                    " (1, 'Zola', 'Emile', 'Dear Mr.', 'Rougon SA', '12 Rue Macquart', '', 'Paris', ''),"
                    " (2, 'Adams', '', '', '', 'Braintree', '', '', '555 0101')"});
    ASSERT_EQ(result.exitCode, 0) << result.err.constData();
  }
};

struct StyleCase {
  const char* name;
  TFontStyles before;
  const char* shown;
  int chosen;
  TFontStyles after;
  const char* size = "20";  // typed as the user's digits write it
};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }

class FontWindowStyles : public WordsDialogs, public testing::WithParamInterface<StyleCase> {};

TEST_P(FontWindowStyles, ShowsTheSelectionsStyleAndAppliesTheListsEntry) {
  const StyleCase& c = GetParam();
  Start();
  Editor().SetText("styled words");
  Editor().SelectAll();
  Editor().SelAttributes().SetStyle(c.before);
  ASSERT_TRUE(Words().WpBtnFont->isEnabled());
  QString shown;
  script_->OnModal([&](QDialog& dialog) {
    auto& form = static_cast<kw::words::TFontForm&>(dialog);
    shown = form.FontStyle->text();
    // Typing a style changes only the sample; the list's entry is what is applied.
    form.FontStyle->setText("Regular");
    form.FontStyleList->setCurrentRow(c.chosen);
    form.FontName->setText("DejaVu Sans");
    form.FontSize->setText(QString::fromUtf8(c.size));
    form.FontColor->SetColor(Qt::red);
    QTest::mouseClick(form.BtnOK, Qt::LeftButton);
    return dialog.result();
  });
  Words().WpBtnFont->click();
  EXPECT_EQ(shown, c.shown);
  Editor().SetSelStart(3);
  EXPECT_EQ(Editor().SelAttributes().Style(), c.after);
  EXPECT_EQ(Editor().SelAttributes().Name(), "DejaVu Sans");
  EXPECT_EQ(Editor().SelAttributes().Size(), 20);
  EXPECT_EQ(Editor().SelAttributes().Color(), QColor(Qt::red));
}

INSTANTIATE_TEST_SUITE_P(
    Styles, FontWindowStyles,
    testing::Values(StyleCase{"Bold", fsBold, "Bold", 2, fsBold},
                    StyleCase{"Italic", fsItalic, "Italic", 1, fsItalic},
                    StyleCase{"RegularWithArabicIndicDigits", {}, "Regular", 0, {}, "\u0662\u0660"},
                    StyleCase{"BoldUnderlinedBecomesBoldItalic", fsBold | fsUnderline, "Bold Italic", 3, fsBold | fsItalic}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WordsDialogs, FontWindowRefusesASizeThatIsNoNumberAndCancelChangesNothing) {
  Start();
  Editor().SetText("words");
  Editor().SelectAll();
  const QString before = Editor().SelAttributes().Name();
  script_->AnswerMessage(kw::ui::mrOk);
  script_->OnModal([&](QDialog& dialog) {
    auto& form = static_cast<kw::words::TFontForm&>(dialog);
    form.FontName->setText("DejaVu Sans");
    form.FontSize->setText("big");
    QTest::mouseClick(form.BtnOK, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());  // still open: nothing applied
    QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
    return dialog.result();
  });
  Words().WpBtnFont->click();
  EXPECT_EQ(script_->Messages(), QStringList{"'big' is not a valid integer value"});
  EXPECT_EQ(Editor().SelAttributes().Name(), before);
}

TEST_F(WordsDialogs, SettingsFontButtonUsesTheFontWindowForNameAndSize) {
  Start();
  script_->OnModal([&](QDialog& dialog) {
    auto& form = static_cast<kw::words::TFontForm&>(dialog);
    EXPECT_EQ(form.FontStyle->text(), "Regular");
    EXPECT_FALSE(form.FontStyleList->isEnabled());
    EXPECT_FALSE(form.FontColor->isEnabled());
    EXPECT_FALSE(form.BackgroundColor->isEnabled());
    EXPECT_EQ(form.FontName->text(), "Times New Roman");
    form.FontName->setText("DejaVu Serif");
    form.FontSize->setText("14");
    QTest::mouseClick(form.BtnOK, Qt::LeftButton);
    return dialog.result();
  });
  SetupForm->findChild<QPushButton*>("BtnFont")->click();
  EXPECT_EQ(SetupForm->LblFontName->text(), "DejaVu Serif");
  EXPECT_EQ(SetupForm->RtnAddFontSize->text(), "14");
  EXPECT_EQ(SetupForm->DBMemoHide().Line(4), "DejaVu Serif");
  EXPECT_EQ(SetupForm->DBMemoHide().Line(5), "14");
}

TEST_F(WordsDialogs, LetterOpeningWritesTheChosenContactIntoANewDocument) {
  // The date names its month in the user's language, in the letter and on the status line.
  const QLocale german(QLocale::German, QLocale::Germany);
  QLocale::setDefault(german);
  const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
  AddContacts();
  Start();
  const QString today = german.toString(QDate::currentDate(), "MMMM d, yyyy");
  EXPECT_EQ(Words().WpStatusBar->SectionText(5), today);
  Editor().SetText("an older letter");
  ASSERT_TRUE(Words().WpBtnStartLtr->isEnabled());
  script_->OnModal([&](QDialog& dialog) {
    auto* grid = dialog.findChild<QAbstractItemView*>("WpStartLtrGrid");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(0, 2).data().toString(), "Adams");  // by last name
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    QTest::mouseClick(dialog.findChild<QPushButton*>("WpStartLtrBtnOK"), Qt::LeftButton);
    return dialog.result();
  });
  Words().WpBtnStartLtr->click();
  ASSERT_EQ(Words().PageControl1->PageCount(), 2);
  EXPECT_EQ(Editor().Text(), today + "\r\n\r\n\r\nEmile Zola\r\nRougon SA\r\n12 Rue Macquart\r\nParis\r\n\r\n\r\n\r\n"
                                     "Dear Mr. Zola:\r\n\r\n");
  EXPECT_TRUE(Editor().Modified());
  EXPECT_FALSE(DataMod->CbContTbl.Filtered());

  // A contact without first name or greeting: those lines start with a blank.
  DataMod->CbContTbl.SetFilter("FaxNumber > 0");
  script_->OnModal([&](QDialog& dialog) {
    auto* grid = dialog.findChild<QAbstractItemView*>("WpStartLtrGrid");
    EXPECT_EQ(grid->model()->rowCount(), 1);  // the fax picker's filter applies
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    return dialog.result();
  });
  Words().WpBtnStartLtr->click();
  EXPECT_EQ(Words().PageControl1->PageCount(), 3);
  EXPECT_EQ(Editor().Text(), today + "\r\n\r\n\r\n Adams\r\nBraintree\r\n\r\n\r\n\r\n Adams:\r\n\r\n");
}

// The letter picker opens over the middle of the main window from top to bottom, wide enough for
// its columns and within the window; the go-to-line window has a caption of its own.
TEST_F(WordsDialogs, LetterPickerOpensOverTheWindowAndGoToLineHasItsCaption) {
  AddContacts();
  Start();
  MnForm->showNormal();
  MnForm->setGeometry(10, 50, 780, 700);  // wholly on the 800 by 800 offscreen screen
  int middle = -1;
  QRect shown;
  bool wideEnough = false;
  script_->OnModal([&](QDialog& dialog) {
    middle = dialog.frameGeometry().center().y();
    shown = dialog.frameGeometry();
    auto* grid = dialog.findChild<QTableView*>("WpStartLtrGrid");
    int columns = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c) columns += grid->columnWidth(c);
    wideEnough = grid->width() >= std::min(columns, dialog.screen()->availableGeometry().width() * 9 / 10);
    QTest::mouseClick(dialog.findChild<QPushButton*>("WpStartLtrBtnCancel"), Qt::LeftButton);
    return dialog.result();
  });
  Words().WpBtnStartLtr->click();
  EXPECT_NEAR(middle, MnForm->frameGeometry().center().y(), 2);
  // Wider than 440 for its columns, it stays within the window rather than stand out past its edge.
  ASSERT_GT(shown.width(), 440);
  EXPECT_GE(shown.left(), MnForm->frameGeometry().left());
  EXPECT_LE(shown.right(), MnForm->frameGeometry().right());
  EXPECT_TRUE(wideEnough);

  QString caption;
  script_->OnModal([&](QDialog& dialog) {
    caption = dialog.windowTitle();
    dialog.reject();
    return int(kw::ui::mrCancel);
  });
  Words().WpStatusBarSectionClick(1);
  EXPECT_EQ(caption, "");
}

// Over a main window of its default size near the screen's right edge, the wide picker opens
// wholly on the screen, its OK and Cancel with it.
TEST_F(WordsDialogs, LetterPickerNearTheScreensEdgeOpensWhollyOnIt) {
  AddContacts();
  Start();
  MnForm->showNormal();
  const QRect area = MnForm->screen()->availableGeometry();
  MnForm->setGeometry(area.right() - 620, area.top() + 80, 611, 381);
  QRect shown, ok;
  script_->OnModal([&](QDialog& dialog) {
    shown = dialog.frameGeometry();
    const auto* button = dialog.findChild<QPushButton*>("WpStartLtrBtnOK");
    ok = QRect(button->mapToGlobal(QPoint()), button->size());
    QTest::mouseClick(dialog.findChild<QPushButton*>("WpStartLtrBtnCancel"), Qt::LeftButton);
    return dialog.result();
  });
  Words().WpBtnStartLtr->click();
  ASSERT_GT(shown.width(), 440);
  EXPECT_TRUE(area.contains(shown)) << shown.left() << "-" << shown.right();
  EXPECT_TRUE(area.contains(ok));
}

TEST_F(WordsDialogs, CancelInTheLetterPickerClosesTheNewDocument) {
  AddContacts();
  Start();
  Editor().SetText("kept");
  script_->OnModal([&](QDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>("WpStartLtrBtnCancel"), Qt::LeftButton);
    return dialog.result();
  });
  Words().WpBtnStartLtr->click();
  EXPECT_EQ(Words().PageControl1->PageCount(), 1);
  EXPECT_EQ(Editor().Text(), "kept");
}

// With no contact listed there is nobody to write to: OK and Enter do nothing, and the document
// stays as it was.
TEST_F(WordsDialogs, LetterPickerWithNoContactListedOffersNoOK) {
  Start();
  bool okEnabled = true, openAfterEnter = false;
  script_->OnModal([&](QDialog& dialog) {
    auto* grid = dialog.findChild<QAbstractItemView*>("WpStartLtrGrid");
    EXPECT_EQ(grid->model()->rowCount(), 0);
    auto* ok = dialog.findChild<QPushButton*>("WpStartLtrBtnOK");
    okEnabled = ok->isEnabled();
    QTest::mouseClick(ok, Qt::LeftButton);
    QTest::keyClick(grid, Qt::Key_Return);
    openAfterEnter = dialog.isVisible();
    QTest::mouseClick(dialog.findChild<QPushButton*>("WpStartLtrBtnCancel"), Qt::LeftButton);
    return dialog.result();
  });
  Words().WpBtnStartLtr->click();
  EXPECT_FALSE(okEnabled);
  EXPECT_TRUE(openAfterEnter);
  EXPECT_EQ(Words().PageControl1->PageCount(), 1);
  EXPECT_EQ(Editor().Text(), "");
  EXPECT_FALSE(Editor().Modified());
}

TEST_F(WordsDialogs, PopupMenuCharacterInsertsAtTheCaret) {
  Start();
  Editor().SetText("ab");
  Editor().SetSelStart(1);
  ASSERT_TRUE(DataMod->Words->Character1->isEnabled());
  script_->OnModal([&](QDialog& dialog) {
    auto* map = dialog.findChild<kw::words::TCharMap*>("CharMap");
    map->SetSelectedChar(0xA7);
    QTest::mouseClick(dialog.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
    return dialog.result();
  });
  DataMod->Words->Character1->trigger();
  EXPECT_EQ(Editor().Text(), QString("a\u00A7b"));
}

TEST_F(WordsDialogs, AFailedOpenLeavesNoFileNameOnTheTab) {
  Start();
  // Gone between the dialog and the reading.
  script_->ChooseFile(app_ + "Docs/gone.kwd");
  EXPECT_THROW(Words().WpBtnFileOpenClick(), kw::richedit::EStreamError);
  EXPECT_EQ(Words().TabSheet->Caption(), "[Untitled]");
  // A pipe is refused at once, not waited on.
  const QString fifo = app_ + "Docs/pipe.kwd";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  script_->ChooseFile(fifo);
  try {
    Words().WpBtnFileOpenClick();
    ADD_FAILURE() << "a pipe was opened";
  } catch (const kw::richedit::EStreamError& error) {
    EXPECT_EQ(error.Message(), "Cannot open \"" + fifo + "\": it is not an ordinary file.");
  }
  EXPECT_EQ(Words().TabSheet->Caption(), "[Untitled]");
}

// A file larger than a document can hold: the user is told at once that only its first part is
// shown, and the cut text replaces the whole file only when the user says so. Reading stops at the
// limit; the same holds for Insert File.
TEST_F(WordsDialogs, AFileOverTheLimitIsShownCutWithAWordAndNotSavedOverTheWholeFile) {
  Start();
  // A small limit stands for the 5,000,000 characters: the empty document is the one opened into.
  constexpr int kLimit = 2000;
  Editor().SetMaxLength(kLimit);
  QByteArray text;
  for (int line = 1; text.size() <= 3 * kLimit; ++line) text += "Line " + QByteArray::number(line) + " of the letter\r\n";
  const QString big = app_ + "Docs/big.txt";
  kw::test::WriteFile(big, text);
  // The real choosers, with Qt's own question before a file is replaced, and the real boxes: each
  // chooser takes the next name typed, each box the next answer (OK when none is left).
  script_.reset();
  std::deque<QString> names;
  std::deque<QMessageBox::StandardButton> answers;
  QStringList shown;
  const kw::test::TOnShown choosers("QFileDialog", [&](QWidget& box) {
    auto* edit = box.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(edit && !names.empty());
    edit->setFocus();
    edit->setText(names.front());
    names.pop_front();
    kw::test::QueueKey(&box, Qt::Key_Return);
  });
  const kw::test::TOnShown boxes("QMessageBox", [&](QWidget& box) {
    auto& message = static_cast<QMessageBox&>(box);
    shown << message.text();
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    if (!answers.empty()) answer = answers.front(), answers.pop_front();
    ASSERT_NE(message.button(answer), nullptr) << message.text().toStdString();
    kw::test::QueueClick(message.button(answer));
  });
  const auto click = [](QWidget* control) {
    kw::test::QueueClick(control);
    kw::test::DeliverQueuedInput();
  };

  names = {big};
  click(Words().WpBtnFileOpen);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_THAT(shown[0].toStdString(), testing::HasSubstr("big.txt is larger than a document can hold"));
  EXPECT_EQ(Editor().GetTextLen(), kLimit);
  EXPECT_TRUE(Editor().Text().startsWith("Line 1 of the letter\r\nLine 2 "));

  // Saved over the file it came from: the chooser asks whether to replace it, then the cut is
  // told, and No leaves the file whole.
  names = {big};
  answers = {QMessageBox::Yes, QMessageBox::No};
  click(Words().WpBtnFileSave);
  ASSERT_EQ(shown.size(), 3);
  EXPECT_THAT(shown[1].toStdString(), testing::HasSubstr("already exists"));
  EXPECT_THAT(shown[2].toStdString(), testing::HasSubstr("only the first part of " + big.toStdString()));
  EXPECT_EQ(kw::test::ReadFile(big), text);
  // Elsewhere it is saved without a question.
  names = {app_ + "Docs/first part.txt"};
  click(Words().WpBtnFileSave);
  EXPECT_EQ(shown.size(), 3);
  EXPECT_EQ(kw::test::ReadFile(app_ + "Docs/first part.txt").size(), kLimit);
  // Yes to both: the user said so.
  names = {big};
  answers = {QMessageBox::Yes, QMessageBox::Yes};
  click(Words().WpBtnFileSave);
  EXPECT_EQ(shown.size(), 5);
  EXPECT_EQ(kw::test::ReadFile(big).size(), kLimit);

  // Insert File, from the editor's menu, into a document with room for ten characters.
  Editor().SetText(QString(kLimit - 10, 'x'));
  Editor().SetSelStart(0);
  kw::test::WriteFile(app_ + "Docs/insert.txt", "0123456789abcdef");
  names = {app_ + "Docs/insert.txt"};
  DataMod->Words->InsertFile1->trigger();
  ASSERT_EQ(shown.size(), 6);
  EXPECT_THAT(shown.last().toStdString(), testing::HasSubstr("insert.txt does not fit into the document"));
  EXPECT_TRUE(Editor().Text().startsWith("0123456789xxx"));
  EXPECT_EQ(Editor().GetTextLen(), kLimit);
  EXPECT_TRUE(names.empty() && answers.empty());
}

// The warning that a document holds only part of its file ends with that document: a new text
// typed after Close is saved over the same name without it, as is one after an open that failed.
TEST_F(WordsDialogs, ThePartOfAFileWarningEndsWithItsDocument) {
  Start();
  Editor().SetMaxLength(200);
  const QString big = app_ + "Docs/big.txt";
  kw::test::WriteFile(big, QByteArray("Line of the letter\r\n").repeated(40));
  script_->ChooseFile(big);
  PostClick(*Words().WpBtnFileOpen);
  QCoreApplication::processEvents();
  ASSERT_EQ(script_->Messages().size(), 1);
  ASSERT_EQ(Editor().GetTextLen(), 200);
  Editor().SetModified(false);
  PostClick(*Words().WpBtnFileClose);
  QCoreApplication::processEvents();
  ASSERT_EQ(Editor().GetTextLen(), 0);

  Editor().setFocus();
  PostText(Editor(), QStringLiteral("A new letter"));
  QCoreApplication::processEvents();
  script_->ChooseFile(big);
  PostClick(*Words().WpBtnFileSave);
  QCoreApplication::processEvents();
  EXPECT_EQ(script_->Messages().size(), 1) << script_->Messages().last().toStdString();
  EXPECT_THAT(kw::test::ReadFile(big).toStdString(), testing::HasSubstr("A new letter}"));

  // Cut again, closed, then an open that fails leaves the emptied document as it was.
  PostClick(*Words().WpBtnFileClose);
  QCoreApplication::processEvents();
  kw::test::WriteFile(big, QByteArray("Line of the letter\r\n").repeated(40));
  script_->ChooseFile(big);
  PostClick(*Words().WpBtnFileOpen);
  QCoreApplication::processEvents();
  ASSERT_EQ(script_->Messages().size(), 2);
  Editor().SetModified(false);
  PostClick(*Words().WpBtnFileClose);
  QCoreApplication::processEvents();
  script_->ChooseFile(app_ + "Docs/gone.kwd");
  EXPECT_THROW(Words().WpBtnFileOpenClick(), kw::richedit::EStreamError);
  PostText(Editor(), QStringLiteral("Another"));
  QCoreApplication::processEvents();
  script_->ChooseFile(big);
  PostClick(*Words().WpBtnFileSave);
  QCoreApplication::processEvents();
  EXPECT_EQ(script_->Messages().size(), 2);
  EXPECT_THAT(kw::test::ReadFile(big).toStdString(), testing::HasSubstr("Another}"));
}

}  // namespace
