#include <QDialog>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QDir>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"
#include "platform/core/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GradientForm.h"
#include "platform/ui/Placement.h"
#include "platform/ui/Icons.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/DialogProbes.h"
#include "tests/support/QueuedInput.h"

#include <sys/stat.h>

using namespace kw::ui;

TEST(MainThread, SendRunsOnTheMainThreadAndTimesOut) {
  std::atomic<bool> ranOnMain{false};
  bool sent = false;
  std::thread worker([&] { sent = kw::core::SendToMainThread([&] { ranOnMain = kw::core::IsMainThread(); }, 5000); });
  while (!sent && !ranOnMain) kw::core::ProcessMessages();
  worker.join();
  EXPECT_TRUE(sent);
  EXPECT_TRUE(ranOnMain);

  // Nobody pumps the queue: the send gives up and the job never runs afterwards.
  bool ran = false, result = true;
  std::thread late([&] { result = kw::core::SendToMainThread([&] { ran = true; }, 50); });
  late.join();
  kw::core::ProcessMessages();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
}

TEST(Timer, IntervalZeroStopsAndChangesRestart) {
  kw::core::TTimer timer;
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetInterval(0);
  for (int i = 0; i < 20; ++i) kw::core::ProcessMessages(), std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ticks, 0);
  timer.SetInterval(5);
  for (int i = 0; i < 200 && ticks == 0; ++i) kw::core::ProcessMessages(), std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(ticks, 0);
}

// Setting what is set again must not start the countdown afresh: the remaining time only falls.
TEST(Timer, SettingTheSameAgainKeepsTheCountdown) {
  kw::core::TTimer timer;
  timer.SetInterval(3600000);
  const int started = timer.RemainingTime();
  ASSERT_GT(started, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return timer.RemainingTime() < started; }));
  const int later = timer.RemainingTime();
  timer.SetEnabled(true);
  EXPECT_LE(timer.RemainingTime(), later);
  timer.SetInterval(3600000);
  EXPECT_LE(timer.RemainingTime(), later);
  timer.SetEnabled(false);
  EXPECT_EQ(timer.RemainingTime(), -1);
  timer.SetEnabled(true);
  EXPECT_GT(timer.RemainingTime(), 0) << "enabling a stopped timer starts it";
}

TEST(ScriptedDialogs, AnswersInOrderAndRecordsTheUnexpected) {
  TScriptedDialogs script;
  script.AnswerMessage(mrNo);
  script.AnswerInput(QString("typed"));
  script.AnswerInput(std::nullopt);
  script.ChooseFile("/tmp/a.kwd");
  EXPECT_EQ(MessageDlg("Save changes?", TMsgDlgType::mtConfirmation, mbYesNoCancel), mrNo);
  QString value = "old";
  EXPECT_TRUE(InputQuery("Cap", "Prompt", value));
  EXPECT_EQ(value, "typed");
  EXPECT_FALSE(InputQuery("Cap", "Again", value));
  EXPECT_EQ(value, "typed");  // Cancel leaves the text
  TFileDialog open;
  open.Title = "Open";
  EXPECT_TRUE(Dialogs().OpenFile(open));
  EXPECT_EQ(open.FileName, "/tmp/a.kwd");
  ShowMessage("Done");
  EXPECT_TRUE(script.AllAnswered());
  EXPECT_TRUE(script.Unexpected().isEmpty());
  EXPECT_EQ(MessageDlg("Unscripted", TMsgDlgType::mtWarning, mbOKCancel), mrCancel);
  EXPECT_EQ(script.Unexpected(), QStringList{"message: Unscripted"});
  EXPECT_EQ(script.Messages(), (QStringList{"Save changes?", "Done", "Unscripted"}));
}

TEST(ScriptedDialogs, ModalWindowIsDrivenByTheHandler) {
  TScriptedDialogs script;
  QDialog dialog;
  dialog.setWindowTitle("Name");
  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName("EditName");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(edit);
  layout->addWidget(buttons);
  script.OnModal([](QDialog& d) {
    d.findChild<QLineEdit*>("EditName")->setText("Smith");
    d.accept();
    return d.result() == QDialog::Accepted ? mrOk : mrCancel;
  });
  EXPECT_EQ(ShowModal(dialog), mrOk);
  EXPECT_EQ(edit->text(), "Smith");
  EXPECT_EQ(script.Log(), QStringList{"modal: Name"});
}

