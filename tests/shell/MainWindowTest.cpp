/*
 * Runs the main window in the test process and checks what the user would see, what lands in the
 * application folder and what the database holds. A test prepares files, settings lines or
 * environment variables, calls Start or StartUndrawn, and then works the global forms MnForm,
 * SetupForm and DataMod. Answers for modal windows are queued on script_ before the action that
 * opens them, because that action returns only when the window is closed again. Stop followed by
 * Start is a second run on the same folder, which is how recovery and stored settings are tested.
 */
#include <QApplication>
#include <QDialog>
#include <QMap>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include "controls/ExtPage.h"
#include "controls/HeaderControl.h"
#include "mail/PgpProgram.h"
#include "pim/ContactsTab.h"
#include "mail/VardEncryption.h"
#include "platform/core/Exception.h"
#include "platform/db/Database.h"
#include "platform/db/SettingsLines.h"
#include "shell/MainTexts.h"
#include "shell/MultiLang.h"
#include "platform/ui/LockKeys.h"
#include "tests/shell/SuiteFixture.h"
#include "tests/support/DialogProbes.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/StepCount.h"
#include "words/FindReplaceFrm.h"
#include "words/kwRich.h"

using kw::ui::mrCancel;
using kw::ui::mrNo;
using kw::ui::mrYes;

namespace {

// Sends real key events after taking the focus, so the text goes in at the caret and marks the
// document modified, which the questions and backups in these tests depend on.
void Type(kw::words::TkwRichEdit* editor, const QString& text) {
  editor->setFocus();
  QTest::keyClicks(editor, text);
}

QStringList Captions(TExtPageControl* pages) {
  QStringList captions;
  for (int i = 0; i < pages->PageCount(); ++i) captions.append(pages->Pages(i)->Caption());
  return captions;
}

}  // namespace

TEST_F(SuiteTest, StartsOnTheShippedDataWithItsFoldersAndLanguage) {
  Start();
  // Start has to make these. Tests further down create Backup and Mail themselves before Start
  // with a mkdir that must succeed, so the folders are not there beforehand.
  for (const char* folder : {"Backup", "Docs", "Fax-Recv", "Fax-Sent", "Mail", "SigFiles"})
    EXPECT_TRUE(QDir(app_ + folder).exists()) << folder;
  EXPECT_EQ(MnForm->windowTitle(), " Ze Ruzava 1.5");
  EXPECT_EQ(MnForm->MnComboBoxLang->currentIndex(), 1);
  EXPECT_EQ(Captions(MnForm->MnPageControl),
            (QStringList{"Kw Words", "Contacts", "Calendar", "Email", "Webmarks", "Reference", "Utilities"}));
  EXPECT_EQ(Captions(MnForm->Words->PageControl1), QStringList{"[Untitled]"});
  EXPECT_EQ(MnForm->Words->RichEdit->Font().family(), "Times New Roman");
  EXPECT_FALSE(MnForm->Words->RichEdit->Modified());
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Log().join("; ").toStdString();
}

TEST_F(SuiteTest, LanguageSwitchesAtOnce) {
  Start();
  // The index is the column in the translation list: 5 is Norwegian and 3 German.
  MnForm->MnComboBoxLang->setCurrentIndex(5);
  MnForm->MnComboBoxLangChange();
  EXPECT_EQ(MnForm->WpTabSheet->Caption(), "Kw Ords");
  EXPECT_EQ(MnForm->MnBtnSetup->toolTip(), "Setup");  // empty Norwegian text: the English one
  EXPECT_EQ(MnForm->Words->CkBoxText->text(), "tekst");
  EXPECT_EQ(MnForm->MnComboBoxLang->currentIndex(), 5);
  MnForm->MnComboBoxLang->setCurrentIndex(3);
  MnForm->MnComboBoxLangChange();
  EXPECT_EQ(MnForm->WpTabSheet->Caption(), "Kw Worts");
  EXPECT_EQ(MnForm->MnPageControl->Pages(3)->Caption(), "Email");  // the same in every language
}

// Every control row of the translation list names a control of the main window, so that its texts
// reach it: the Print Preview button's hint among them.
TEST_F(SuiteTest, EveryTranslationRowReachesItsControl) {
  Start();
  // Most tabs are built only after the first drawing. Without this wait their controls would not
  // exist yet and would be reported as missing.
  ASSERT_TRUE(QTest::qWaitFor([] { return MnForm->Utilities != nullptr; }));
  const QStringList words = MainWindowTexts();
  QStringList missing;
  // A row is 8 strings, the key first. Keys that begin with a quotation mark are hints or
  // continuations of the row above and name no object, so they are passed over.
  for (int row = 0; row + 7 < words.size(); row += 8)
    if (!words[row].startsWith('"') && !MnForm->findChild<QObject*>(words[row])) missing << words[row];
  EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
  MnForm->MnComboBoxLang->setCurrentIndex(3);
  MnForm->MnComboBoxLangChange();
  EXPECT_EQ(MnForm->Words->BtnPrtPrev->toolTip(), "Druckvorschau");
}

// The tabs not shown at first are built once the window is first drawn, in the stored language and
// with their share of the first showing; whatever reaches one sooner builds them at once.
TEST_F(SuiteTest, TabsNotShownAtFirstComeAfterTheFirstDrawing) {
  StoreLine(9, "3");
  StartUndrawn();
  // Holds because no events have run since the window was made. The document tab already has its
  // German caption although the other tabs are not built.
  EXPECT_EQ(MnForm->Contacts, nullptr);
  EXPECT_EQ(MnForm->WpTabSheet->Caption(), "Kw Worts");
  ASSERT_TRUE(QTest::qWaitFor([] { return MnForm->Utilities != nullptr; }));
  EXPECT_EQ(MnForm->findChild<QLabel*>("CbLabelContacts")->text(), "Kontakte:");
  EXPECT_EQ(MnForm->findChild<QLabel*>("MlLblEmailsNum")->text(), "0");
  const auto* folders = MnForm->findChild<QTreeWidget*>("MlTreeView");
  // Both parts are needed before the item's text is read: the tree must exist and a folder must be
  // current in it.
  ASSERT_TRUE(folders && folders->currentItem());
  EXPECT_EQ(folders->currentItem()->text(0), "InBox");
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Log().join("; ").toStdString();
  Stop();

  StartUndrawn();
  // No events are let in between the start and this call, so it is the page change itself that has
  // to build the calendar.
  MnForm->MnPageControl->SetActivePage(MnForm->ClTabSheet);
  ASSERT_NE(MnForm->Calendar, nullptr);
  EXPECT_EQ(MnForm->MnPageControl->ActivePage(), MnForm->ClTabSheet);
  // The month of a QDate runs from 1 to 12 and the box index from 0 to 11: June is 6 and stands at
  // index 5.
  EXPECT_EQ(MnForm->findChild<QComboBox*>("ClComboBoxMonth")->currentIndex(), QDate::currentDate().month() - 1);
}

TEST_F(SuiteTest, SavesAndOpensRichAndPlainText) {
  Start();
  Type(MnForm->Words->RichEdit, "Dear Sir");
  script_->ChooseFile(app_ + "Docs/letter.kwd");
  MnForm->Words->WpBtnFileSaveClick();
  EXPECT_EQ(MnForm->Words->TabSheet->Caption(), "letter.kwd");
  EXPECT_FALSE(MnForm->Words->RichEdit->Modified());
  // The check box for plain text is off, so the file has to begin with the rich text header. The
  // plain file further down must hold the bare characters.
  EXPECT_TRUE(kw::test::ReadFile(app_ + "Docs/letter.kwd").startsWith("{\\rtf"));

  MnForm->Words->WpBtnFileNewClick();
  EXPECT_EQ(MnForm->Words->PageControl1->PageCount(), 2);
  MnForm->Words->CkBoxText->setChecked(true);
  Type(MnForm->Words->RichEdit, "plain");
  MnForm->Words->RichEdit->SelectAll();
  // Replaces the selected "plain" by two lines. The file must then hold exactly these characters:
  // the line break stays CR LF and none is added at the end.
  MnForm->Words->RichEdit->SetSelText("line 1\r\nline 2");
  script_->ChooseFile(app_ + "Docs/notes.txt");
  MnForm->Words->WpBtnFileSaveClick();
  EXPECT_EQ(kw::test::ReadFile(app_ + "Docs/notes.txt"), "line 1\r\nline 2");

  // Opening takes its mode from the extension.
  script_->ChooseFile(app_ + "Docs/notes.txt");
  MnForm->Words->WpBtnFileOpenClick();
  EXPECT_EQ(MnForm->Words->TabSheet->Caption(), "notes.txt");
  EXPECT_TRUE(MnForm->Words->CkBoxText->isChecked());
  EXPECT_EQ(MnForm->Words->RichEdit->Text(), "line 1\r\nline 2");
  script_->ChooseFile(app_ + "Docs/letter.kwd");
  MnForm->Words->WpBtnFileOpenClick();
  EXPECT_FALSE(MnForm->Words->CkBoxText->isChecked());
  EXPECT_EQ(MnForm->Words->RichEdit->Text(), "Dear Sir");
  EXPECT_FALSE(MnForm->Words->RichEdit->Modified());

  // Open cancelled: the empty tab it made goes again.
  const int tabs = MnForm->Words->PageControl1->PageCount();
  script_->ChooseFile(std::nullopt);
  MnForm->Words->WpBtnFileOpenClick();
  EXPECT_EQ(MnForm->Words->PageControl1->PageCount(), tabs);
  EXPECT_TRUE(script_->Unexpected().isEmpty());
}

