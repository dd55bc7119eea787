// The wizard walked headless through the suite's dialog service: language, welcome, licence and
// destination pages with Back and Cancel, the copy window, the status line and the result page, in
// three languages checked against the translator's tables; the start-menu folder page, the side
// picture and the installer's backdrops.

#include "installer/Uninstall.h"
#include "installer/cmp_PathBases.h"
#include "installer/ui/InstallPages.h"
#include "installer/ui/InstallPrompts.h"
#include "installer/ui/InstallerTexts.h"
#include "installer/ui/KwInstForm.h"
#include "installer/ui/WidgetComponentAccess.h"
#include "installer/ui/cmp_TBackDrop.h"
#include "installer/routines_ExpandPaths.h"
#include "installer/routines_Registry.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/installer/InputDuringRun.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QTableWidget>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <functional>

namespace kw::installer::test {
namespace {

// Runs the installer's wizard without a user. SetUp writes two source files and compresses them
// once; a test then calls BuildScript(true) for a new script with dialogs, queues handlers in a
// TScriptedDialogs and calls Process(). The handlers run inside Process(), one per modal window in
// the order queued, and press the page's buttons through Page and Click. While big.bin is copied,
// its OnStatus callback lets a test act on the copy window. Checks then cover the files, the
// registry and the texts, with Text supplying the expected wording.
class WizardTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    MakeSource("readme.txt", "Read me\n");
    // 1 << 20 is 1,048,576 bytes. The fixed seed gives the same bytes on each run, and noise
    // hardly compresses, so the archive stays large and the copy of this file goes through many
    // status reports that the progress and cancel tests can hook into.
    QByteArray big(1 << 20, '\0');
    QRandomGenerator noise(3);
    for (char& c : big) c = char(noise.bounded(256));
    MakeSource("big.bin", big);
    // Compressing needs no pages, so this script has none. Tests with pages call
    // BuildScript(true), which replaces it; the new script's SourceFolder names the same build
    // folder.
    BuildScript(false);
    root_->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  }
  void TearDown() override {
    // The script goes before the translator, so that dialogs and forms destroyed with it still
    // find the translator alive. The base class cleans up last.
    script_.reset();
    translator_.reset();
    InstallFixture::TearDown();
  }

  // The installer's script: the phase managers, every dialog, and a group of two files.
  void BuildScript(bool withDialogs) {
    QObject* script = NewScript();
    // Assigning alone would construct the new translator before destroying the old one. The reset
    // first makes sure that two never exist at the same time.
    translator_.reset();
    translator_ = std::make_unique<TTranslator>();
    UseWidgetAccess(*translator_);
    LoadInstallerTexts(*translator_);
    translator_->TranslateIntoLanguage = brlEnglish;
    root_ = new TInstall(script);
    root_->Information.ProductName = kProduct;
    root_->SetDestDir("/" + kProduct);
    root_->SourceFolder = Path("build");
    group_ = new TInstallGroup(script);
    group_->SetContainer(root_);
    // Siblings stand newest first: the read-me is installed before the big file.
    big_ = AddFile(group_, Path("src/big.bin"));
    AddFile(group_, Path("src/readme.txt"));
    // SetUp is the one caller that passes false, so status_ stays null until a test builds the
    // script with dialogs.
    if (!withDialogs) return;
    for (const TManagerType type : {dmBeforeInstall, dmAfterGoodInstall, dmAfterBadInstall, dmDuringCopyFiles}) {
      auto* manager = new TDialogManager(script);
      manager->ManagerType = type;
      manager->SetContainer(root_);
    }
    for (TCustomBaseInstallDlg* dialog : std::initializer_list<TCustomBaseInstallDlg*>{
             new TSelectLanguageDlg(script), new TWelcomeDlg(script), new TLicenseDlg(script),
             new TSelectDestinationDlg(script), new TGoodInstallationDlg(script), new TBadInstallationDlg(script),
             new TCopyFileDlg(script)})
      dialog->SetContainer(root_);
    status_ = new TInstallStatusDlg(script);
    status_->SetContainer(root_);
    // The list above keeps no pointer to the licence dialog, so it is found again by its type
    // among the script's containers.
    for (TInstallContainer* c : InstallContainers())
      if (auto* licence = dynamic_cast<TLicenseDlg*>(c)) licence->LicenseAgreement = {"Terms of use", "of the suite."};
  }

  QString Text(TBrkwLanguage language, int id) const {
    // An id that the table lacks gives a text such as "<no 85>", so a comparison fails with a
    // readable message instead of a crash. The language itself must be loaded, as the result of
    // FindLanguage is used unchecked.
    const TLanguageString* s = translator_->FindLanguage(language)->FindStringById(id);
    return s ? s->Text : QString("<no %1>").arg(id);
  }

  static TBaseInstallForm* Page(QDialog& container) {
    // The modal window is reached as a QDialog and cast across to the wizard container; another
    // kind of dialog gives null. The result is the page current at the time of the call, so a
    // caller must ask again after Next or Back, as a pointer kept from before still means the old
    // page.
    auto* wizard = dynamic_cast<TBaseFormContainer*>(&container);
    return wizard ? wizard->Pages[size_t(wizard->TabIndex())] : nullptr;
  }
  static void Click(QWidget& page, const char* button) {
    auto* b = page.findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    // QAbstractButton::click() also works on a hidden button, so visibility is checked first;
    // otherwise a test could press what a user cannot see. A failed ASSERT leaves this helper but
    // not the calling test.
    ASSERT_TRUE(b->isVisible()) << button;
    b->click();
  }
  static QString LabelText(QWidget& page, const char* name) {
    auto* label = page.findChild<QLabel*>(name);
    return label ? label->text() : QString("<no %1>").arg(name);
  }
  void ChooseLanguage(QDialog& container, TBrkwLanguage language) {
    // The cell is found by the language number stored under Qt::UserRole, not by its position or
    // text, and grid places without an item are skipped. Making the cell current is what chooses
    // the language. The loop goes on after a match so that the count of offered languages covers
    // the whole grid.
    auto* grid = Page(container)->findChild<QTableWidget*>("LanguageGrid");
    ASSERT_NE(grid, nullptr);
    int offered = 0;
    for (int r = 0; r < grid->rowCount(); ++r)
      for (int c = 0; c < grid->columnCount(); ++c)
        if (QTableWidgetItem* cell = grid->item(r, c)) {
          ++offered;
          if (cell->data(Qt::UserRole).toInt() == language) grid->setCurrentCell(r, c);
        }
    EXPECT_EQ(offered, 7);
  }