// Dialogs shown over an active main window.
class DialogPlacement : public testing::Test {
 protected:
  DialogPlacement() {
    main.setGeometry(100, 50, 600, 500);  // on the 800 x 600 offscreen screen
    main.show();
    QApplication::setActiveWindow(&main);
  }
  TScriptedDialogs script;
  QWidget main;
};

// A box asked for after the main window has hidden (a closing program) belongs to no hidden window:
// one that did would keep the program from ending once the box is gone.
TEST(DialogOwner, IsNeverAHiddenWindow) {
  QWidget main;
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  EXPECT_EQ(DialogOwner(), &main);
  main.hide();
  // The window system may go on calling it active (X11 without a window manager does).
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  QApplication::setActiveWindow(&main);
  QT_WARNING_POP
  EXPECT_EQ(DialogOwner(), nullptr);
  QWidget other;
  other.show();
  EXPECT_EQ(DialogOwner(), &other);
}

// A dialog without an owner belongs to the window behind it and opens over its middle; one the
// program placed keeps its place.
TEST_F(DialogPlacement, ADialogOpensOverTheMiddleOfTheWindowBehindIt) {
  QDialog dialog;
  dialog.resize(300, 200);
  QPoint centre;
  QWindow* transient = nullptr;
  script.OnModal([&](QDialog& d) {
    centre = d.frameGeometry().center();
    transient = d.windowHandle()->transientParent();
    return int(mrOk);
  });
  ShowModal(dialog);
  EXPECT_LE((centre - main.frameGeometry().center()).manhattanLength(), 1);
  EXPECT_EQ(transient, main.windowHandle());
  EXPECT_EQ(dialog.parentWidget(), nullptr);  // the window behind never owns, nor deletes, it

  QDialog placed;
  placed.resize(300, 200);
  placed.move(10, 20);
  QPoint where;
  script.OnModal([&](QDialog& d) {
    where = d.pos();
    return int(mrOk);
  });
  ShowModal(placed);
  EXPECT_EQ(where, QPoint(10, 20));
}

// Over a window at the screen's edge a dialog opens as near its middle as the screen allows, wholly
// on the screen.
TEST_F(DialogPlacement, ADialogOverAWindowAtTheEdgeOpensWhollyOnTheScreen) {
  const QRect screen = main.screen()->availableGeometry();
  for (const QRect& owner : {QRect(10, 10, 200, 100), QRect(screen.right() - 150, screen.bottom() - 80, 150, 80)}) {
    main.setGeometry(owner);
    QDialog dialog;
    dialog.resize(300, 200);
    QRect shown;
    script.OnModal([&](QDialog& d) {
      shown = d.frameGeometry();
      return int(mrOk);
    });
    ShowModal(dialog);
    EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y();
  }
}

// Over an owner standing out past any corner of the screen, a dialog opens wholly on the screen
// against that corner: centred over the owner, or at a fixed offset from it.
class DialogAtACorner : public DialogPlacement, public testing::WithParamInterface<Qt::Corner> {};

