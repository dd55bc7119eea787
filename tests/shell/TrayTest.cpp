/*
 * Starts the suite for each test and checks the tray menu's items, the windows they open, and what
 * a click on the icon does to the main window and two timers. The tray is reached through DataMod,
 * so Start() must come before any use of Tray(). Triggering an item may only queue its work, so
 * the tests run the event queue before they look at the result. The windows are answered by a
 * handler that has to be given to script_ before the item is triggered.
 */
#include <QAction>
#include <QDate>
#include <QDialog>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include "platform/core/Timer.h"
#include "platform/ui/InputHold.h"
#include "shell/DataModTray.h"
#include "tests/shell/SuiteFixture.h"

namespace {

class TrayTest : public SuiteTest {
 protected:
  TDataModTray& Tray() { return *DataMod->Tray; }
  QStringList EnabledItems() {
    // An item's enabled state is only as fresh as the last update, so the list would be stale
    // without this.
    Tray().UpdateItems();
    QStringList names;
    for (QAction* item : Tray().TrayMenu->actions())
      if (!item->isSeparator() && item->isEnabled()) names << item->objectName();
    return names;
  }
  // Chooses a menu item as the menu does and returns the caption of the modal window it opened.
  QString Choose(QAction* item) {
    // Stays empty when no modal window opens, which callers see as an empty caption.
    QString opened;
    script_->OnModal([&](QDialog& dialog) {
      opened = dialog.windowTitle();
      return int(QDialog::Rejected);
    });
    item->trigger();
    // The window may open from the queue and not inside trigger(), so the queue runs before the
    // caption is read.
    QCoreApplication::processEvents();
    return opened;
  }
};

TEST_F(TrayTest, MenuRunsTheBuiltFeaturesAndIsShutWhileAModalWindowIsOpen) {
  Start();
  EXPECT_EQ(Tray().TrayIcon->toolTip(), "    Ze Ruzava 1.5   ");
  EXPECT_EQ(Tray().TrayMenu->actions().size(), 29);  // 24 items, 4 separators and the column break
  EXPECT_EQ(EnabledItems(), (QStringList{"AddaNewContact1", "AddaNewWebMark1", "AddaCalendarTask1", "AddanAppointment1",
                                         "YearlyCalendar1", "AddanEmailfromClipboard1", "InternetDomainCodes1",
                                         "ReferenceDocuments1", "ViewSentFaxLog1", "ViewSentFaxes1",
                                         "ViewReceivedFaxLog1", "ViewReceivedFaxes1", "SystemInformation1",
                                         "MemoryInformation1", "DrivesInformation1", "VideoInformation1",
                                         "PaymentCalculator1", "KwZip1", "ConvertUSMetric1", "ReceiveaFax1",
                                         "PGPactions1", "SecureFileDelete1", "MixMasterUpdate1", "Exit1"}));
  EXPECT_EQ(Choose(Tray().AddaNewWebMark1).trimmed(), "Webmarks");
  EXPECT_EQ(Choose(Tray().YearlyCalendar1), "Yearly Calendar for " + QString::number(QDate::currentDate().year()));
  EXPECT_FALSE(Choose(Tray().AddaCalendarTask1).isEmpty());
  EXPECT_FALSE(Choose(Tray().ReferenceDocuments1).isEmpty());
  EXPECT_EQ(Choose(Tray().InternetDomainCodes1), "  Internet Domain Codes");
  EXPECT_FALSE(Choose(Tray().PaymentCalculator1).isEmpty());
  EXPECT_EQ(Choose(Tray().DrivesInformation1), "  Drives Information");
  EXPECT_EQ(Choose(Tray().VideoInformation1), "  Video Information");

  QStringList whileModal;
  script_->OnModal([&](QDialog& dialog) {
    dialog.hide();
    // Qt takes up a changed modality only when the window is next shown, hence the hide before and
    // the show after.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    whileModal = EnabledItems();
    return int(QDialog::Rejected);
  });
  Tray().ReferenceDocuments1->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(whileModal.isEmpty()) << whileModal.join(',').toStdString();
  EXPECT_EQ(EnabledItems().size(), 24);
}

// A desktop that shows the tray over D-Bus triggers an item with no input event, from its own copy
// of the menu: during a user's long action the item does nothing, not even after the action, and
// works again once it is over.
TEST_F(TrayTest, AnItemChosenDuringALongActionOfTheUserDoesNothing) {
  Start();
  QString opened;
  // Given once for the whole test: the items that must do nothing leave it unused, and the last
  // trigger opens the window it answers.
  script_->OnModal([&](QDialog& dialog) {
    opened = dialog.windowTitle();
    return int(QDialog::Rejected);
  });
  {
    const kw::ui::TInputHold hold;
    EXPECT_TRUE(EnabledItems().isEmpty());
    // The desktop's copy still offers it.
    Tray().AddaNewWebMark1->setEnabled(true);
    // A disabled QAction ignores trigger(), so unless the item is enabled first this would not
    // show that the program itself turns the choice down.
    Tray().AddaNewWebMark1->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, "");
  }
  // Chosen just before an action that lets no events in: the action's drain finds it queued.
  Tray().YearlyCalendar1->trigger();
  {
    const kw::ui::TInputHold hold;
    kw::ui::TInputHold::Drain();
  }
  EXPECT_EQ(opened, "");
  EXPECT_EQ(EnabledItems().size(), 24);
  Tray().AddaNewWebMark1->trigger();
  kw::ui::TInputHold::Drain();
  EXPECT_EQ(opened.trimmed(), "Webmarks");
}