  // Drives the language page with `drive` (the grid has the focus), then cancels the wizard: the
  // run ends as the user's abort.
  void OnTheLanguagePageThenCancel(ui::TScriptedDialogs& dialogs, const std::function<void(QDialog&, QTableWidget&)>& drive) {
    dialogs.OnModal([drive](QDialog& container) {
      auto* grid = Page(container)->findChild<QTableWidget*>("LanguageGrid");
      grid->setFocus();
      drive(container, *grid);
      Click(*Page(container), "CancelBtn");
      return container.result();
    });
    // The abort opens a second modal window, the result page. Process() throws EAIUserAbort after
    // its Finish has been pressed.
    dialogs.OnModal([](QDialog& container) {
      Click(*Page(container), "FinishBtn");
      return container.result();
    });
    EXPECT_THROW(root_->Process(), EAIUserAbort);
  }

  // Next through the four pages, then Finish on the result page titled `result`.
  void GoThroughTheWizard(ui::TScriptedDialogs& dialogs, const QString& result) {
    dialogs.OnModal([&](QDialog& container) {
      for (int i = 0; i < 4; ++i) Click(*Page(container), "ProceedBtn");
      return container.result();
    });
    // The title is captured by value because the handler runs later, inside Process(). By then
    // this function has returned, and a temporary string made from a literal such as "Setup
    // complete" would be gone.
    dialogs.OnModal([result](QDialog& container) {
      EXPECT_EQ(container.windowTitle(), result);
      Click(*Page(container), "FinishBtn");
      return container.result();
    });
  }
  std::unique_ptr<TTranslator> translator_;
  // These pointers refer to objects of the current script. BuildScript replaces them, and after
  // script_.reset() they must not be used.
  TInstall* root_ = nullptr;
  TInstallGroup* group_ = nullptr;
  // The second file to be installed. Tests set its OnStatus to act in the middle of the copy, when
  // readme.txt is already in place.
  TInstallFile* big_ = nullptr;
  TInstallStatusDlg* status_ = nullptr;
};

class WizardLanguageTest : public WizardTest, public ::testing::WithParamInterface<TBrkwLanguage> {};

TEST_P(WizardLanguageTest, WalksThePagesAndInstallsInTheChosenLanguage) {
  const TBrkwLanguage language = GetParam();
  BuildScript(true);
  ui::TScriptedDialogs dialogs;
  // Titles are gathered inside the handler and compared after Process(), because the container
  // shows a different title on each page and is gone by then.
  std::vector<QString> titles;
  dialogs.OnModal([&](QDialog& container) {
    TBaseInstallForm* page = Page(container);
    EXPECT_TRUE(dynamic_cast<TSelectLanguageForm*>(page));
    EXPECT_TRUE(page->BackBtn()->isHidden()) << "no Back on the first page";
    ChooseLanguage(container, language);
    // The page is still the language page: choosing the cell must relabel Next at once, before it
    // is pressed.
    EXPECT_EQ(page->ProceedBtn()->text(), Text(language, 5));
    Click(*page, "ProceedBtn");
    page = Page(container);
    EXPECT_EQ(LabelText(*page, "Label1"), Text(language, 10));
    EXPECT_EQ(LabelText(*page, "Label3"), Text(language, 12));
    EXPECT_EQ(page->CancelBtn()->text(), Text(language, 6));
    titles.push_back(container.windowTitle());
    // Back from the welcome page must return to the language page. The next two clicks then lead
    // to the welcome page again and on to the licence; the page is asked for anew before each, as
    // the pointer kept above is stale.
    Click(*page, "BackBtn");
    EXPECT_TRUE(dynamic_cast<TSelectLanguageForm*>(Page(container)));
    Click(*Page(container), "ProceedBtn");
    Click(*Page(container), "ProceedBtn");
    page = Page(container);
    EXPECT_TRUE(page->findChild<QTextEdit*>("Agreement")->toPlainText().startsWith("Terms of use"));
    EXPECT_EQ(LabelText(*page, "Label1"), Text(language, 2));
    titles.push_back(container.windowTitle());
    Click(*page, "ProceedBtn");
    page = Page(container);
    EXPECT_EQ(LabelText(*page, "lblText1"), Text(language, 85));
    EXPECT_EQ(page->findChild<QLineEdit*>("edDestDir")->text(), Prefix() + "/" + kProduct);
    // Next on the destination page, the last one, closes the wizard, so the following modal window
    // is the result page.
    Click(*page, "ProceedBtn");
    return container.result();
  });
  dialogs.OnModal([&](QDialog& container) {
    TBaseInstallForm* page = Page(container);
    EXPECT_EQ(container.windowTitle(), Text(language, 37));
    EXPECT_EQ(LabelText(*page, "Label1"), Text(language, 38));
    EXPECT_TRUE(page->BackBtn()->isHidden());
    EXPECT_TRUE(page->ProceedBtn()->isHidden());
    Click(*page, "FinishBtn");
    return container.result();
  });
  root_->Process();
  // Lists windows that opened without a queued handler; the joined names appear in the failure
  // message.
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join(", ").toStdString();
  EXPECT_EQ(titles, (std::vector<QString>{Text(language, 9), Text(language, 1)}));
  EXPECT_EQ(kw::test::ReadFile(Prefix() + "/" + kProduct + "/readme.txt"), "Read me\n");
  // An empty list means that each status text pushed during the run was also popped.
  EXPECT_TRUE(status_->Messages().isEmpty());
  EXPECT_FALSE(status_->Window()->isVisible());
  // The status line that follows is in the chosen language too.
  root_->PushStatusText("Reading file information...");
  EXPECT_EQ(status_->Window()->Message()->text(), Text(language, 75));
  root_->PopStatusText();
}

// Test names may hold letters, digits and underscores, so blanks are removed from the language's
// name.
INSTANTIATE_TEST_SUITE_P(Languages, WizardLanguageTest, ::testing::Values(brlGerman, brlFrench, brlSpanish),
                         [](const auto& info) { return LangIdToString(info.param).remove(' ').toStdString(); });