TEST_P(DialogAtACorner, OpensWhollyOnTheScreenInThatCorner) {
  const QRect area = main.screen()->availableGeometry();
  const bool right = GetParam() == Qt::TopRightCorner || GetParam() == Qt::BottomRightCorner;
  const bool bottom = GetParam() == Qt::BottomLeftCorner || GetParam() == Qt::BottomRightCorner;
  QRect owner(0, 0, 240, 160);
  owner.moveLeft(right ? area.right() - 120 : area.left() - 120);
  owner.moveTop(bottom ? area.bottom() - 80 : area.top() - 80);
  main.setGeometry(owner);
  for (const bool offset : {false, true}) {
    QDialog dialog;
    dialog.resize(300, 200);
    // As the mail pickers place themselves: right of and below the owner's corner.
    if (offset) dialog.move(main.geometry().left() + 200, main.geometry().top() + 105);
    QRect shown;
    script.OnModal([&](QDialog& d) {
      shown = d.frameGeometry();
      return int(mrOk);
    });
    ShowModal(dialog);
    EXPECT_TRUE(area.contains(shown)) << "offset " << offset << ": " << shown.x() << "," << shown.y();
    if (!offset) {
      EXPECT_EQ(right ? shown.right() : shown.left(), right ? area.right() : area.left());
      EXPECT_EQ(bottom ? shown.bottom() : shown.top(), bottom ? area.bottom() : area.top());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corners, DialogAtACorner,
                         testing::Values(Qt::TopLeftCorner, Qt::TopRightCorner, Qt::BottomLeftCorner,
                                         Qt::BottomRightCorner));

// A window stored on a larger screen comes back wholly on this one; one stored on it keeps its spot.
TEST(WindowPlacement, AStoredSpotBeyondTheScreenIsBroughtOntoIt) {
  QWidget window;
  window.resize(400, 300);
  const QRect area = window.screen()->availableGeometry();
  window.move(area.right() + 700, area.bottom() + 400);
  KeepOnScreen(window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.frameGeometry().bottomRight(), area.bottomRight());

  QWidget larger;
  larger.resize(area.width() + 100, area.height() + 100);
  larger.move(area.left() - 500, area.top() + 50);
  KeepOnScreen(larger);
  EXPECT_EQ(larger.pos(), area.topLeft()) << "the top left corner on the screen";

  QWidget stored;
  stored.resize(200, 100);
  stored.move(area.left() + 30, area.top() + 40);
  KeepOnScreen(stored);
  EXPECT_EQ(stored.pos(), QPoint(area.left() + 30, area.top() + 40));
}

// A window is placed at the size it shows at: one made smaller than its layout needs (a pick list
// fitted to its columns) or than its caption still opens over the middle of the window behind it.
TEST_F(DialogPlacement, AWindowThatGrowsOnShowingStillOpensOverTheMiddle) {
  QDialog wideList;
  auto* list = new QLabel(&wideList);
  list->setMinimumWidth(700);
  (new QVBoxLayout(&wideList))->addWidget(list);
  wideList.resize(300, 200);
  TGradientForm longCaption;
  longCaption.setWindowTitle(QStringLiteral("  A caption far wider than the small window that carries it"));
  longCaption.resize(120, 80);

  for (QDialog* dialog : {static_cast<QDialog*>(&wideList), static_cast<QDialog*>(&longCaption)}) {
    QRect shown;
    script.OnModal([&](QDialog& d) {
      shown = d.frameGeometry();
      return int(mrOk);
    });
    ShowModal(*dialog);
    EXPECT_GT(shown.width(), 300) << dialog->windowTitle().toStdString();
    EXPECT_LE((shown.center() - main.frameGeometry().center()).manhattanLength(), 1)
        << dialog->windowTitle().toStdString();
  }
}

// Message boxes are dialogs to the window manager: a title and a close box, nothing to minimise or
// maximise.
TEST(MessageBoxes, CarryDialogHints) {
  for (const bool dlg : {false, true}) {
    Qt::WindowFlags flags;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      flags = box->windowFlags();
      box->button(QMessageBox::Ok)->click();
    });
    if (dlg)
      MessageDlg("Saved.", TMsgDlgType::mtInformation, mbOK);
    else
      ShowMessage("Saved.");
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint) && flags.testFlag(Qt::WindowTitleHint) &&
                flags.testFlag(Qt::WindowCloseButtonHint))
        << dlg;
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint) || flags.testFlag(Qt::WindowMaximizeButtonHint)) << dlg;
  }
}