TEST_F(TrayTest, ClickBringsTheMinimisedWindowBackAndStartsTheTimers) {
  Start();
  // Both timers are off beforehand, so finding them enabled afterwards shows that the click
  // started them.
  DataMod->TimerBackup->SetEnabled(false);
  DataMod->TimerCkMail->SetEnabled(false);
  // Minimised from the maximised state: the click has to drop the one flag and keep the other.
  MnForm->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
  Tray().TrayIconClick();
  EXPECT_FALSE(MnForm->isMinimized());
  EXPECT_TRUE(MnForm->isMaximized());
  EXPECT_TRUE(MnForm->isVisible());
  EXPECT_TRUE(DataMod->TimerBackup->Enabled() && DataMod->TimerCkMail->Enabled());
}

TEST_F(TrayTest, ClickLeavesRunningCountdownsGoingOn) {
  Start();
  kw::core::TTimer* timers[] = {DataMod->TimerBackup, DataMod->TimerCkMail};
  for (kw::core::TTimer* timer : timers) {
    timer->SetInterval(3600000);
    timer->SetEnabled(true);
  }
  const int started = DataMod->TimerCkMail->RemainingTime();
  // Until some time has run off, a restarted countdown could not be told from a running one. With
  // 3600000 set and 3599990 left, a restart would show about 3600000 again and fail the checks
  // below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return DataMod->TimerCkMail->RemainingTime() < started; }));
  const int backupLeft = DataMod->TimerBackup->RemainingTime(), mailLeft = DataMod->TimerCkMail->RemainingTime();
  emit Tray().TrayIcon->activated(QSystemTrayIcon::Trigger);
  // Equal is allowed, since the clock may not have moved between the two readings.
  EXPECT_LE(DataMod->TimerBackup->RemainingTime(), backupLeft);
  EXPECT_LE(DataMod->TimerCkMail->RemainingTime(), mailLeft);
}

TEST_F(TrayTest, WithoutATrayTheWindowKeepsItsTaskbarEntry) {
  Start();
  ASSERT_FALSE(TrayAvailable());  // the offscreen platform has no notification area
  EXPECT_FALSE(Tray().TrayIcon->isVisible());
  MnForm->showMinimized();
  // Qt counts a minimised window as visible, so this fails only if the window was hidden instead.
  EXPECT_TRUE(MnForm->isVisible());
  EXPECT_FALSE(MnForm->windowFlags().testFlag(Qt::Tool));
}

}  // namespace