TEST_F(WizardTest, CancelOnAPageEndsWithTheBadInstallationPageAndInstallsNothing) {
  BuildScript(true);
  ui::TScriptedDialogs dialogs;
  dialogs.OnModal([&](QDialog& container) {
    Click(*Page(container), "ProceedBtn");  // to the welcome page
    Click(*Page(container), "CancelBtn");
    return container.result();
  });
  dialogs.OnModal([&](QDialog& container) {
    EXPECT_EQ(container.windowTitle(), "Setup incomplete");
    Click(*Page(container), "FinishBtn");
    return container.result();
  });
  // The exception comes out of Process() after the handler for the result page has run, so the
  // title check above is part of the same call.
  EXPECT_THROW(root_->Process(), EAIUserAbort);
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join(", ").toStdString();
  // Even the parent of the product's folder must not have been created, and the registry must hold
  // no record of an installation.
  EXPECT_FALSE(QDir(Prefix()).exists());
  EXPECT_TRUE(RegValues("\\SOFTWARE\\Brackwell\\Install\\Install0").empty());
}

TEST_F(WizardTest, TheStatusWindowStandsInTheMiddleOfTheScreen) {
  BuildScript(true);
  // The centre is taken from the full screen size, not from the area left free by panels.
  // QRect::center() rounds down, so a screen 800 pixels wide gives x = 399; the tolerance of one
  // pixel below allows for such rounding with odd and even widths.
  const QPoint middle = QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size()).center();
  const auto expectCentred = [&](const QWidget& window) {
    EXPECT_TRUE(window.isVisible());
    EXPECT_LE(std::abs(window.geometry().center().x() - middle.x()), 1) << window.geometry().x();
    EXPECT_LE(std::abs(window.geometry().center().y() - middle.y()), 1) << window.geometry().y();
  };
  root_->PushStatusText("Reading file information...");
  expectCentred(*status_->Window());
  const int width = status_->Window()->width();
  // Status texts nest. The longer text widens the window, which must be centred anew; popping it
  // brings back the first text with its former width, and popping the last one hides the window.
  root_->PushStatusText("Installing shell links... and a good deal more text, so that the window grows");
  expectCentred(*status_->Window());
  EXPECT_GT(status_->Window()->width(), width);
  root_->PopStatusText();
  expectCentred(*status_->Window());
  EXPECT_EQ(status_->Window()->width(), width);
  root_->PopStatusText();
  EXPECT_FALSE(status_->Window()->isVisible());
}

// What a label shows of `full`: all of it, or its start and end around "…", each cut between letters.
void ExpectWholeLettersThatFit(const QLabel& label, const QString& full) {
  // Measured with the label's own font against its inner width, so the text must fit as drawn,
  // whatever the font of the platform.
  const QString shown = label.text();
  EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width()) << shown.toStdString();
  if (shown == full) return;
  const qsizetype dots = shown.indexOf(QChar(0x2026));
  ASSERT_GE(dots, 0) << shown.toStdString();
  // For a full text "abcdefgh" shown as "ab…gh", dots is 2, the head "ab" and the tail "gh". The
  // cuts in the full text then lie at 2 and at 8 - 2 = 6.
  const QString head = shown.left(dots), tail = shown.mid(dots + 1);
  EXPECT_TRUE(full.startsWith(head) && full.endsWith(tail)) << shown.toStdString();
  // Positions are counted in UTF-16 units. A cut inside a surrogate pair, or between a letter and
  // its combining mark, is no grapheme boundary and fails the check.
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, full);
  for (const qsizetype cut : {head.size(), full.size() - tail.size()}) {
    letters.setPosition(cut);
    EXPECT_TRUE(letters.isAtBoundary()) << "cut inside a letter at " << cut;
  }
}

void ExpectWhollyOnTheScreen(const QWidget& window) {
  // frameGeometry() includes the title bar and borders, so the window's decoration must lie on the
  // screen as well as its contents.
  EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()))
      << window.objectName().toStdString() << " at " << window.frameGeometry().x() << "," << window.frameGeometry().y()
      << " size " << window.frameGeometry().width();
}

TEST_F(WizardTest, LongTextsKeepTheStatusAndCopyWindowsOnTheScreenCutBetweenLetters) {
  // Letters of two UTF-16 units and letters with a combining mark, so that any cut position is a test.
  QString path = "/home/uz\u030Civatel/Dokumenty";
  // Twelve repeats make the path far wider than a window can be, so both windows have to shorten
  // it.
  for (int i = 0; i < 12; ++i) path += QString::fromUtf8("/Pr\u030Ci\u0301lis\u030C z\u030Clut\u030Couc\u030Cky\u0301 ku\u030An\u030C \U0001D49C u\u0301pe\u030Cl");
  path += "/Ve Ruvevu.kwd";
  BuildScript(true);
  const QString status = "Installing " + path;
  root_->PushStatusText(status);
  TInstallStatusForm& statusWindow = *status_->Window();
  ExpectWhollyOnTheScreen(statusWindow);
  ExpectWholeLettersThatFit(*statusWindow.Message(), status);
  root_->PopStatusText();

  // This window stands alone, with no script or run behind it; UpdateStatus is called directly.
  TCopyFileForm copy(nullptr);
  copy.show();
  // Waiting until the window is exposed lets its layout settle, so that the label's width is final
  // when the text is fitted to it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&copy));
  TFileStatusParameter file;
  file.FileName = path;
  copy.UpdateStatus(&file, nullptr);
  ExpectWhollyOnTheScreen(copy);
  ExpectWholeLettersThatFit(*copy.CopyingFile(), path);
  // A short name after the long one must be shown whole, with no trace of the earlier shortening.
  file.FileName = "readme.txt";
  copy.UpdateStatus(&file, nullptr);
  EXPECT_EQ(copy.CopyingFile()->text(), "readme.txt");
}