// A box with a short text ("OK", "Cancel requested") is as wide as its title needs.
TEST(MessageBoxes, AreWideEnoughForTheirTitle) {
  const QString before = ApplicationTitle();
  SetApplicationTitle(QStringLiteral("Ze Ruzava 1.5"));
  for (const bool dlg : {false, true}) {
    int width = 0, needed = 0;
    QString title;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      width = box->width();
      title = box->windowTitle();
      needed = CaptionWidth(*box, title);
      box->button(QMessageBox::Ok)->click();
    });
    if (dlg)
      MessageDlg("OK", TMsgDlgType::mtInformation, mbOK);
    else
      ShowMessage("OK");
    EXPECT_EQ(title, dlg ? "Information" : "Ze Ruzava 1.5");
    EXPECT_GE(width, needed) << dlg << " " << title.toStdString();
  }
  SetApplicationTitle(before);
}

// Text from outside (a far station's name, a subject) shows as it stands, tags and all, in message
// boxes and in labels; a label that asks for rich text (a link) keeps it.
TEST(MessageBoxes, ShowOutsideTextAsItStands) {
  const QString text = QStringLiteral("From <h1>BIG FAX</h1>");
  for (const bool dlg : {false, true}) {
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      ASSERT_NE(label, nullptr);
      format = label->textFormat();
      shown = label->text();
      box->button(QMessageBox::Ok)->click();
    });
    if (dlg)
      MessageDlg(text, TMsgDlgType::mtInformation, mbOK);
    else
      ShowMessage(text);
    EXPECT_EQ(format, Qt::PlainText) << dlg;
    EXPECT_EQ(shown, text) << dlg;
  }

  QWidget window;
  auto* plain = new QLabel(text, &window);
  auto* link = new QLabel(QStringLiteral("<a href=\"x\">x</a>"), &window);
  link->setTextFormat(Qt::RichText);
  (new QVBoxLayout(&window))->addWidget(plain);
  window.layout()->addWidget(link);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(plain->textFormat(), Qt::PlainText);
  EXPECT_GE(plain->sizeHint().width(), plain->fontMetrics().horizontalAdvance(text)) << "the tags are shown";
  EXPECT_EQ(link->textFormat(), Qt::RichText);
  EXPECT_EQ(PlainToolTip(QStringLiteral("/dev/<b>x</b>")), Qt::convertFromPlainText(QStringLiteral("/dev/<b>x</b>")));
  EXPECT_EQ(PlainToolTip(QStringLiteral("/dev/sda1")), QStringLiteral("/dev/sda1"));
}

// A box shows the caption it is given, else its type's.
TEST(MessageBoxes, ShowTheCaptionGivenElseTheirType) {
  const auto captionOf = [](const std::function<void()>& show) {
    QString title;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      box->button(QMessageBox::Ok)->click();
    });
    show();
    return title;
  };
  EXPECT_EQ(captionOf([] { MessageDlg("Bad CRC for file a.txt", TMsgDlgType::mtError, mbOK, "CRC Error"); }), "CRC Error");
  EXPECT_EQ(captionOf([] { MessageDlg("Disk full", TMsgDlgType::mtError, mbOK); }), "Error");
  EXPECT_EQ(captionOf([] { MessageDlg("Disk full", TMsgDlgType::mtError, mbOK, QString()); }), "Error");

  TScriptedDialogs script;
  script.AnswerMessage(mrOk);
  script.AnswerMessage(mrOk);
  MessageDlg("Replace existing file a.txt?", TMsgDlgType::mtConfirmation, mbYes | mbNo, "File Exists Alert");
  MessageDlg("Sure?", TMsgDlgType::mtConfirmation, mbYes | mbNo);
  EXPECT_EQ(script.Captions(), (QStringList{"File Exists Alert", "Confirm"}));
}

// A box asked for while no window is active (as just after a file chooser closed) belongs to the
// modal window in use and opens over its middle, not over some other window of the program.
TEST_F(DialogPlacement, ABoxWithNoActiveWindowOpensOverTheModalWindowInUse) {
  QWidget corner;  // a small window in the screen's corner, as a status window
  corner.setGeometry(650, 520, 120, 60);
  corner.show();
  QDialog owner;
  owner.setGeometry(380, 300, 300, 200);  // inside the 800 x 600 offscreen screen, off the main window's middle
  QRect box, ownerFrame;
  QTimer::singleShot(0, &owner, [&] {
    ownerFrame = owner.frameGeometry();
    QApplication::setActiveWindow(nullptr);
    QTimer::singleShot(0, [&] {
      auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(shown, nullptr);
      box = shown->frameGeometry();
      shown->button(QMessageBox::Yes)->click();
    });
    DialogService* scripted = InstallDialogService(nullptr);  // the real boxes
    MessageDlg("Overwrite and delete the file?", TMsgDlgType::mtConfirmation, mbYes | mbNo);
    InstallDialogService(scripted);
    owner.accept();
  });
  owner.exec();
  ASSERT_FALSE(box.isNull());
  EXPECT_LE((box.center() - ownerFrame.center()).manhattanLength(), 2) << box.x() << "," << box.y();
}