// A save over a file the user marked read-only asks first: No keeps the file and the document's
// changes unsaved; Yes replaces it, and the file stays read-only.
TEST_F(SuiteTest, SavingOverAReadOnlyFileAsksFirst) {
  Start();
  const QString letter = app_ + "Docs/letter.kwd";
  kw::test::WriteFile(letter, "old");
  // The mode 0444 stops no write by root, so when the tests run as root the question can come only
  // from a look at the file's permissions, not from a failed write.
  ASSERT_EQ(::chmod(QFile::encodeName(letter).constData(), 0444), 0);
  Type(MnForm->Words->RichEdit, "Dear Sir");
  const QString question = letter + " is read-only.\r\nDo you want to replace it anyway?";
  // Both answers are queued in the order they are needed, the file name first and then the reply
  // to the question, since the click does not return before the save is over.
  script_->ChooseFile(letter);
  script_->AnswerMessage(mrNo);
  QTest::mouseClick(MnForm->Words->WpBtnFileSave, Qt::LeftButton);
  EXPECT_EQ(script_->Messages(), QStringList{question});
  EXPECT_EQ(kw::test::ReadFile(letter), "old");
  EXPECT_TRUE(MnForm->Words->RichEdit->Modified());
  // After No the tab must not take the chosen name either, or the document would look as if it
  // were stored under it.
  EXPECT_EQ(MnForm->Words->TabSheet->Caption(), "[Untitled]");

  script_->ChooseFile(letter);
  script_->AnswerMessage(mrYes);
  QTest::mouseClick(MnForm->Words->WpBtnFileSave, Qt::LeftButton);
  EXPECT_EQ(script_->Messages(), (QStringList{question, question}));
  EXPECT_TRUE(kw::test::ReadFile(letter).startsWith("{\\rtf"));
  // The replacement must not have brought back any of the three write permissions.
  EXPECT_EQ(QFileInfo(letter).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
  EXPECT_FALSE(MnForm->Words->RichEdit->Modified());
  EXPECT_TRUE(script_->Unexpected().isEmpty());
}

// A file name holding "&" shows as it stands, makes no shortcut key and names the document.
TEST_F(SuiteTest, AnAmpersandInAFileNameIsShownAndNoShortcut) {
  Start();
  MnForm->show();
  // Qt runs shortcuts only in the active window, so without this wait the Alt+D check below would
  // pass without testing anything.
  ASSERT_TRUE(QTest::qWaitForWindowActive(MnForm));
  Type(MnForm->Words->RichEdit, "Budget");
  script_->ChooseFile(app_ + "Docs/R&D.kwd");
  MnForm->Words->WpBtnFileSaveClick();
  TExtPageControl* pages = MnForm->Words->PageControl1;
  // tabText gives the text as it is stored, so a doubled ampersand, the usual way to suppress a
  // shortcut, would show here as "R&&D.kwd".
  EXPECT_EQ(pages->findChild<QTabBar*>()->tabText(0), "R&D.kwd");
  EXPECT_EQ(MnForm->Words->DocumentName(), "R&D.kwd");

  MnForm->Words->WpBtnFileNewClick();
  // The new tab is in front, so an Alt+D taken as a shortcut would visibly change to the first
  // one.
  TTabSheet* untitled = pages->ActivePage();
  QTest::keyClick(MnForm->Words->RichEdit, Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(pages->ActivePage(), untitled);

  // Back to the named document, to see that the question about its changes carries the ampersand
  // too.
  pages->SetActivePage(pages->Pages(0));
  Type(MnForm->Words->RichEdit, " plan");
  script_->AnswerMessage(mrNo);
  MnForm->Words->WpBtnFileCloseClick();
  EXPECT_EQ(script_->Messages(), QStringList{"R&D.kwd has been changed.\r\nDo you want to save the changes?"});
}

// The title bar's close while a long open nears its end stops the open first; the window's own
// close then asks about the document changed before, and only about it.
TEST_F(SuiteTest, ACloseDuringAnOpenStopsItAndThenAsksAboutChangedDocuments) {
  Start();
  Type(MnForm->Words->RichEdit, "changed");
  QByteArray text;
  // The text grows to at least 3 << 19 bytes, which is 1572864 or 1.5 MiB, so that the open has a
  // progress window and takes long enough for a close to arrive during it.
  for (int line = 0; text.size() < (3 << 19); ++line) text += "Line " + QByteArray::number(line) + " of a long file\n";
  const QString file = dir_.path() + "/long.txt";
  kw::test::WriteFile(file, text);
  bool closeGiven = false;
  // Stays -1 as long as the tab being loaded exists. It becomes 0 only if that tab went before any
  // question was asked, which is the order this test is about.
  qsizetype questionsBeforeTheFileWent = -1;
  // The context object of the destroyed connection. It is declared after the two variables the
  // handlers write to, so it dies first and no late signal can reach a variable that is gone.
  QObject watching;
  const kw::test::TOnShown progress("QDialog", [&](QWidget& window) {
    if (window.objectName() != QLatin1String("OpenProgress")) return;
    // While the progress window shows, TabSheet is the tab made for the file, not the one with the
    // typed text.
    QObject::connect(MnForm->Words->TabSheet, &QObject::destroyed, &watching,
                     [&] { questionsBeforeTheFileWent = script_->Messages().size(); });
    QTextDocument* loading = MnForm->Words->RichEdit->document();
    // The progress window is the context, so the connection ends with it. The loading document is
    // captured itself because RichEdit may point to another editor later.
    QObject::connect(loading, &QTextDocument::contentsChange, &window, [&, loading] {
      // The text is plain ASCII, so bytes and characters agree. QTextDocument counts one more for
      // the end of the last paragraph: N bytes give N + 1 when all is loaded, and the close goes
      // in when N is reached. The flag lets it be queued only once.
      if (closeGiven || loading->characterCount() < text.size()) return;
      closeGiven = true;
      kw::test::QueueClose(MnForm);
    });
  });
  script_->ChooseFile(file);
  script_->AnswerMessage(mrNo);
  kw::test::QueueClick(MnForm->Words->WpBtnFileOpen);
  kw::test::DeliverQueuedInput();
  // If the load ended without the close being given, the checks below would say nothing about an
  // interrupted open.
  ASSERT_TRUE(closeGiven);
  EXPECT_TRUE(QTest::qWaitFor([] { return !MnForm->isVisible(); }));
  EXPECT_EQ(questionsBeforeTheFileWent, 0);
  EXPECT_EQ(script_->Messages(), QStringList{"[Untitled] has been changed.\r\nDo you want to save the changes?"});
}

TEST_F(SuiteTest, CloseAsksAboutChangedDocuments) {
  Start();
  Type(MnForm->Words->RichEdit, "first");
  MnForm->Words->WpBtnFileNewClick();
  Type(MnForm->Words->RichEdit, "second");
  ASSERT_EQ(MnForm->Words->PageControl1->PageCount(), 2);

  script_->AnswerMessage(mrCancel);
  // Cancel leaves the handler by an EAbort exception, so whatever would follow a close in the
  // caller is given up too. The tab count shows that nothing was removed before the throw.
  EXPECT_THROW(MnForm->Words->WpBtnFileCloseClick(), kw::EAbort);
  EXPECT_EQ(MnForm->Words->PageControl1->PageCount(), 2);
  EXPECT_EQ(script_->Messages().last(), "[Untitled] has been changed.\r\nDo you want to save the changes?");

  // Yes, then the save dialog cancelled: the document stays rather than losing its changes.
  script_->AnswerMessage(mrYes);
  script_->ChooseFile(std::nullopt);
  EXPECT_THROW(MnForm->Words->WpBtnFileCloseClick(), kw::EAbort);
  EXPECT_EQ(MnForm->Words->PageControl1->PageCount(), 2);

  script_->AnswerMessage(mrYes);
  script_->ChooseFile(app_ + "Docs/second.kwd");
  // The file is written first and the tab removed after it, and the remaining document becomes the
  // current one.
  MnForm->Words->WpBtnFileCloseClick();
  EXPECT_TRUE(QFile::exists(app_ + "Docs/second.kwd"));
  EXPECT_EQ(MnForm->Words->PageControl1->PageCount(), 1);
  EXPECT_EQ(MnForm->Words->RichEdit->Text(), "first");

  script_->AnswerMessage(mrNo);
  MnForm->Words->WpBtnFileCloseClick();  // the last tab is cleared, not freed
  EXPECT_EQ(MnForm->Words->PageControl1->PageCount(), 1);
  EXPECT_EQ(MnForm->Words->RichEdit->Text(), "");
  EXPECT_EQ(MnForm->Words->TabSheet->Caption(), "[Untitled]");
  // An answer left over would mean that one of the expected questions was not asked.
  EXPECT_TRUE(script_->AllAnswered());
}

TEST_F(SuiteTest, BackupsOfChangedDocumentsComeBackAtTheNextStart) {
  Start();
  Type(MnForm->Words->RichEdit, "one");
  MnForm->Words->WpBtnFileNewClick();
  Type(MnForm->Words->RichEdit, "unchanged");
  // Makes the middle document count as saved, so it gets no backup. The backup numbers run over
  // the files written, not over the tabs: the third tab gets BK000002.
  MnForm->Words->RichEdit->SetModified(false);
  MnForm->Words->WpBtnFileNewClick();
  Type(MnForm->Words->RichEdit, "three");
  // Calls the timer's handler directly, so the test need not wait for the interval.
  DataMod->TimerBackupTimer();
  EXPECT_EQ(QDir(app_ + "Backup").entryList(QDir::Files), (QStringList{"BK000001", "BK000002"}));
  EXPECT_TRUE(MnForm->Words->RichEdit->Modified());  // the backup does not clear it

  Stop();  // as a crash: nothing closes
  Start();
  // Two recovered documents and behind them the empty one of a fresh start.
  EXPECT_EQ(Captions(MnForm->Words->PageControl1), (QStringList{"[Untitled]", "[Untitled]", "[Untitled]"}));
  EXPECT_EQ(MnForm->Words->EditorOf(0)->Text(), "one");
  EXPECT_EQ(MnForm->Words->EditorOf(1)->Text(), "three");
  EXPECT_EQ(MnForm->Words->EditorOf(2)->Text(), "");

  // The recovered texts exist only in the backups: Exit asks about each, and Cancel keeps them.
  EXPECT_TRUE(MnForm->Words->EditorOf(0)->Modified());
  EXPECT_TRUE(MnForm->Words->EditorOf(1)->Modified());
  EXPECT_FALSE(MnForm->Words->EditorOf(2)->Modified());
  script_->AnswerMessage(mrCancel);
  // The close is refused at the first question. The second recovered document is not even asked
  // about, and both backup files must still be there.
  ASSERT_FALSE(MnForm->close());
  EXPECT_EQ(script_->Messages(), QStringList{"[Untitled] has been changed.\r\nDo you want to save the changes?"});
  EXPECT_EQ(QDir(app_ + "Backup").entryList(QDir::Files), (QStringList{"BK000001", "BK000002"}));
}

TEST_F(SuiteTest, CancelAtAnExitQuestionLeavesEveryDocumentTabAsItWas) {
  Start();
  Type(MnForm->Words->RichEdit, "saved before");
  MnForm->Words->RichEdit->SetModified(false);
  MnForm->Words->WpBtnFileNewClick();
  Type(MnForm->Words->RichEdit, "answered No");
  MnForm->Words->WpBtnFileNewClick();
  Type(MnForm->Words->RichEdit, "answered Cancel");
  // Two answers for three tabs, since the first one is not modified. The No for the second tab
  // must not take effect at once, because the Cancel for the third calls the whole exit off.
  script_->AnswerMessage(mrNo);
  script_->AnswerMessage(mrCancel);
  MnForm->MnBtnExitClick();
  EXPECT_TRUE(MnForm->isVisible());
  EXPECT_EQ(script_->Messages().size(), 2);
  ASSERT_EQ(MnForm->Words->PageControl1->PageCount(), 3);
  EXPECT_EQ(MnForm->Words->EditorOf(0)->Text(), "saved before");
  EXPECT_EQ(MnForm->Words->EditorOf(1)->Text(), "answered No");
  EXPECT_EQ(MnForm->Words->EditorOf(2)->Text(), "answered Cancel");
  EXPECT_TRUE(MnForm->Words->EditorOf(1)->Modified());  // asked again at the next exit
  EXPECT_EQ(MnForm->Words->PageControl1->ActivePage(), MnForm->Words->PageControl1->Pages(2));
  // RichEdit is the shortcut to the editor of the active tab. The walk through the tabs must set
  // both back, or typing would go into a document that is not shown.
  EXPECT_EQ(MnForm->Words->RichEdit, MnForm->Words->EditorOf(2));

  script_->AnswerMessage(mrNo);
  script_->AnswerMessage(mrNo);
  ASSERT_TRUE(MnForm->close());
  // Two questions from the cancelled exit and two from this one: the earlier No was not
  // remembered.
  EXPECT_EQ(script_->Messages().size(), 4);
}

TEST_F(SuiteTest, ClosingStoresTheWindowStateAndRemovesItsOwnBackups) {
  Start();
  Type(MnForm->Words->RichEdit, "typed");
  DataMod->TimerBackupTimer();
  // Written after the start, so this run neither made nor reopened it. It could belong to another
  // document, and the close must leave it alone.
  kw::test::WriteFile(app_ + "Backup/BK000009", "not reopened by this run");
  MnForm->showNormal();
  MnForm->move(40, 30);
  script_->AnswerMessage(mrNo);
  ASSERT_TRUE(MnForm->close()) << script_->Log().join("; ").toStdString();
  EXPECT_EQ(QDir(app_ + "Backup").entryList(QDir::Files), QStringList{"BK000009"});
  EXPECT_EQ(StoredLine(47), "Norm");
  // Compared with the geometry and not with the 40 given above: move places the window with its
  // frame, while the stored number is the left edge inside the frame.
  EXPECT_EQ(StoredLine(49), QString::number(MnForm->geometry().x()));
}

// A second start and the tray icon bring a minimised window back as it was before, and closing
// stores that state, not a normal window.
TEST_F(SuiteTest, BroughtBackTheWindowKeepsItsStateBeforeMinimising) {
  Start();
  // Qt keeps both flags side by side, so the maximised state survives under the minimised one.
  // Bringing the window back has to clear only the second.
  MnForm->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
  MnForm->BringToFront();
  EXPECT_EQ(MnForm->windowState(), Qt::WindowMaximized);
  ASSERT_TRUE(MnForm->close());
  EXPECT_EQ(StoredLine(47), "Max");
}

// Not maximised, the main window's inside is 591 by 381, as designed, whatever the tabs hold.
TEST_F(SuiteTest, NormalWindowHasTheDesignedClientArea) {
  StoreLine(47, "Norm");
  Start();
  ASSERT_FALSE(MnForm->isMaximized());
  EXPECT_EQ(MnForm->geometry().size(), QSize(591, 381));
  // Nor do the longer captions of another language widen it.
  for (int language = 0; language < MnForm->MnComboBoxLang->count(); ++language) {
    MnForm->MnComboBoxLang->setCurrentIndex(language);
    // Lets the layouts take in the new captions first; measured at once, the size might not have
    // changed yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(MnForm->geometry().size(), QSize(591, 381)) << language;
  }
}

// What is stored is what is restored: the window's own geometry, without the frame.
TEST_F(SuiteTest, WindowStateComesBackAtTheNextStart) {
  Start();
  MnForm->showNormal();
  // Keeps the size and changes only the place, so the later comparison depends on the position
  // alone.
  MnForm->setGeometry(QRect(QPoint(100, 120), MnForm->size()));
  ASSERT_TRUE(MnForm->close());
  EXPECT_EQ(StoredLine(47), "Norm");
  EXPECT_EQ(StoredLine(48), "120");
  EXPECT_EQ(StoredLine(49), "100");
  Stop();
  Start();
  EXPECT_FALSE(MnForm->isMaximized());
  EXPECT_EQ(MnForm->geometry().topLeft(), QPoint(100, 120));

  // Minimised from normal, then from maximised: each comes back minimised over its state.
  MnForm->setWindowState(Qt::WindowMinimized);
  ASSERT_TRUE(MnForm->close());
  Stop();
  Start();
  // The window state is read only after the events of the start have been handled.
  QApplication::processEvents();
  EXPECT_EQ(MnForm->windowState(), Qt::WindowMinimized);
  EXPECT_EQ(MnForm->geometry().topLeft(), QPoint(100, 120));
  MnForm->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
  ASSERT_TRUE(MnForm->close());
  // The line says only "Min", yet after the restart the window must be maximised underneath as
  // well.
  EXPECT_EQ(StoredLine(47), "Min");
  Stop();
  Start();
  QApplication::processEvents();
  EXPECT_EQ(MnForm->windowState(), Qt::WindowMaximized | Qt::WindowMinimized);
}

TEST_F(SuiteTest, SettingsWindowWritesItsLines) {
  Start();
  // The handlers are used in the order the windows open. The settings window comes first, and the
  // click on its font button opens the font window while this handler is still running, so the
  // handler for that one is queued second.
  script_->OnModal([](QDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>("BtnFont"), Qt::LeftButton);
    dialog.findChild<QLineEdit*>("EditName")->setText("Ann Smith");
    dialog.findChild<QComboBox*>("CmBxBackup")->setCurrentIndex(2);
    dialog.findChild<QCheckBox*>("CkBxLvOnServer")->setChecked(true);
    QTest::mouseClick(dialog.findChild<QPushButton*>("SetupOkBtn"), Qt::LeftButton);
    // The buttons have already closed the window by now; its own result is handed on so that the
    // caller sees OK or Cancel as the user chose.
    return dialog.result();
  });
  script_->OnModal([](QDialog& fonts) {  // the font window, opened by the font button
    fonts.findChild<QLineEdit*>("FontName")->setText("DejaVu Serif");
    fonts.findChild<QLineEdit*>("FontSize")->setText("14");
    QTest::mouseClick(fonts.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
    return fonts.result();
  });
  MnForm->MnBtnSetupClick();
  // The numbers are fixed places in the settings record: 0 the name, 4 and 5 the font and its
  // size, 15 the choice for backups and 26 the switch for leaving mail on the server.
  EXPECT_EQ(StoredLine(0), "Ann Smith");
  EXPECT_EQ(StoredLine(4), "DejaVu Serif");
  EXPECT_EQ(StoredLine(5), "14");
  EXPECT_EQ(StoredLine(15), "2");
  EXPECT_EQ(StoredLine(26), "Yes");
  MnForm->Words->WpBtnFileNewClick();
  MnForm->Words->RichEdit->SetText("x");
  MnForm->Words->WpBtnFileNewClick();  // new documents take the stored font
  EXPECT_EQ(MnForm->Words->RichEdit->Font().family(), "DejaVu Serif");
  EXPECT_EQ(MnForm->Words->RichEdit->Font().pointSize(), 14);
  // The stored 2 is the place in the list and not a number of minutes: it stands for 300000 ms,
  // five minutes. Place 5, chosen further down, gives 1200000 ms or twenty minutes.
  EXPECT_EQ(DataMod->TimerBackup->Interval(), 300000);

  // Cancel keeps the stored lines but the new interval stays in force.
  script_->OnModal([](QDialog& dialog) {
    dialog.findChild<QLineEdit*>("EditName")->setText("Bob");
    dialog.findChild<QComboBox*>("CmBxBackup")->setCurrentIndex(5);
    QTest::mouseClick(dialog.findChild<QPushButton*>("SetupCancelBtn"), Qt::LeftButton);
    return dialog.result();
  });
  script_->OnModal([](QDialog& fonts) {  // the font window, opened by the font button
    fonts.findChild<QLineEdit*>("FontName")->setText("DejaVu Serif");
    fonts.findChild<QLineEdit*>("FontSize")->setText("14");
    QTest::mouseClick(fonts.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
    return fonts.result();
  });
  MnForm->MnBtnSetupClick();
  EXPECT_EQ(StoredLine(0), "Ann Smith");
  EXPECT_EQ(StoredLine(15), "2");
  EXPECT_EQ(DataMod->TimerBackup->Interval(), 1200000);
  EXPECT_EQ(SetupForm->DBMemoHide().Line(0), "Ann Smith");
}

// A pasted line break would shift every later setting: each single-line setting takes it as a blank,
// and the lines are where they were after a restart.
TEST_F(SuiteTest, PastedLineBreaksLeaveEverySettingInItsLine) {
  StoreLine(13, "ann@example.org");
  StoreLine(29, "41");
  StoreLine(8, "7");
  StoreLine(15, "2");
  Start();
  script_->OnModal([](QDialog& dialog) {
    // The pair \r\n has to become one blank and not two: the expected name is "Ann Smith Jr".
    dialog.findChild<QLineEdit*>("EditName")->insert("Ann\nSmith\r\nJr");  // what a paste inserts
    dialog.findChild<QComboBox*>("EditSigFile")->lineEdit()->insert("sig\r\n.txt");
    QTest::mouseClick(dialog.findChild<QPushButton*>("SetupOkBtn"), Qt::LeftButton);
    return dialog.result();
  });
  MnForm->MnBtnSetupClick();
  // The lines themselves refuse a break as well, so a caller that does not clean its text gets an
  // exception instead of a shifted record.
  EXPECT_THROW(SetupForm->DBMemoHide().SetLine(0, "a\nb"), std::invalid_argument);
  Stop();
  Start();
  EXPECT_TRUE(script_->Messages().isEmpty()) << script_->Messages().join("; ").toStdString();
  EXPECT_EQ(SetupForm->DBMemoHide().Count(), TSettingsLines::kLineCount);
  EXPECT_EQ(StoredLine(0), "Ann Smith Jr");
  EXPECT_EQ(StoredLine(14), "sig .txt");
  EXPECT_EQ(StoredLine(13), "ann@example.org");
  EXPECT_EQ(StoredLine(29), "41");
  EXPECT_EQ(StoredLine(8), "7");
  EXPECT_EQ(StoredLine(15), "2");
  EXPECT_EQ(MnForm->MnComboBoxLang->currentIndex(), 1);
}

TEST_F(SuiteTest, BadIntegerLinesTakeDefaultsAndBackupsAreNeverLost) {
  // Number lines garbled or emptied in the stored record.
  const QString db = app_ + "Data/kwoffice.db";
  // Reads the record with the sqlite3 program before the suite is started. Its output ends with a
  // line break of its own, which is cut off before the text is split, or the last setting would
  // carry it.
  auto stored = kw::test::RunProgram("sqlite3", {db, "SELECT Memo1 FROM refdocs WHERE RecordName='SetupRecord'"});
  QStringList lines = QString::fromUtf8(stored.out).chopped(1).split("\r\n");
  lines[0] = "Ann Smith";
  lines[5] = "big";
  lines[6] = "";
  lines[7] = "x";
  lines[9] = "x";
  lines[15] = "1";
  lines[25] = "2";
  // Passing the text as hex digits avoids quoting apostrophes and line breaks in the statement:
  // "Ann" becomes 416e6e. The cast stores it as text, since a bare X'' literal would be a blob.
  const auto update = kw::test::RunProgram(
      "sqlite3", {db, "UPDATE refdocs SET Memo1 = CAST(X'" + lines.join("\r\n").toUtf8().toHex() +
                          "' AS TEXT) WHERE RecordName='SetupRecord'"});
  ASSERT_EQ(update.exitCode, 0) << update.err.toStdString();
  QDir().mkpath(app_ + "Backup");
  kw::test::WriteFile(app_ + "Backup/BK000001", "kept words");
  kw::test::WriteFile(app_ + "Backup/A1", "not a backup name");
  Start();
  EXPECT_TRUE(script_->Messages().isEmpty()) << script_->Messages().join("; ").toStdString();
  // The garbled language line falls back to 1, English, in the main window and in the settings
  // window alike.
  EXPECT_EQ(MnForm->MnComboBoxLang->currentIndex(), 1);
  EXPECT_EQ(SetupForm->CmBxLang->currentIndex(), 1);
  EXPECT_EQ(SetupForm->SetupComboBoxComPort->currentIndex(), 0);
  EXPECT_EQ(SetupForm->SetupComboBoxTone->currentIndex(), 0);
  // The bad number is replaced in the lines as well, not just ignored when it is shown.
  EXPECT_EQ(SetupForm->DBMemoHide().Line(7), "0");
  EXPECT_EQ(SetupForm->EditName->text(), "Ann Smith");  // what follows the bad lines loads too
  EXPECT_EQ(MnForm->Words->EditorOf(0)->Text(), "kept words");
  // The size was stored as "big", so the document gets 12 points.
  EXPECT_EQ(MnForm->Words->RichEdit->Font().pointSize(), 12);

  // The timers run at the stored intervals, and a tick writes the backups.
  EXPECT_TRUE(DataMod->TimerBackup->Enabled());
  // Choice 1 for backups is 120000 ms, two minutes, and choice 2 for the mail check 600000 ms, ten
  // minutes. Equal choices need not mean equal times in the two lists.
  EXPECT_EQ(DataMod->TimerBackup->Interval(), 120000);
  EXPECT_EQ(DataMod->TimerCkMail->Interval(), 600000);
  Type(MnForm->Words->RichEdit, "fresh");
  DataMod->TimerBackup->OnTimer();
  // The recovered document keeps its file, and the newly typed text goes into the next free number
  // without overwriting it.
  EXPECT_TRUE(kw::test::ReadFile(app_ + "Backup/BK000001").contains("kept words"));
  EXPECT_TRUE(kw::test::ReadFile(app_ + "Backup/BK000002").contains("fresh"));

  // Clears the changes so that the close asks no questions.
  for (int i = 0; i < MnForm->Words->PageControl1->PageCount(); ++i) MnForm->Words->EditorOf(i)->SetModified(false);
  ASSERT_TRUE(MnForm->close());
  // The reopened backup belongs to this run and is removed with the new one. A1 does not have the
  // form of a backup name, so it was neither opened nor deleted.
  EXPECT_EQ(QDir(app_ + "Backup").entryList(QDir::Files), QStringList{"A1"});
}

TEST_F(SuiteTest, AnEmptySettingsRecordIsRepairedOnceAndStoresAgain) {
  // NULL leaves not a single line, unlike the garbled record of the test before. The start has to
  // build the whole set of lines anew.
  const auto update = kw::test::RunProgram(
      "sqlite3", {app_ + "Data/kwoffice.db", "UPDATE refdocs SET Memo1 = NULL WHERE RecordName='SetupRecord'"});
  ASSERT_EQ(update.exitCode, 0) << update.err.toStdString();
  Start();
  ASSERT_EQ(script_->Messages().size(), 1);
  EXPECT_TRUE(script_->Messages()[0].contains("settings record was damaged")) << script_->Messages()[0].toStdString();
  EXPECT_EQ(SetupForm->DBMemoHide().Count(), TSettingsLines::kLineCount);
  EXPECT_EQ(StoredLine(4), "Times New Roman");
  // Not only the visible settings need a value: an empty counter line would give new contacts no
  // number to go on from.
  EXPECT_EQ(StoredLine(8), "0");  // the contact counter counts again
  script_->OnModal([](QDialog& dialog) {
    dialog.findChild<QLineEdit*>("EditName")->setText("Ann Smith");
    QTest::mouseClick(dialog.findChild<QPushButton*>("SetupOkBtn"), Qt::LeftButton);
    return dialog.result();
  });
  MnForm->MnBtnSetupClick();
  EXPECT_EQ(StoredLine(0), "Ann Smith");
  ASSERT_TRUE(MnForm->close());
  Stop();
  Start();
  // The script keeps its messages over the restart, so still having one means that the second
  // start added none. The repaired record was therefore stored.
  EXPECT_EQ(script_->Messages().size(), 1) << "told once";
}

// The database refuses every write (its journal cannot be made, even by root): the program still
// ends, after saying once, in a sentence, what failed.
TEST_F(SuiteTest, ADatabaseThatCannotBeWrittenIsSaidOnceAndTheProgramCloses) {
  Start();
  // SQLite puts its rollback journal beside the database under this name. A folder in its place
  // makes every writing transaction fail. It is made after the start, so that the start itself can
  // still write.
  ASSERT_TRUE(QDir().mkdir(app_ + "Data/kwoffice.db-journal"));
  EXPECT_TRUE(MnForm->close());
  ASSERT_EQ(script_->Messages().size(), 1) << script_->Messages().join("; ").toStdString();
  const QString message = script_->Messages()[0];
  EXPECT_TRUE(message.contains("The suite's database cannot be written: ")) << message.toStdString();
  // The message is for the user, so the text of the failed SQL statement must not show in it.
  EXPECT_FALSE(message.contains("UPDATE")) << message.toStdString();
  QDir().rmdir(app_ + "Data/kwoffice.db-journal");
}

// A run killed in the middle of a decryption left its work folder, with the clear text, in the
// PGP temporary folder of the settings: the next start wipes it.
TEST_F(SuiteTest, StartWipesTheDecryptionFolderOfAKilledRun) {
  const QString pgpTemp = dir_.path() + "/pgptemp";
  ASSERT_TRUE(QDir().mkdir(pgpTemp));
  StoreLine(35, pgpTemp);
  QByteArray folder;
  // The folder is made in a child process, which hands its path back and waits. Killing it runs no
  // destructor, so the folder stays behind just as after a real crash.
  const pid_t decrypter = kw::test::RunInChildAndWait(
      [&] {
        auto* work = new kw::mail::TPgpWorkFolder(pgpTemp);  // never removed: the process is killed
        kw::test::WriteFile(work->File("MyMsg"), "the decrypted letter");
        return QFile::encodeName(work->Path());
      },
      folder);
  // Nothing was started if this fails, and there would be no process to kill.
  ASSERT_GT(decrypter, 0);
  kw::test::Kill(decrypter);
  // Makes sure the clear text outlived its process; otherwise its absence after the start would
  // prove nothing.
  ASSERT_TRUE(QFileInfo::exists(folder + "/MyMsg"));
  Start();
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(QFileInfo(pgpTemp).isDir()) << "the user's folder stays";
}

// A database on a read-only disk (a CD, a mount made read-only) is said at start, once; the suite
// shows what it holds, and closing does not try to store anything.
TEST_F(SuiteTest, AReadOnlyDatabaseIsSaidOnceAtStartAndCanBeRead) {
  const QString data = app_ + "Data";
  // Read into memory first, because the mount below covers the folder and hides the file in it.
  const QByteArray db = kw::test::ReadFile(data + "/kwoffice.db");
  // The mount needs root. The new file system is writable at first, so the database can be copied
  // in, and is switched to read-only only after that.
  ASSERT_EQ(kw::test::RunProgram("mount", {"-t", "tmpfs", "-o", "size=64m,mode=0700", "tmpfs", data}).exitCode, 0);
  // The umount runs on every way out of the test, also when one of the assertions below returns
  // early.
  const auto unmount = qScopeGuard([&] { kw::test::RunProgram("umount", {data}); });
  kw::test::WriteFile(data + "/kwoffice.db", db);
  const auto readOnly = kw::test::RunProgram("mount", {"-o", "remount,ro", data});
  ASSERT_EQ(readOnly.exitCode, 0) << readOnly.err.toStdString();
  Start();
  ASSERT_EQ(script_->Messages().size(), 1) << script_->Messages().join("; ").toStdString();
  EXPECT_TRUE(script_->Messages()[0].startsWith("The suite's database cannot be written: ")) << script_->Messages()[0].toStdString();
  EXPECT_EQ(SetupForm->DBMemoHide().Line(47), StoredLine(47)) << "the settings were read";
  EXPECT_GT(DataMod->RefDocTbl.RecordCount(), 0);
  EXPECT_TRUE(MnForm->close());
  // Still the one message from the start: closing must neither try to store the window state nor
  // complain that it cannot.
  EXPECT_EQ(script_->Messages().size(), 1) << script_->Messages().join("; ").toStdString();
}

// Contacts, scrambled passwords and copies of unsaved letters are the user's alone, also when an
// installer or an older version left them open to every local user.
TEST_F(SuiteTest, TheUsersFoldersAndFilesAreHisAlone) {
  const auto setMode = [](const QString& path, mode_t mode) { return chmod(QFile::encodeName(path).constData(), mode); };
  const auto mode = [](const QString& path) {
    struct stat st{};
    // The mask cuts off the file type: a regular file with 0600 has st_mode 0100600. A path that
    // cannot be examined gives 0, which matches none of the expected modes.
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  ASSERT_EQ(setMode(app_ + "Data", 0755), 0);
  ASSERT_EQ(setMode(app_ + "Data/kwoffice.db", 0644), 0);
  ASSERT_TRUE(QDir().mkdir(app_ + "Backup"));
  ASSERT_EQ(setMode(app_ + "Backup", 0755), 0);
  kw::test::WriteFile(app_ + "Backup/BK000001", "an unsaved letter");
  ASSERT_EQ(setMode(app_ + "Backup/BK000001", 0644), 0);
  // A registry restored from a backup into a folder that was private already.
  const QString registry = dir_.path() + "/registry";
  ASSERT_TRUE(QDir().mkdir(registry));
  // A private folder around an open file. The folder's mode must not be taken as a sign that the
  // file inside is private too.
  ASSERT_EQ(setMode(registry, 0700), 0);
  kw::test::WriteFile(registry + "/HKEY_CURRENT_USER.json", R"({"keys": [], "values": []})");
  ASSERT_EQ(setMode(registry + "/HKEY_CURRENT_USER.json", 0644), 0);
  Start();
  EXPECT_EQ(mode(registry + "/HKEY_CURRENT_USER.json"), 0600u);
  for (const char* folder : {"Data", "Backup", "Docs", "Fax-Recv", "Fax-Sent", "Mail", "SigFiles"})
    EXPECT_EQ(mode(app_ + folder), 0700u) << folder;
  EXPECT_EQ(mode(app_ + "Data/kwoffice.db"), 0600u);
  EXPECT_EQ(mode(app_ + "Backup/BK000001"), 0600u);
  // The checks above concern files that were there before. This part shows that a newly written
  // backup is private from the start as well.
  MnForm->Words->WpBtnFileNewClick();
  Type(MnForm->Words->RichEdit, "another");
  DataMod->TimerBackupTimer();
  ASSERT_TRUE(QFileInfo::exists(app_ + "Backup/BK000002"));
  EXPECT_EQ(mode(app_ + "Backup/BK000002"), 0600u);
}

namespace {

// Reports every opening of a folder's entries, and of the folder itself (a listing).
class TOpenWatch {
 public:
  // Non-blocking, so that Opened can empty the queue and return; a blocking read would wait for
  // the next event for ever. Events gather in the kernel from here on, and the caller has to ask
  // Valid before it relies on them.
  explicit TOpenWatch(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN);
  }
  ~TOpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  // The object owns its descriptor. A copy would close the same number a second time, when it
  // might already belong to another file.
  TOpenWatch(const TOpenWatch&) = delete;
  TOpenWatch& operator=(const TOpenWatch&) = delete;
  bool Valid() const { return fd_ >= 0; }
  // The names opened so far ("" for the folder).
  QStringList Opened() {
    QStringList names;
    // The events are read in place through a cast, so the buffer needs their alignment. One read
    // can bring several.
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    // The kernel hands over whole events only. With the queue empty the read gives -1, which ends
    // the loop like any other error.
    while ((length = read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // The name is padded with zero bytes up to len, and the conversion stops at the first of
        // them. An event for the folder itself has no name and a len of 0, so the field must not
        // be read then.
        names << QString::fromUtf8(event->len ? event->name : "");
        // Events have different lengths: a header of 16 bytes with a name field of 16 moves on by
        // 32, one without a name by 16.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int fd_;
};

}  // namespace

// Years of mail made private at an earlier start are not gone through again before the window shows.
TEST_F(SuiteTest, StartOpensNoMessageOfAPrivateMailFolder) {
  ASSERT_TRUE(QDir().mkdir(app_ + "Mail"));
  // Private already, as an earlier start would have left it, so there is no reason to look at the
  // files.
  ASSERT_EQ(chmod(QFile::encodeName(app_ + "Mail").constData(), 0700), 0);
  kw::test::WriteFile(app_ + "Mail/jm1", "From: ann@mail.test\r\nSubject: Hello\r\n\r\nText\r\n");
  // The watch begins after the message is written, so the test's own opening of the file is not
  // among the events.
  TOpenWatch watch(app_ + "Mail");
  ASSERT_TRUE(watch.Valid());
  StartUndrawn();
  // Even a listing of the folder would show up, as an empty name, and fail this.
  EXPECT_EQ(watch.Opened(), QStringList{});
}

// Start reads the first rows of the mail list, never the whole list: ten times the mail costs the
// database no more work.
TEST_F(SuiteTest, StartDoesNotGoThroughTheMail) {
  // Fills the mail table with the given number of messages, starts and stops the suite, and
  // returns the work the database did meanwhile. The recursive query counts from 1 to the number,
  // and the remainder by 3000 spreads the messages over as many days.
  const auto startSteps = [this](int messages) {
    const auto stored = kw::test::RunProgram(
        "sqlite3", {app_ + "Data/kwoffice.db",
                    QStringLiteral("DELETE FROM email; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                   "WHERE i < %1) INSERT INTO email (RecordNum, MailCategory, SenderAddress, MailDate, "
                                   "MailTime, Subject) SELECT i, 'InBox', 'ann@mail.test', date('2000-01-01', '+' || "
                                   "(i % 3000) || ' days'), '10:00:00', 'Subject ' || i FROM n;")
                        .arg(messages)});
    EXPECT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    const auto database = kw::db::TDatabase::Open(app_ + "Data/kwoffice.db");
    const kw::test::TStepCount count(database->Handle());
    // Counting begins after the rows are stored, so filling the table is not part of the result.
    StartUndrawn();
    Stop();
    return count.Steps();
  };
  // Its result is dropped on purpose: work done only once would make the first measurement larger
  // and hide a growth in the second.
  startSteps(2000);  // what the first start makes once
  const long long few = startSteps(2000);
  const long long many = startSteps(20000);
  // The second run has 18000 messages more. A single step for each of them would already go far
  // beyond the 2000 allowed for small differences.
  EXPECT_LT(many, few + 2000) << few;
}

TEST_F(SuiteTest, AnUnreadableBackupIsNamedAndKeptAndTheOthersComeBack) {
  QDir().mkpath(app_ + "Backup");
  kw::test::WriteFile(app_ + "Backup/BK000001", "first");
  // The link points to a file that does not exist, so opening it fails whatever rights the user
  // has.
  ASSERT_TRUE(QFile::link(app_ + "Backup/gone", app_ + "Backup/BK000002"));  // cannot be read, even by root
  kw::test::WriteFile(app_ + "Backup/BK000003", "third");
  Start();
  ASSERT_EQ(script_->Messages().size(), 1);
  EXPECT_TRUE(script_->Messages().first().startsWith("The backup file \"" + app_ + "Backup/BK000002\""))
      << script_->Messages().first().toStdString();
  // The two readable backups and the empty document. No tab is made for the file that failed.
  ASSERT_EQ(MnForm->Words->PageControl1->PageCount(), 3);
  EXPECT_EQ(MnForm->Words->EditorOf(0)->Text(), "first");
  EXPECT_EQ(MnForm->Words->EditorOf(1)->Text(), "third");

  // Backups go on and pass over the kept file's name.
  MnForm->Words->PageControl1->SetActivePage(MnForm->Words->PageControl1->Pages(2));
  MnForm->Words->PageControl1Change();
  Type(MnForm->Words->RichEdit, "new");
  DataMod->TimerBackupTimer();
  EXPECT_TRUE(QFileInfo(app_ + "Backup/BK000002").isSymLink());
  // Numbers 1 and 3 belong to the recovered documents and 2 to the unreadable file, so the next
  // free one is 4. Taking 2 would write through the link or destroy it.
  EXPECT_TRUE(kw::test::ReadFile(app_ + "Backup/BK000004").contains("new"));

  for (int i = 0; i < MnForm->Words->PageControl1->PageCount(); ++i) MnForm->Words->EditorOf(i)->SetModified(false);
  ASSERT_TRUE(MnForm->close());
  EXPECT_TRUE(QFileInfo(app_ + "Backup/BK000002").isSymLink());
  // QDir leaves broken links out of a plain file listing, so an empty list here and the link found
  // above fit together: only this run's own backups are gone.
  EXPECT_EQ(QDir(app_ + "Backup").entryList(QDir::Files), QStringList{});
}

// The send window leaves its filter on the account table; the settings window counts every account.
TEST_F(SuiteTest, SettingsCountEveryMailAccountAfterASendWindow) {
  Start();
  // Only the first of these two accounts passes the filter set below. A count made through the
  // filter would be 1, the right one is 2.
  ASSERT_EQ(kw::test::RunProgram("sqlite3", {app_ + "Data/kwoffice.db",
                                             "INSERT INTO mailaccts (SmtpServer, SmtpUserName, PopServer) VALUES "
                                             "('smtp.a.test','ann',''),('','','pop.b.test')"})
                .exitCode,
            0);
  DataMod->MlAcctTbl.SetFilter("SmtpServer <> '' and SmtpUserName <> ''");
  DataMod->MlAcctTbl.SetFiltered(true);
  DataMod->MlAcctTbl.Refresh();
  // Taken out of the handler by reference, because the label belongs to a window that is closed by
  // the time of the check.
  QString counted;
  script_->OnModal([&](QDialog& dialog) {
    counted = dialog.findChild<QLabel*>("LblNumEmlAccts")->text();
    QTest::mouseClick(dialog.findChild<QPushButton*>("SetupCancelBtn"), Qt::LeftButton);
    return dialog.result();
  });
  MnForm->MnBtnSetupClick();
  EXPECT_EQ(counted, "2");
}

TEST_F(SuiteTest, MailAccountsAreAddedEditedAndDeletedThroughTheSettingsWindow) {
  Start();
  const QString db = app_ + "Data/kwoffice.db";
  // Reads through a separate program, so it sees only what has been committed to the database and
  // not an edit still pending in the suite.
  const auto accounts = [&] {
    return QString::fromUtf8(
               kw::test::RunProgram("sqlite3", {db, "SELECT SmtpServer, PopUserName, DialUp FROM mailaccts"}).out)
        .trimmed();
  };
  script_->OnModal([](QDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>("BtnAdd"), Qt::LeftButton);
    // While one new account is being typed, a second one cannot be begun.
    EXPECT_FALSE(dialog.findChild<QPushButton*>("BtnAdd")->isEnabled());
    QTest::keyClicks(dialog.findChild<QLineEdit*>("DBEditSmtpServer"), "smtp.example.org");
    QTest::keyClicks(dialog.findChild<QLineEdit*>("DBEditPopUserName"), "ann");
    QTest::keyClicks(dialog.findChild<QLineEdit*>("DBEditPopPassword"), "secret-pw");
    QTest::mouseClick(dialog.findChild<QCheckBox*>("DBCkBxDialUp"), Qt::LeftButton);
    // This button ends the entry of the account and updates the count, but leaves the settings
    // window open. The one that closes the window is SetupOkBtn.
    QTest::mouseClick(dialog.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
    EXPECT_EQ(dialog.findChild<QLabel*>("LblNumEmlAccts")->text(), "1");
    QTest::mouseClick(dialog.findChild<QPushButton*>("SetupOkBtn"), Qt::LeftButton);
    return dialog.result();
  });
  MnForm->MnBtnSetupClick();
  EXPECT_EQ(accounts(), "smtp.example.org|ann|1");
  // The password is stored scrambled, never as typed, and unscrambles to it.
  const QByteArray stored =
      kw::test::RunProgram("sqlite3", {db, "SELECT PopPassword FROM mailaccts"}).out.trimmed();
  EXPECT_FALSE(stored.isEmpty());
  EXPECT_FALSE(stored.contains("secret"));
  // Decrypting with the key the suite keeps shows that the stored bytes can be turned back into
  // the password; the checks above show only that they are not the plain text.
  kw::mail::TVardEncryption decrypt;
  decrypt.Key = kw::mail::TVardEncryption::StoredKey();
  decrypt.Action = kw::mail::atDecryption;
  decrypt.Input = stored;
  decrypt.Execute();
  EXPECT_EQ(decrypt.Output, "secret-pw");

  // Queued before the window opens, since the question comes from the Delete button inside the
  // handler below.
  script_->AnswerMessage(mrYes);
  script_->OnModal([](QDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>("BtnDelete"), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>("SetupOkBtn"), Qt::LeftButton);
    return dialog.result();
  });
  MnForm->MnBtnSetupClick();
  EXPECT_EQ(accounts(), "");
  EXPECT_TRUE(script_->Messages().last().startsWith("Are you sure you want to delete\r\nsmtp.example.org"));

  // An account typed in full and closed with the window's OK (not the small one) is kept; Add
  // with nothing typed adds nothing.
  script_->OnModal([](QDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>("BtnAdd"), Qt::LeftButton);
    QTest::keyClicks(dialog.findChild<QLineEdit*>("DBEditSmtpServer"), "smtp.example.net");
    QTest::keyClicks(dialog.findChild<QLineEdit*>("DBEditPopUserName"), "bob");
    QTest::mouseClick(dialog.findChild<QPushButton*>("SetupOkBtn"), Qt::LeftButton);
    return dialog.result();
  });
  MnForm->MnBtnSetupClick();
  // The last field is blank because the dial-up box was not touched this time; with a click on it
  // the first account had 1 there.
  EXPECT_EQ(accounts(), "smtp.example.net|bob|");
  script_->OnModal([](QDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>("BtnAdd"), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>("SetupOkBtn"), Qt::LeftButton);
    return dialog.result();
  });
  MnForm->MnBtnSetupClick();
  // Unchanged from before: the row begun by Add was dropped and not stored with empty fields.
  EXPECT_EQ(accounts(), "smtp.example.net|bob|");
}

// The Num Lock and Caps Lock sections show the keyboard's state at start and after every key
// released; where the state cannot be read they keep what was known last.
TEST_F(SuiteTest, LockSectionsFollowTheKeyboard) {
  std::optional<kw::ui::TLockState> keyboard = kw::ui::TLockState{false, true};
  kw::ui::SetLockStateReader([&] { return keyboard; });
  // Takes the reader away on every way out, also after a failed assertion. The reader refers to
  // the local variable above, which is declared earlier and so outlives this object.
  const struct PutBack {
    ~PutBack() { kw::ui::SetLockStateReader({}); }
  } putBack;
  Start();
  THeaderControl& status = *MnForm->Words->WpStatusBar;
  const auto shown = [&] { return status.SectionText(2) + "|" + status.SectionText(3); };
  EXPECT_EQ(shown(), "nonum|CAPS") << "read at start";
  // The steps build on one another. The released key need not be a lock key, as A and Shift show:
  // each release reads the state anew. In the third step nothing can be read, so the sections must
  // still show the second step's result.
  const struct {
    std::optional<kw::ui::TLockState> state;
    Qt::Key released;
    const char* expected;
  } steps[] = {{kw::ui::TLockState{true, false}, Qt::Key_CapsLock, "NUM|caps"},
               {kw::ui::TLockState{false, false}, Qt::Key_A, "nonum|caps"},
               {std::nullopt, Qt::Key_NumLock, "nonum|caps"},
               {kw::ui::TLockState{true, true}, Qt::Key_Shift, "NUM|CAPS"}};
  for (const auto& step : steps) {
    keyboard = step.state;
    QTest::keyRelease(MnForm->Words->RichEdit, step.released);
    EXPECT_EQ(shown(), step.expected) << step.expected;
  }
}

// A click on the Num Lock or Caps Lock section switches that key and shows it; where the keys
// cannot be switched the section stays as it was.
TEST_F(SuiteTest, LockSectionsSwitchTheirKeys) {
  kw::ui::TLockState keyboard{true, false};
  bool switchable = true;
  kw::ui::SetLockStateReader([&] { return std::optional<kw::ui::TLockState>(keyboard); });
  // Stands in for the keyboard: it takes the new state and answers whether it could be set. With
  // switchable off it changes nothing and says so.
  kw::ui::SetLockStateWriter([&](const kw::ui::TLockState& state) {
    if (switchable) keyboard = state;
    return switchable;
  });
  const struct PutBack {
    ~PutBack() {
      kw::ui::SetLockStateReader({});
      kw::ui::SetLockStateWriter({});
    }
  } putBack;
  Start();
  THeaderControl& status = *MnForm->Words->WpStatusBar;
  const auto shown = [&] { return status.SectionText(2) + "|" + status.SectionText(3); };
  EXPECT_EQ(shown(), "NUM|caps");
  // Section 3 is Caps Lock and section 2 Num Lock. The writer gets both states at once, so each
  // click must hand on the other key's state unchanged.
  MnForm->Words->WpStatusBarSectionClick(3);
  EXPECT_EQ(shown(), "NUM|CAPS");
  EXPECT_TRUE(keyboard.capsLock);
  MnForm->Words->WpStatusBarSectionClick(2);
  EXPECT_EQ(shown(), "nonum|CAPS");
  EXPECT_FALSE(keyboard.numLock);
  switchable = false;
  // The click asks for Num Lock again, and the refusal must not leave the section showing a state
  // the keyboard does not have.
  MnForm->Words->WpStatusBarSectionClick(2);
  EXPECT_EQ(shown(), "nonum|CAPS");
}

TEST_F(SuiteTest, PrintWritesTheDocumentAsAPdfJobNamedAfterItsTab) {
  const QString out = dir_.path() + "/printed";
  QDir().mkpath(out);
  // Sends print jobs as PDF files into this folder instead of to a printer. The variable is
  // cleared right after the printing and before the assertions, so that an early return does not
  // leave it to later tests.
  qputenv("KW_PRINT_TO_PDF", out.toUtf8());
  Start();
  EXPECT_EQ(MnForm->Words->WpStatusBar->SectionText(1), "Line 1  Col 1");
  Type(MnForm->Words->RichEdit, "Printed words");
  script_->AnswerPrint(kw::ui::TPrintDialog{});
  MnForm->Words->WpBtnFilePrintClick();
  qunsetenv("KW_PRINT_TO_PDF");
  const QStringList pdfs = QDir(out).entryList({"*.pdf"}, QDir::Files);
  ASSERT_EQ(pdfs.size(), 1);
  // The dash makes pdftotext write to its standard output. Looking for the words in it proves that
  // the page holds text and is not blank.
  const auto text = kw::test::RunProgram("pdftotext", {out + "/" + pdfs[0], "-"});
  EXPECT_TRUE(text.out.contains("Printed words"));
}

TEST_F(SuiteTest, PopupMenuInsertsFilesAndFormatsParagraphs) {
  Start();
  Type(MnForm->Words->RichEdit, "AB");
  // Puts the caret between the two letters with nothing selected, so the files must go in there
  // and replace neither letter.
  MnForm->Words->RichEdit->SetSelStart(1);
  MnForm->Words->RichEdit->SetSelLength(0);
  kw::test::WriteFile(app_ + "Docs/part.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 {\\b bold}}");
  kw::test::WriteFile(app_ + "Docs/plain.txt", "plain ");
  script_->ChooseFile(app_ + "Docs/part.rtf");
  DataMod->Words->InsertFile1->trigger();
  script_->ChooseFile(app_ + "Docs/plain.txt");
  DataMod->Words->InsertFile1->trigger();  // no rich-text header: comes in as plain text
  // The caret moves behind each inserted piece: "A", then "bold" from the rich text, then "plain "
  // with its blank, and last the "B" that was pushed along.
  EXPECT_EQ(MnForm->Words->RichEdit->Text(), "Aboldplain B");
  EXPECT_EQ(script_->Log().first(), "open: Select File to Insert");

  DataMod->Words->Center1->trigger();
  EXPECT_EQ(MnForm->Words->RichEdit->Paragraph().Alignment(), kw::richedit::taCenter);
  DataMod->Words->Bullet1->trigger();
  EXPECT_EQ(MnForm->Words->RichEdit->Paragraph().Numbering(), kw::richedit::nsBullet);
  // Setting the bullet takes the paragraph out of the centre again, so the two formats are not
  // kept together here.
  EXPECT_EQ(MnForm->Words->RichEdit->Paragraph().Alignment(), kw::richedit::taLeftJustify);
  MnForm->Words->WpBtnFileNewClick();
  MnForm->Words->PageControl1->SetActivePage(MnForm->Words->PageControl1->Pages(0));
  EXPECT_TRUE(DataMod->Words->Bullet1->isChecked());  // the tab change checks the caret paragraph's item
}

TEST_F(SuiteTest, ClosingTheOnlyDocumentLeavesAnEmptyOneWithTheDefaultFormat) {
  Start();
  Type(MnForm->Words->RichEdit, "item");
  // Leaves the paragraph with a history of bullet and centring, because the last document is
  // emptied and not replaced, and its old format could stay on the empty paragraph.
  DataMod->Words->Bullet1->trigger();
  DataMod->Words->Center1->trigger();
  DataMod->Words->Bullet1->trigger();
  script_->AnswerMessage(mrNo);
  MnForm->Words->WpBtnFileCloseClick();
  // Typing makes the format of the empty paragraph count: a leftover bullet or centring would now
  // belong to the new text.
  Type(MnForm->Words->RichEdit, "plain again");
  EXPECT_EQ(MnForm->Words->RichEdit->Text(), "plain again");
  EXPECT_EQ(MnForm->Words->RichEdit->Paragraph().Numbering(), kw::richedit::nsNone);
  EXPECT_EQ(MnForm->Words->RichEdit->Paragraph().Alignment(), kw::richedit::taLeftJustify);
  EXPECT_TRUE(DataMod->Words->Left1->isChecked());
}

TEST_F(SuiteTest, SearchReplaceTakesTheKeysTypedNext) {
  Start();
  Type(MnForm->Words->RichEdit, "cat");
  auto* find = FindReplaceForm->findChild<QLineEdit*>("FEdit");
  // Shown, then the user goes back to the document: the button brings the Find box back too.
  for (const char* typed : {"dog", "s"}) {
    // Sets the starting point for each round: the document has the focus, and in the second round
    // the Find window is already open behind it.
    MnForm->activateWindow();
    MnForm->Words->RichEdit->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(MnForm->Words->WpBtnReplace, Qt::LeftButton);
    QApplication::processEvents();
    // Without a given widget the keys go wherever the focus is. Had the button not moved it, they
    // would have ended up in the document, and "cat" would have changed.
    QTest::keyClicks(nullptr, typed);  // to whatever has the keyboard focus
  }
  // The second round adds its letter to the first word, so the box keeps its text when it is
  // brought back.
  EXPECT_EQ(find->text(), "dogs");
  EXPECT_EQ(MnForm->Words->RichEdit->Text(), "cat");
  FindReplaceForm->hide();
}

TEST_F(SuiteTest, DocumentAndSettingsTabsLookLikeTheMainTabs) {
  Start();
  const TExtPageControl* main = MnForm->MnPageControl;
  for (const TExtPageControl* pages : {MnForm->Words->PageControl1, SetupForm->SetupPageControl}) {
    EXPECT_EQ(pages->TabActiveColor(), main->TabActiveColor()) << pages->objectName().toStdString();
    EXPECT_EQ(pages->TabInactiveColor(), main->TabInactiveColor()) << pages->objectName().toStdString();
    EXPECT_EQ(pages->TabActiveFont(), main->TabActiveFont());
    EXPECT_EQ(pages->TabInactiveFont(), main->TabInactiveFont());
  }
  // The main tabs take their colours from the palette, so all three page controls follow the
  // desktop's theme and not fixed values.
  EXPECT_EQ(main->TabActiveColor(), main->palette().color(QPalette::ToolTipBase));
  EXPECT_EQ(main->TabInactiveColor(), main->palette().color(QPalette::Base));
}

TEST_F(SuiteTest, ProgramChoosersListProgramsFromUsrBinAndPgpIsGpg) {
  Start();
  EXPECT_EQ(SetupForm->EditPgpExe->text(), QStandardPaths::findExecutable("gpg"));
  EXPECT_FALSE(SetupForm->EditPgpExe->text().isEmpty());
  for (const char* name : {"EditPgpExe", "EditMixExe"}) {
    // The file window opens from inside the settings window when its field is clicked, so this
    // answer must be waiting before that click is made.
    script_->ChooseFile("/usr/bin/true");
    script_->OnModal([&](QDialog& dialog) {
      QTest::mouseClick(dialog.findChild<QLineEdit*>(name), Qt::LeftButton);
      QTest::mouseClick(dialog.findChild<QPushButton*>("SetupOkBtn"), Qt::LeftButton);
      return dialog.result();
    });
    MnForm->MnBtnSetupClick();
    const kw::ui::TFileDialog& asked = script_->LastFileDialog();
    // The chooser starts in the programs' folder, and programs have no common extension, so it
    // limits the list by the right to execute and leaves the filter empty.
    EXPECT_EQ(asked.InitialDir, "/usr/bin") << name;
    EXPECT_EQ(asked.Filter, "") << name;
    EXPECT_TRUE(asked.ExecutablesOnly) << name;
  }
  // Each pass through the loop stores its own line, so the two fields do not write to the same
  // setting.
  EXPECT_EQ(StoredLine(32), "/usr/bin/true");
  EXPECT_EQ(StoredLine(40), "/usr/bin/true");
}

// Every button of the top panel and the Words bar shows an icon of its own from the icon theme (the
// fallback theme when the desktop has none), so no two buttons look alike.
TEST_F(SuiteTest, ButtonsShowTheirOwnThemeIcons) {
  Start();
  QMap<QString, QString> iconOf;
  for (QWidget* bar : {MnForm->findChild<QWidget*>("MnPanel"), MnForm->findChild<QWidget*>("PnlWpBtns")}) {
    ASSERT_NE(bar, nullptr);
    for (QToolButton* button : bar->findChildren<QToolButton*>()) {
      const QIcon icon = button->icon();
      // An icon can have a name and still draw nothing, so the picture and the name are checked
      // separately.
      EXPECT_FALSE(icon.pixmap(24).isNull()) << button->objectName().toStdString();
      EXPECT_TRUE(QIcon::hasThemeIcon(icon.name())) << button->objectName().toStdString();
      EXPECT_FALSE(iconOf.values().contains(icon.name()))
          << button->objectName().toStdString() << " shares " << icon.name().toStdString();
      iconOf[button->objectName()] = icon.name();
    }
  }
  // Guards the loop above, which would pass without a single check if a panel had no buttons. It
  // changes when a button is added to either bar or taken away.
  EXPECT_EQ(iconOf.size(), 19);
  EXPECT_EQ(iconOf["WpBtnFilePrint"], "document-print");
  EXPECT_EQ(iconOf["WpBtnReplace"], "edit-find-replace");
  EXPECT_EQ(iconOf["WpBtnFileEmail"], "mail-send");
  EXPECT_EQ(iconOf["MnBtnExit"], "application-exit");
  // The settings window shares this picture on purpose, since both buttons choose a font. It lies
  // outside the two bars, so the rule about different icons does not cover it.
  EXPECT_EQ(SetupForm->BtnFont->icon().name(), iconOf["WpBtnFont"]);
}

// The connect button dials a pppd peer through a recording pon, the caption follows, and the
// mail-check timer has its handler; the modem port is a pseudo-terminal.
TEST_F(SuiteTest, ConnectButtonDialsAPeerAndTheCaptionFollows) {
  QTemporaryDir ppp;
  ASSERT_TRUE(QDir(ppp.path()).mkpath("peers"));
  kw::test::WriteFile(ppp.path() + "/peers/provider", "/dev/ttyS0\n");
  // Opens the controlling side of a pseudo-terminal, whose other side plays the modem port. Access
  // has to be granted and the pair unlocked before that other side can be opened, and this side
  // stays open until the suite has stopped.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // The byte arrays copy their values. That matters for ptsname, whose result lies in a static
  // buffer that the next call may overwrite.
  const std::pair<const char*, QByteArray> env[] = {
      {"KW_COM1", ::ptsname(master)},
      {"KW_LOCK_DIR", ppp.path().toUtf8()},
      {"KW_PPP_PEERS", (ppp.path() + "/peers").toUtf8()},
      {"KW_PPP_STATE", (ppp.path() + "/state").toUtf8()},
      {"KW_PPP_LOG", (ppp.path() + "/log").toUtf8()},
      {"KW_PPP_ON", kw::test::SourcePath("tests/peers/pon_record.sh").toUtf8()},
      {"KW_PPP_OFF", kw::test::SourcePath("tests/peers/poff_record.sh").toUtf8()}};
  // Set before the start, so that the suite finds the port, the peer files and the recording
  // scripts from its first look on.
  for (const auto& [name, value] : env) qputenv(name, value);
  Start();
  EXPECT_TRUE(DataMod->TimerCkMail->OnTimer);
  ASSERT_TRUE(MnForm->BtnNetConnect->isEnabled());
  // One handler for two clicks: only connecting asks which peer to use, the second click hangs up
  // without a window.
  script_->OnModal([](QDialog& picker) {
    EXPECT_EQ(picker.windowTitle(), "  Select Dial Up connection");
    picker.findChild<QPushButton*>("BtnOK")->click();
    return picker.result();
  });
  QTest::mouseClick(MnForm->BtnNetConnect, Qt::LeftButton);
  EXPECT_EQ(MnForm->windowTitle(), " Ze Ruzava 1.5 -         Connected - provider");
  QTest::mouseClick(MnForm->BtnNetConnect, Qt::LeftButton);
  EXPECT_EQ(MnForm->windowTitle(), " Ze Ruzava 1.5");
  // The recording scripts write down how they were called. The log shows that the same peer was
  // hung up that was dialled, and that each happened once.
  EXPECT_EQ(kw::test::ReadFile(ppp.path() + "/log"), "pon provider\npoff provider\n");
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Unexpected().join('\n').toStdString();
  // The suite is stopped before the variables are removed and the terminal is closed, so it does
  // not lose its port or settings while still running.
  Stop();
  for (const auto& [name, value] : env) qunsetenv(name);
  ::close(master);
}

// Add to contacts never keeps a cut address: one longer than the contact's field is refused.
TEST_F(SuiteTest, AContactIsNeverAddedWithACutAddress) {
  Start();
  const QString longAddress = QStringLiteral("jane.example-smith.without-reply-to@research.subdivision.example.co.uk");
  // The shipped data may hold contacts already, so the count is compared with this number and not
  // with 0.
  const int contacts = DataMod->CbContTbl.RecordCount();
  MnForm->Contacts->AddContactWithEMail(longAddress);
  ASSERT_EQ(script_->Messages().size(), 1);
  // The message names the address in full, so the user can see which one was refused and shorten
  // it or enter it elsewhere.
  EXPECT_TRUE(script_->Messages().first().contains(longAddress));
  EXPECT_EQ(script_->Unexpected(), QStringList());
  EXPECT_EQ(DataMod->CbContTbl.RecordCount(), contacts);
}