TEST_F(WizardTest, EnterGoesOnAndEscapeIsCancel) {
  BuildScript(true);
  ui::TScriptedDialogs dialogs;
  // Key events go straight to the given widget. The null check leaves the lambda, not the test,
  // when a button or field is not found on the page.
  const auto key = [](QWidget* target, Qt::Key k) {
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, k);
  };
  dialogs.OnModal([&](QDialog& container) {
    // Enter presses the focused Next; Escape on the next page is Cancel, and the page stays in place.
    key(Page(container)->findChild<QPushButton*>("ProceedBtn"), Qt::Key_Return);
    EXPECT_TRUE(dynamic_cast<TWelcomeForm*>(Page(container)));
    // A push button ignores Escape, so the event climbs to its parent widgets, where it must act
    // as Cancel. Sending it to Next shows that this works with the focus on a button.
    key(Page(container)->findChild<QPushButton*>("ProceedBtn"), Qt::Key_Escape);
    EXPECT_TRUE(Page(container)->isVisibleTo(&container));
    return container.result();
  });
  dialogs.OnModal([&](QDialog& container) {
    EXPECT_EQ(container.windowTitle(), "Setup incomplete");
    key(Page(container)->findChild<QPushButton*>("FinishBtn"), Qt::Key_Return);
    return container.result();
  });
  EXPECT_THROW(root_->Process(), EAIUserAbort);
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join(", ").toStdString();

  // Enter in the destination's folder field is the page's Next, also after the user clicked into
  // the field and typed there (the focus left Next).
  BuildScript(true);
  ui::TScriptedDialogs walk;
  walk.OnModal([&](QDialog& container) {
    for (int i = 0; i < 3; ++i) key(Page(container)->findChild<QPushButton*>("ProceedBtn"), Qt::Key_Return);
    EXPECT_TRUE(dynamic_cast<TSelectDestinationForm*>(Page(container)));
    auto* folder = Page(container)->findChild<QLineEdit*>("edDestDir");
    // The field can take the keyboard focus only in a shown, active window, so the wizard is shown
    // and activated before the click.
    container.show();
    QApplication::setActiveWindow(&container);
    QTest::mouseClick(folder, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), folder);
    // The click leaves the cursor somewhere in the text. End moves it behind the last letter, so
    // typing "1" turns the folder kProduct into kProduct + "1", where the files are looked for
    // after the run.
    QTest::keyClick(folder, Qt::Key_End);
    QTest::keyClicks(folder, "1");
    key(folder, Qt::Key_Return);
    // Return in the field must have pressed Next on the last page, which closes the wizard with
    // mrOk.
    EXPECT_EQ(container.result(), int(ui::mrOk));
    return container.result();
  });
  walk.OnModal([&](QDialog& container) {
    key(Page(container)->findChild<QPushButton*>("FinishBtn"), Qt::Key_Return);
    return container.result();
  });
  root_->Process();
  EXPECT_TRUE(walk.Unexpected().isEmpty()) << walk.Unexpected().join(", ").toStdString();
  EXPECT_TRUE(QFile::exists(Prefix() + "/" + kProduct + "1/big.bin"));
}

// The arrow keys walk the language grid: each choice translates the wizard and the grid keeps the
// focus for the next key, so Enter afterwards is still the page's Next.
TEST_F(WizardTest, ArrowKeysChooseOneLanguageAfterAnother) {
  BuildScript(true);
  // Every window hears of the change under the hourglass.
  class CursorWitness : public TBaseBrackwellForm {
   public:
    CursorWitness() : TBaseBrackwellForm(nullptr) {}
    void LanguageChanged() override {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      shapes << (cursor ? cursor->shape() : Qt::ArrowCursor);
    }
    QList<Qt::CursorShape> shapes;
  } witness;
  ui::TScriptedDialogs dialogs;
  OnTheLanguagePageThenCancel(dialogs, [&](QDialog& container, QTableWidget& grid) {
    auto* next = Page(container)->findChild<QPushButton*>("ProceedBtn");
    // The keys go round a block of four cells: German lies below the starting cell, French to the
    // left of German and Dutch above French. The order of the steps therefore depends on the
    // grid's layout and on where the walk starts.
    const std::pair<Qt::Key, TBrkwLanguage> steps[] = {
        {Qt::Key_Down, brlGerman}, {Qt::Key_Left, brlFrench}, {Qt::Key_Up, brlDutch}};
    for (const auto& [key, language] : steps) {
      QTest::keyClick(&grid, key);
      EXPECT_EQ(translator_->TranslateIntoLanguage, language);
      EXPECT_EQ(next->text(), Text(language, 5)) << int(language);
      // Translating the page must not move the focus, or the next arrow key would no longer reach
      // the grid in real use.
      EXPECT_EQ(container.focusWidget(), &grid) << int(language);
    }
  });
  // Three keys must give exactly three notices, each under the wait cursor; the next check makes
  // sure that the cursor is taken back afterwards.
  EXPECT_EQ(witness.shapes, QList<Qt::CursorShape>(3, Qt::WaitCursor));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A click on Next waiting while the pages change their language is not taken: the wizard stays on
// the language page, in the language picked.
TEST_F(WizardTest, NextClickedWhileTheLanguageChangesIsNotTaken) {
  BuildScript(true);
  ui::TScriptedDialogs dialogs;
  OnTheLanguagePageThenCancel(dialogs, [&](QDialog& container, QTableWidget& grid) {
    auto* next = Page(container)->findChild<QPushButton*>("ProceedBtn");
    const QPointF at = QRectF(next->rect()).center();
    // Posted events wait in the queue until events are next processed, just as a user's click does
    // while the program is busy. The queue takes ownership of them. The buttons argument is the
    // state after the event: the left button for the press, none for the release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(next, new QMouseEvent(type, at, next->mapToGlobal(at), Qt::LeftButton,
                                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                        Qt::NoModifier));
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(translator_->TranslateIntoLanguage, brlGerman);
    EXPECT_NE(Page(container)->findChild<QTableWidget*>("LanguageGrid"), nullptr) << "still on the language page";
    // The queue is emptied on purpose. A click that had merely been delayed would be delivered
    // here and move the wizard to the welcome page.
    QCoreApplication::processEvents();
    EXPECT_NE(Page(container)->findChild<QTableWidget*>("LanguageGrid"), nullptr) << "the click was dropped, not put off";
  });
}

// A window that fails to follow a language shows the error; the grid comes back, with the
// hourglass gone, so the user can pick again.
TEST_F(WizardTest, AFailedLanguageChangeLeavesTheGridUsable) {
  BuildScript(true);
  class FailingWindow : public TBaseBrackwellForm {
   public:
    FailingWindow() : TBaseBrackwellForm(nullptr) {}
    void LanguageChanged() override {
      // std::exchange clears the flag as it reads it, so the first change of language throws and
      // later ones succeed.
      if (std::exchange(fail, false)) throw kw::Exception(QStringLiteral("The window cannot change its language"));
    }
    bool fail = true;
  } failing;
  ui::TScriptedDialogs dialogs;
  // Queued before the run, so that the error message is answered with OK when it appears.
  dialogs.AnswerMessage(ui::mrOk);
  OnTheLanguagePageThenCancel(dialogs, [&](QDialog& container, QTableWidget& grid) {
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(dialogs.Messages(), QStringList{"The window cannot change its language"});
    EXPECT_TRUE(grid.isEnabled());
    EXPECT_EQ(container.focusWidget(), &grid);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // German stays the current cell after the failure, so Left leads to French and the second
    // change goes through.
    QTest::keyClick(&grid, Qt::Key_Left);
    EXPECT_EQ(translator_->TranslateIntoLanguage, brlFrench);
  });
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join(", ").toStdString();
}