// A notice that comes while some passing window of the program is active (a Find window, a
// contact form) outlives that window: its text stays until the user closes it, and the one waiting
// for its end hears of it once.
TEST_F(DialogPlacement, ANoticeOutlivesTheWindowThatWasActiveWhenItCame) {
  auto* passing = new QDialog(&main);
  passing->show();
  QApplication::setActiveWindow(passing);
  int closed = 0;
  DialogService* scripted = InstallDialogService(nullptr);  // the real boxes
  ShowNotice(QStringLiteral("You have mail"), [&closed] { ++closed; });
  InstallDialogService(scripted);
  QMessageBox* notice = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(window); box && box->text() == QStringLiteral("You have mail")) notice = box;
  ASSERT_NE(notice, nullptr);
  const QPointer<QMessageBox> shown(notice);
  EXPECT_FALSE(notice->isModal());
  delete passing;
  QTest::qWait(0);
  ASSERT_TRUE(shown) << "the notice went with the window that was active";
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(closed, 0);
  shown->button(QMessageBox::Ok)->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown; }));
  EXPECT_EQ(closed, 1);
}

// A question whose text is taller than the screen (a key block of many keys) opens wholly on the
// screen: the text scrolls, Yes and No stay in sight, and Return, sent through the event queue,
// presses the default button the user sees. A short question shows its text as it always did.
TEST_F(DialogPlacement, ABoxTallerThanTheScreenScrollsItsTextAndKeepsItsButtonsInSight) {
  QStringList lines{QStringLiteral("Add these 20 PGP keys to the public key ring?")};
  for (int i = 0; i < 150; ++i) lines << QStringLiteral("Fingerprint: %1").arg(i);
  const QRect area = main.screen()->availableGeometry();
  DialogService* scripted = InstallDialogService(nullptr);  // the real boxes
  for (const bool tall : {true, false}) {
    QRect shown, yes, no;
    bool scrolls = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      shown = box->frameGeometry();
      for (auto [button, rect] : {std::pair{QMessageBox::Yes, &yes}, std::pair{QMessageBox::No, &no}}) {
        QAbstractButton* b = box->button(button);
        *rect = QRect(b->mapToGlobal(QPoint()), b->size());
        EXPECT_TRUE(b->isVisible());
      }
      auto* view = box->findChild<QScrollArea*>(QStringLiteral("ScrolledTextArea"));
      scrolls = view && view->isVisible() &&
                QTest::qWaitFor([view] { return view->verticalScrollBar()->maximum() > 0; });
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    });
    const QString text = tall ? lines.join(QStringLiteral("\r\n")) : lines.first();
    EXPECT_EQ(MessageDlg(text, TMsgDlgType::mtConfirmation, mbYes | mbNo), mrYes) << tall;
    EXPECT_TRUE(area.contains(shown)) << tall << ": " << shown.height();
    EXPECT_TRUE(area.contains(yes) && shown.contains(yes) && area.contains(no) && shown.contains(no)) << tall;
    EXPECT_EQ(scrolls, tall);
  }
  InstallDialogService(scripted);
}