// Each offered language is drawn as its flag picture, 2 pixels from the cell's left edge and
// centred in the cell; the German one shows its black, red and gold stripes.
TEST_F(WizardTest, LanguagePageDrawsEachLanguagesFlags) {
  // The page is used on its own, outside a wizard. PrepareForm must come first, since it fills the
  // grid that is drawn and read below.
  TSelectLanguageForm page(nullptr);
  page.PrepareForm();
  page.resize(600, 400);
  page.show();
  QTableWidget* grid = page.LanguageGrid();
  const QImage shown = grid->viewport()->grab().toImage();
  int drawn = 0;
  QImage german;
  for (int r = 0; r < grid->rowCount(); ++r) {
    for (int c = 0; c < grid->columnCount(); ++c) {
      const QTableWidgetItem* cell = grid->item(r, c);
      if (!cell) continue;
      const QImage picture = cell->data(Qt::DecorationRole).value<QPixmap>().toImage();
      ASSERT_EQ(picture.size(), QSize(126, 45)) << cell->text().toStdString();
      if (cell->data(Qt::UserRole).toInt() == brlGerman) german = picture;
      const QRect rect = grid->visualItemRect(cell);
      const QPoint flagMiddle(20, 22);  // inside the first flag
      // Works out where the picture's pixel (20, 22) should appear in the grid. In a cell 60
      // pixels high, the picture of 45 starts at 30 - 22.5 = 7.5, rounded to 8, so the pixel lies
      // 8 + 22 = 30 below the cell's top and 2 + 20 = 22 from its left edge.
      const QPoint at = rect.topLeft() + QPoint(2, int(std::lround(rect.height() / 2.0 - 22.5))) + flagMiddle;
      // Cells that are scrolled out of view are not in the grabbed image and are skipped. The
      // count kept here makes sure that the loop compared at least one.
      if (rect.contains(at) && shown.rect().contains(at)) {
        EXPECT_EQ(shown.pixelColor(at), picture.pixelColor(flagMiddle)) << cell->text().toStdString();
        ++drawn;
      }
    }
  }
  EXPECT_GT(drawn, 0);
  ASSERT_FALSE(german.isNull());
  // One sample from each stripe, 8 pixels apart in the same column. The bounds are wide, so
  // shading in the picture is accepted; a value() below 90 means that red, green and blue are all
  // below 90.
  const QColor black = german.pixelColor(20, 14), red = german.pixelColor(20, 22), gold = german.pixelColor(20, 30);
  EXPECT_LT(black.value(), 90) << black.name().toStdString();
  EXPECT_TRUE(red.red() > 150 && red.green() < 90) << red.name().toStdString();
  EXPECT_TRUE(gold.red() > 180 && gold.green() > 140 && gold.blue() < 110) << gold.name().toStdString();
}

TEST_F(WizardTest, UserAbortHandlerThatSaysNoKeepsThePage) {
  BuildScript(true);
  // The handler clears quit, which refuses the abort that Cancel asks for. The wizard must then
  // stay open on the same page and still lead to a full installation, with no exception from
  // Process().
  root_->OnUserAbort = [](TCustomInstall&, bool& quit) { quit = false; };
  ui::TScriptedDialogs dialogs;
  dialogs.OnModal([&](QDialog& container) {
    Click(*Page(container), "CancelBtn");
    EXPECT_TRUE(container.isVisible());
    EXPECT_TRUE(dynamic_cast<TSelectLanguageForm*>(Page(container)));
    for (int i = 0; i < 4; ++i) Click(*Page(container), "ProceedBtn");
    return container.result();
  });
  dialogs.OnModal([&](QDialog& container) {
    Click(*Page(container), "FinishBtn");
    return container.result();
  });
  root_->Process();
  EXPECT_TRUE(QFile::exists(Prefix() + "/" + kProduct + "/big.bin"));
  // The wizard's pages are gone with their phases: no dialog keeps a window to translate later
  // (the status window stays for the run).
  for (TInstallContainer* container : InstallContainers())
    if (auto* dialog = dynamic_cast<TCustomBaseInstallDlg*>(container); dialog && dialog != status_)
      EXPECT_EQ(dialog->Form, nullptr) << dialog->Name().toStdString();
}

// Cancel in the copy window, with the first file copied: a first installation takes back what the
// run wrote; over an earlier installation the run's records join that one's, which removes both.
TEST_F(WizardTest, CancelDuringTheCopyLeavesNothingThatCannotBeRemoved) {
  const QString folder = Prefix() + "/" + kProduct;
  const auto runAndCancel = [&] {
    BuildScript(true);
    ui::TScriptedDialogs dialogs;
    GoThroughTheWizard(dialogs, "Setup incomplete");
    bool cancelled = false;
    big_->OnStatus = [&](TCustomInstallFile*, int, int) {
      // OnStatus is called many times during the copy, so the flag limits this to a single Cancel.
      // It also proves afterwards that the copy window was seen at all.
      if (cancelled) return;
      if (TCopyFileForm* copy = VisibleCopyWindow()) {
        EXPECT_EQ(copy->CopyingFile()->text(), "readme.txt") << "the window shows the last file reported";
        EXPECT_TRUE(QFile::exists(folder + "/readme.txt"));
        copy->CancelBtn()->click();
        cancelled = true;
      }
    };
    // The click only asks for the abort; it comes out as an exception from Process() after the
    // result page has been closed.
    EXPECT_THROW(root_->Process(), EAIUserAbort);
    EXPECT_TRUE(cancelled);
    // The script holds a callback that refers to the local variables of this lambda, so it is
    // destroyed before they go.
    script_.reset();
  };
  // Beside the installation's folder, a file of the user's.
  QDir().mkpath(Prefix());
  // A neighbour in the parent folder: taking back the first installation must remove the product's
  // folder and leave this file alone.
  kw::test::WriteFile(Prefix() + "/mine.txt", "the user's");
  runAndCancel();
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_FALSE(TbrkwRegistry(kOwnMachineRoot).KeyExists(UninstallKey(kProduct)));
  EXPECT_EQ(kw::test::ReadFile(Prefix() + "/mine.txt"), "the user's");

  {
    BuildScript(true);
    ui::TScriptedDialogs dialogs;
    GoThroughTheWizard(dialogs, "Setup complete");
    root_->Process();
    script_.reset();
  }
  // The file no longer matches what was installed. The second run is cancelled while it copies
  // big.bin, so this text must survive.
  kw::test::WriteFile(folder + "/big.bin", "changed by the user");
  runAndCancel();
  EXPECT_TRUE(QFile::exists(folder + "/readme.txt"));
  // Hidden files are listed too, so a half-written file under a name with a leading dot would also
  // be noticed. The entries come sorted by name.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"big.bin", "readme.txt"})) << "no partial file";
  EXPECT_EQ(kw::test::ReadFile(folder + "/big.bin"), "changed by the user");
  // Uninstalling after the cancelled second run must still know both files: readme.txt is removed,
  // while the changed big.bin is reported as the user's data.
  const TUninstallResult result = UninstallProduct(kProduct);
  EXPECT_TRUE(result.Removed.contains(folder + "/readme.txt"));
  EXPECT_EQ(result.UserData, QStringList{folder + "/big.bin"});
}

// The copy window's bars as the user sees them while the second file copies: the file's own from
// 0 to 100, the total going on from where the first file left it.
TEST_F(WizardTest, TheCopyWindowShowsTheTotalProgressOfTheRun) {
  BuildScript(true);
  ui::TScriptedDialogs dialogs;
  GoThroughTheWizard(dialogs, "Setup complete");
  std::vector<std::pair<int, int>> shown;  // file, total
  big_->OnStatus = [&](TCustomInstallFile*, int, int) {
    // Pending events are handled first, so the bars are read after their updates have taken
    // effect.
    QCoreApplication::processEvents();
    if (TCopyFileForm* copy = VisibleCopyWindow())
      shown.emplace_back(copy->FileProgress()->value(), copy->TotalProgress()->value());
  };
  root_->Process();
  // At least three samples are needed for the first, middle and last to be different ones.
  ASSERT_GE(shown.size(), 3u);
  // Compares the totals alone: the total may stand still between two reports but never fall back,
  // even when the file's own bar starts again.
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [](auto a, auto b) { return a.second < b.second; }));
  EXPECT_EQ(shown.back(), std::pair(100, 100));
  // readme.txt has 8 bytes against 1,048,576 in big.bin, so halfway through the second file the
  // run is about half done. With 9 samples, index 4 is the middle one, and its total must have
  // reached 40.
  EXPECT_GE(shown[shown.size() / 2].second, 40);
}

// Input sent into the backdrop and the copy window while a file is copied: the backdrop takes none,
// Escape or a close cancels and leaves nothing, anything else leaves the copy to end whole.
class InputDuringTheCopyTest : public WizardTest, public ::testing::WithParamInterface<TInputDuringRun> {};

TEST_P(InputDuringTheCopyTest, TheBackdropTakesNoneAndACancelLeavesNothing) {
  const TInputDuringRun& input = GetParam();
  BuildScript(true);
  TKwInstForm backdrop;
  backdrop.show();
  // Counts presses that reach the backdrop during the run; it has to exist before the input is
  // sent.
  const TPressWitness witness(backdrop);
  ui::TScriptedDialogs dialogs;
  GoThroughTheWizard(dialogs, input.cancels ? "Setup incomplete" : "Setup complete");
  bool sent = false;
  big_->OnStatus = [&](TCustomInstallFile*, int, int) {
    TCopyFileForm* copy = VisibleCopyWindow();
    // Waits for the first report with a visible copy window and sends the input once, from inside
    // the copy.
    if (sent || !copy) return;
    sent = true;
    input.send(backdrop, *copy);
  };
  if (input.cancels)
    EXPECT_THROW(root_->Process(), EAIUserAbort);
  else
    root_->Process();
  ASSERT_TRUE(sent);
  EXPECT_EQ(witness.Presses(), 0);
  const QString folder = Prefix() + "/" + kProduct;
  if (input.cancels) {
    EXPECT_FALSE(QFileInfo::exists(folder));
  } else {
    EXPECT_EQ(kw::test::ReadFile(folder + "/big.bin"), kw::test::ReadFile(Path("src/big.bin")));
    EXPECT_EQ(kw::test::ReadFile(folder + "/readme.txt"), "Read me\n");
  }
  // The uninstall record must exist exactly when the run was not cancelled.
  EXPECT_EQ(TbrkwRegistry(kOwnMachineRoot).KeyExists(UninstallKey(kProduct)), !input.cancels);
  QCoreApplication::processEvents();  // a close put off while the copy ran
  // Of the inputs, the one that closes the backdrop is the one after which it is hidden. Making a
  // std::string compares the characters of the name, not its address.
  EXPECT_EQ(backdrop.isVisible(), std::string(input.name) != "CloseOfTheBackdrop");
  EXPECT_EQ(VisibleCopyWindow(), nullptr);
  // The script's callback refers to the backdrop and other locals here, so the script is destroyed
  // while they still exist.
  script_.reset();
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputDuringTheCopyTest, ::testing::ValuesIn(kInputsDuringRun), InputName);

TEST_F(WizardTest, ARefusedCancelLeavesTheCopyWindowOpenAndTheCopyGoesOn) {
  BuildScript(true);
  ui::TScriptedDialogs dialogs;
  GoThroughTheWizard(dialogs, "Setup complete");
  // Counts how often the handler is asked: one click on Cancel must lead to one question.
  int asked = 0;
  root_->OnUserAbort = [&](TCustomInstall&, bool& quitOut) {
    ++asked;
    quitOut = false;
  };
  TCopyFileForm* copy = nullptr;
  int updatesAfterCancel = 0;
  // The first report finds the window and presses Cancel; later ones count the updates during
  // which the window and its Cancel button are still visible. The pointer is kept between calls,
  // so the window has to live until the file is done.
  big_->OnStatus = [&](TCustomInstallFile*, int, int) {
    if (copy) {
      updatesAfterCancel += copy->isVisible() && copy->CancelBtn()->isVisible();
      return;
    }
    copy = VisibleCopyWindow();
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy->CancelBtn(), Qt::LeftButton);
    EXPECT_TRUE(copy->isVisible());
  };
  root_->Process();
  EXPECT_EQ(asked, 1);
  EXPECT_GT(updatesAfterCancel, 0);
  EXPECT_EQ(QFileInfo(Prefix() + "/" + kProduct + "/big.bin").size(), 1 << 20);
}