// A mail-check report that comes while a modal box is open does not go with that box: it can be
// closed while the box is open (a click through the window system, where modality holds), and one
// left open outlives the box.
TEST_F(DialogPlacement, ANoticeThatComesWhileAModalBoxIsOpenOutlivesIt) {
  DialogService* scripted = InstallDialogService(nullptr);
  const auto noticeOf = [](const QString& text) -> QMessageBox* {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(window); box && box->text() == text) return box;
    return nullptr;
  };
  int closed = 0;
  QPointer<QMessageBox> first, second;
  QDialog modal(&main);
  QTimer::singleShot(0, &modal, [&] {
    ShowNotice(QStringLiteral("You have mail"), [&closed] { ++closed; });
    ShowNotice(QStringLiteral("You have more mail"), [&closed] { ++closed; });
    first = noticeOf(QStringLiteral("You have mail"));
    second = noticeOf(QStringLiteral("You have more mail"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->parentWidget(), &modal);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    QAbstractButton* ok = second->button(QMessageBox::Ok);
    QTest::mouseClick(second->windowHandle(), Qt::LeftButton, {}, ok->mapTo(second, ok->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second; })) << "the notice took no click over the modal box";
    modal.reject();
  });
  modal.exec();
  InstallDialogService(scripted);
  QTest::qWait(0);
  ASSERT_TRUE(first) << "the notice went with the modal box";
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(closed, 1);
  first->button(QMessageBox::Ok)->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !first; }));
  EXPECT_EQ(closed, 2);
}

TEST(Application, ExceptionsFromHandlersBecomeErrorBoxesAndAbortIsSilent) {
  ASSERT_NE(Application(), nullptr);
  TScriptedDialogs script;
  script.AnswerMessage(mrOk);
  QObject target;
  QTimer::singleShot(0, &target, [] { throw kw::Exception("Disk full"); });
  QTimer::singleShot(0, &target, [] { throw kw::EAbort(); });
  for (int i = 0; i < 10; ++i) kw::core::ProcessMessages();
  EXPECT_EQ(script.Messages(), QStringList{"Disk full"});
}

// A small window shows its caption whole, as the window manager draws it beside the frame's buttons;
// a window of fixed size keeps its size.
TEST(GradientForm, ASmallWindowWidensForItsCaption) {
  TGradientForm form;
  form.setWindowTitle(QStringLiteral("  Print Calendar of the Whole Year"));
  auto* layout = new QVBoxLayout(&form);
  layout->addWidget(new QLabel(QStringLiteral("OK"), &form));
  form.resize(120, 80);
  form.show();
  QFont bold = QApplication::font();
  bold.setBold(true);
  EXPECT_GT(form.width(), QFontMetrics(bold).horizontalAdvance(QStringLiteral("Print Calendar of the Whole Year")) + 60);
  EXPECT_EQ(form.height(), 80);
  form.hide();
  form.show();  // showing again keeps the width it took
  EXPECT_EQ(form.width(), CaptionWidth(form, form.windowTitle()));

  TGradientForm fixed;
  fixed.setWindowTitle(form.windowTitle());
  fixed.setFixedSize(150, 60);
  fixed.show();
  EXPECT_EQ(fixed.size(), QSize(150, 60));
}

// A disabled flat button with a dark outlined glyph must not look as if it could be pressed.
TEST(Icons, DisabledStandardIconsAreClearlyFainter) {
  const auto ink = [](const QIcon& icon, QIcon::Mode mode) {
    const QImage image = icon.pixmap(24, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        sum += qAlpha(p) * (255 - qGray(p)) / 255.0;
      }
    return sum;
  };
  for (const QStyle::StandardPixmap which : {QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogInfoView}) {
    const QIcon icon = kw::ui::StandardIcon(which);
    const double normal = ink(icon, QIcon::Normal);
    ASSERT_GT(normal, 0) << which;
    EXPECT_LT(ink(icon, QIcon::Disabled), 0.6 * normal) << which;
  }
}

// A folder typed into the folder chooser that does not exist yet, whole or below the folder shown,
// is made and chosen, as a typed destination is.
TEST(FolderChooser, ATypedNewFolderIsMadeAndChosen) {
  QTemporaryDir dir;
  for (const QString& typed : {dir.path() + "/new/deeper", QString("below/shown")}) {
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      auto* edit = box->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(edit, nullptr);
      edit->setFocus();
      edit->setText(typed);
      QTest::keyClick(edit, Qt::Key_Return);
    });
    QString folder = dir.path();
    EXPECT_TRUE(kw::ui::Dialogs().SelectDirectory(folder)) << typed.toStdString();
    const QString expected = QDir(dir.path()).absoluteFilePath(typed);
    EXPECT_EQ(folder, expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
  }
}