TEST_F(WizardTest, TheStartMenuFolderPageTakesAGroupFromTheListOrATypedName) {
  const QString programs = GetProgramsFolder();
  for (const char* folder : {"Games", "Accessories", "Ve Ruvevu"}) QDir().mkpath(programs + "/" + folder);
  // A plain file among the folders, which the page must leave out of its list of groups.
  kw::test::WriteFile(programs + "/kwoffice.desktop", "not a group");
  EXPECT_TRUE(TSelectFolderForm(nullptr).SkipPage()) << "nothing to edit";

  auto* group = new TInstallGroup(script_.get());
  group->SetContainer(root_);
  group->SetDestDirType(FindStandardSpecifier<TpsProgramMenu>());
  group->SetDestDir("/Office/Ve Ruvevu");
  // The page takes its group from this shared object when it is constructed. It is cleared right
  // afterwards so that nothing later finds the group there; SkipPage still says false, which shows
  // that the page kept it.
  StartMenuFolderObject() = group;
  TSelectFolderForm page(nullptr);
  StartMenuFolderObject() = nullptr;
  EXPECT_FALSE(page.SkipPage());
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  page.PrepareForm();
  QListWidget* list = page.FolderListBox();
  QStringList listed;
  for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
  EXPECT_EQ(listed, QStringList({"Accessories", "Games", "Ve Ruvevu"}));
  // Of the destination "/Office/Ve Ruvevu", the field shows just the last part.
  EXPECT_EQ(page.FolderEdit()->text(), "Ve Ruvevu");

  // visualItemRect() gives coordinates in the list's viewport, so the click goes there and not to
  // the list itself. Item 1 is "Games", as the groups are sorted by name.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(page.FolderEdit()->text(), "Games");
  EXPECT_EQ(group->GetFullDestDir(), programs + "/Games");
  page.FolderEdit()->setFocus();
  // end(false) moves the cursor to the end without selecting, so the typed " 2" is added to
  // "Games" instead of replacing it.
  page.FolderEdit()->end(false);
  QTest::keyClicks(page.FolderEdit(), " 2");
  // The group follows the typing directly; no Next is pressed before the check.
  EXPECT_EQ(group->DestDir(), "/Games 2");

  // A destination outside the Programs menu starts at the first group and moves into the menu.
  group->SetDestDirType(FindStandardSpecifier<TpsProgramFiles>());
  group->SetDestDir("/Elsewhere");
  page.PrepareForm();
  EXPECT_EQ(page.FolderEdit()->text(), "Accessories");
  EXPECT_EQ(group->GetFullDestDir(), programs + "/Accessories");
}

TEST_F(WizardTest, PagesShowTheDialogsPictureElseTheScriptsElseTheInstallersOwn) {
  const auto picture = [](Qt::GlobalColor color) {
    QPixmap p(117, 290);
    p.fill(color);
    return p;
  };
  const auto file = [&](Qt::GlobalColor color) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture(color).save(&buffer, "PNG");
    return data;
  };
  // Samples one point near the lower left corner, which lies inside the test pictures of 117 by
  // 290. The same point is read in each case below.
  const QColor installersOwn = DefaultThemePicture().toImage().pixelColor(10, 280);
  const struct {
    QByteArray script;
    QPixmap dialog;
    QColor shown;
  } cases[] = {{{}, {}, installersOwn},
               {"no picture", {}, installersOwn},
               {file(Qt::red), {}, QColor(Qt::red)},
               {file(Qt::red), picture(Qt::green), QColor(Qt::green)}};
  auto* dialog = new TWelcomeDlg(script_.get());
  for (const auto& c : cases) {
    root_->DialogThemeBitmap = c.script;
    dialog->ThemeBitmap = c.dialog;
    // A new page for each case, so a picture left from the case before cannot pass for the right
    // one.
    TWelcomeForm page(nullptr);
    dialog->AssignThemeBitmap(*page.ThemeBitmap());
    EXPECT_EQ(page.ThemeBitmap()->pixmap().toImage().pixelColor(10, 280), c.shown) << c.script.size();
  }
}

TEST_F(WizardTest, DestinationChecksRefuseUnusableFolders) {
  EXPECT_TRUE(CheckDestination(Path("fine/new folder"), 1000).isEmpty());
  // Linux lets nobody create a folder under /proc, not even root, so this holds whichever user
  // runs the tests.
  EXPECT_EQ(CheckDestination("/proc/kwoffice", 10), "Setup cannot write to the folder /proc/kwoffice. Choose another folder.");
  EXPECT_TRUE(CheckDestination(Path("a;b"), 10).startsWith("The folder " + Path("a;b") + " cannot be used"));
  EXPECT_TRUE(CheckDestination(Path("a\tb"), 10).contains("no control characters"));
  EXPECT_TRUE(CheckDestination("relative", 10).contains("cannot be used"));
  const qint64 free = QStorageInfo(Path("")).bytesAvailable();
  // 64 << 20 adds 64 MiB to the free space just read, so the request stays too large even if other
  // programs release some space before the check.
  EXPECT_TRUE(CheckDestination(Path("full"), free + (64 << 20)).startsWith("There is not enough free space in " + Path("full")));
  EXPECT_FALSE(QDir(Path("fine")).exists()) << "checking creates nothing";

  // On the page, Next with a refused folder stays there and says why.
  BuildScript(true);
  ui::TScriptedDialogs dialogs;
  dialogs.AnswerMessage(ui::mrOk);
  dialogs.OnModal([&](QDialog& container) {
    for (int i = 0; i < 3; ++i) Click(*Page(container), "ProceedBtn");
    auto* page = Page(container);
    page->findChild<QLineEdit*>("edDestDir")->setText("/proc/kwoffice");
    Click(*page, "ProceedBtn");
    // The refused folder must leave the very same page current. Once the field holds a usable
    // folder, the same Next ends the wizard.
    EXPECT_EQ(Page(container), page);
    page->findChild<QLineEdit*>("edDestDir")->setText(Path("chosen"));
    Click(*page, "ProceedBtn");
    return container.result();
  });
  dialogs.OnModal([&](QDialog& container) {
    Click(*Page(container), "FinishBtn");
    return container.result();
  });
  root_->Process();
  EXPECT_EQ(dialogs.Messages(), QStringList{"Setup cannot write to the folder /proc/kwoffice. Choose another folder."});
  EXPECT_TRUE(QFile::exists(Path("chosen/readme.txt")));
}