// Where the user is to confirm a new folder, No keeps the chooser open and makes nothing.
TEST(FolderChooser, ATypedNewFolderIsMadeOnlyOnceConfirmed) {
  QTemporaryDir dir;
  const QString typed = dir.path() + "/asked";
  int asked = 0;
  const auto answer = [&](QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [&, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      ++asked;
      EXPECT_FALSE(QFileInfo::exists(typed));
      box->button(button)->click();
    });
  };
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    auto* edit = chooser->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->setText(typed);
    answer(QMessageBox::No);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(chooser->isVisible());
    answer(QMessageBox::Yes);
    QTest::keyClick(edit, Qt::Key_Return);
  });
  QString folder = dir.path();
  EXPECT_TRUE(Dialogs().SelectDirectory(folder, DialogService::TCreateFolder::AfterPrompt));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(folder, typed);
  EXPECT_TRUE(QFileInfo(typed).isDir());
}

// A name the save could not write, typed into the save chooser and Return pressed: the chooser
// tells why and stays open with the name, and nothing is made anywhere. A new name closes it.
struct SaveName {
  const char* name;
  std::function<QString(const QString& dir)> make;  // the name typed
  const char* reason;                                // empty: the name is taken
};

class SaveChooser : public testing::TestWithParam<SaveName> {};

TEST_P(SaveChooser, RefusesWhatTheSaveCannotWriteBeforeItCloses) {
  QTemporaryDir dir;
  const QString typed = GetParam().make(dir.path());
  const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
  const kw::test::TTypedIntoChooser chooser(typed);
  TFileDialog request;
  request.Title = "Save";
  request.InitialDir = dir.path();
  const bool saved = Dialogs().SaveFile(request);
  if (QString(GetParam().reason).isEmpty()) {
    EXPECT_TRUE(saved);
    EXPECT_EQ(request.FileName, typed);
    EXPECT_EQ(chooser.Shown, QStringList());
  } else {
    EXPECT_FALSE(saved);
    EXPECT_EQ(chooser.Shown, QStringList{QString("Cannot write \"%1\": %2.").arg(typed, GetParam().reason)});
    EXPECT_TRUE(chooser.OpenAfterBox);
    EXPECT_EQ(chooser.Kept, typed);
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, SaveChooser,
    testing::Values(
        SaveName{"NewName", [](const QString& dir) { return dir + "/letter.kwd"; }, ""},
        SaveName{"Pipe",
                 [](const QString& dir) {
                   const QString fifo = dir + "/out.kwd";
                   EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
                   return fifo;
                 },
                 "it is not an ordinary file"},
        SaveName{"LinkIntoAMissingFolder",
                 [](const QString& dir) {
                   const QString link = dir + "/letter.kwd";
                   EXPECT_TRUE(QFile::link(dir + "/gone/letter.kwd", link));
                   return link;
                 },
                 "the folder does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

// The font dialog carries a text colour: its Color button picks one, OK returns it with the font;
// Cancel leaves both as they were.
TEST(FontChooser, TheColourButtonChoosesTheTextColour) {
  for (const bool ok : {true, false}) {
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      auto* button = box->findChild<QPushButton*>("ColorButton");
      ASSERT_NE(button, nullptr);
      EXPECT_TRUE(button->isVisible());
      QTimer::singleShot(0, [] {
        auto* colours = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(colours, nullptr);
        colours->setCurrentColor(QColor(10, 120, 200));
        colours->accept();
      });
      QTest::mouseClick(button, Qt::LeftButton);
      box->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 20));
      ok ? box->accept() : box->reject();
    });
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    QColor colour(Qt::black);
    EXPECT_EQ(kw::ui::Dialogs().ChooseFont(font, colour), ok);
    EXPECT_EQ(colour, ok ? QColor(10, 120, 200) : QColor(Qt::black));
    EXPECT_EQ(font.family(), ok ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans"));
  }
}