TEST_F(WizardTest, BrowseStartsOnTheDestinationAndTakesTheChosenFolder) {
  BuildScript(true);
  // The later check that browsing leaves nothing behind means something only if the parent folder
  // did not exist beforehand.
  ASSERT_FALSE(QFileInfo::exists(Prefix()));
  ui::TScriptedDialogs dialogs;
  // The chosen folder is given with a trailing slash, and the page must show it without one.
  dialogs.ChooseFile(Path("browsed/"));
  dialogs.OnModal([&](QDialog& container) {
    for (int i = 0; i < 3; ++i) Click(*Page(container), "ProceedBtn");
    Click(*Page(container), "BrowseBtn");
    EXPECT_EQ(Page(container)->findChild<QLineEdit*>("edDestDir")->text(), Path("browsed"));
    EXPECT_FALSE(QFileInfo::exists(Prefix())) << "the folders made for browsing, parents too, are removed again";
    Click(*Page(container), "ProceedBtn");
    return container.result();
  });
  dialogs.OnModal([&](QDialog& container) {
    Click(*Page(container), "FinishBtn");
    return container.result();
  });
  root_->Process();
  // The dialog service logs the folder in which the chooser was opened; it must be the destination
  // shown on the page before the choice.
  EXPECT_TRUE(dialogs.Log().join('\n').contains("folder: " + Prefix() + "/" + kProduct));
  EXPECT_EQ(root_->GetFullDestDir(), Path("browsed"));
  EXPECT_TRUE(QFile::exists(Path("browsed/readme.txt")));
}

// Every table holds every text the installer's windows and messages may need, under the same
// ids in the same order; the disk prompts put the number into the translated wording.
TEST(InstallerTextsTest, EveryTableHoldsTheSameIdsAndDiskPromptsAreTranslated) {
  TTranslator translator;
  LoadInstallerTexts(translator);
  const auto ids = [&](TBrkwLanguage language) {
    std::vector<int> list;
    const TLanguage* table = translator.FindLanguage(language);
    for (int i = 0; i < table->StringCount(); ++i) list.push_back(table->StringElement(i).Id);
    return list;
  };
  std::vector<int> expected;
  // The ranges hold 34 + 13 + 22 + 2 + 10 = 81 ids. The ids 35, 36, 50, 73, 74 and 77 belong to no
  // text, and a new text needs its id added here as well as in the tables.
  for (const auto& [first, last] : {std::pair{1, 34}, {37, 49}, {51, 72}, {75, 76}, {78, 87}})
    for (int id = first; id <= last; ++id) expected.push_back(id);
  std::vector<int> english = ids(brlEnglish);
  // Sorted here only to compare with the ascending list. The check of the other languages uses
  // unsorted lists, so it covers the order too.
  std::sort(english.begin(), english.end());
  EXPECT_EQ(english, expected);
  for (const TBrkwLanguage language : InstallerLanguages()) EXPECT_EQ(ids(language), ids(brlEnglish)) << language;

  ui::TScriptedDialogs dialogs;
  // The two answers are used up in order: OK makes the first ConfirmDisk true, Cancel makes the
  // second false.
  dialogs.AnswerMessage(ui::mrOk);
  dialogs.AnswerMessage(ui::mrCancel);
  translator.TranslateIntoLanguage = brlGerman;
  // The English wording, with %d still in it, serves to look up the translation, and the number
  // goes in afterwards. "#%d" and "%d" are separate wordings, so both are tried.
  EXPECT_TRUE(ConfirmDisk("Please insert disk #%d", 2));
  translator.TranslateIntoLanguage = brlFrench;
  EXPECT_FALSE(ConfirmDisk("Please insert disk %d", 12));
  EXPECT_EQ(dialogs.Messages(), QStringList({"Bitte legen Sie Diskette Nr. 2 ein", "Veuillez insérer la disquette 12"}));
}

TEST(BackdropTest, MainBackdropIsTheOneTaggedMinusOne) {
  TBackdrop first(nullptr), second(nullptr);
  first.SetTag(-1);
  EXPECT_EQ(MainBackdrop(), &first);
  // The tag -1 can belong to one backdrop at a time: giving it to the second sets the first back
  // to 0.
  second.SetTag(-1);
  EXPECT_EQ(first.Tag(), 0);
  EXPECT_EQ(MainBackdrop(), &second);
  // 100 rows put the start colour in row 0 and the end colour in row 99. The bounds 250 and 5
  // leave room for rounding in the gradient.
  second.resize(20, 100);
  second.SetStartColor(Qt::white);
  second.SetEndColor(Qt::black);
  QImage image = second.grab().toImage();
  EXPECT_GT(image.pixelColor(5, 0).red(), 250);
  EXPECT_LT(image.pixelColor(5, 99).red(), 5);
  // In this direction the end colour stands at the edges and the start colour in the middle, so
  // row 0 turns black and row 50 white.
  second.SetDirection(bdHorzIn);
  image = second.grab().toImage();
  EXPECT_LT(image.pixelColor(5, 0).red(), 5);
  EXPECT_GT(image.pixelColor(5, 50).red(), 250);
}

TEST(BackdropTest, TheInstallersFormShowsTheAquaBackdropAboveTheMainOne) {
  TKwInstForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The main backdrop is the lower one, although the other covers it completely.
  EXPECT_EQ(MainBackdrop(), form.BackDrop());
  EXPECT_EQ(form.BackDrop()->objectName(), "BackDrop");
  EXPECT_EQ(form.BackDrop1()->objectName(), "BackDrop1");
  EXPECT_EQ(form.BackDrop1()->StartColor(), QColor(0, 255, 255));
  EXPECT_EQ(form.BackDrop1()->EndColor(), QColor(Qt::black));
  for (const TBackdrop* backdrop : {form.BackDrop(), form.BackDrop1()}) EXPECT_EQ(backdrop->geometry(), form.rect());
  // childAt() returns the topmost child at a point. Both backdrops fill the form, so this shows
  // which of them lies above.
  EXPECT_EQ(form.childAt(form.rect().center()), form.BackDrop1());
  // The top row of the form as drawn must have the upper backdrop's start colour: full green and
  // blue, with no red.
  const QColor top = form.grab().toImage().pixelColor(10, 0);
  EXPECT_GT(top.green(), 250);
  EXPECT_GT(top.blue(), 250);
  EXPECT_LT(top.red(), 5);
}

}  // namespace
}  // namespace kw::installer::test
