#pragma once
// The notification-area icon and its menu: a left click brings the suite back and starts the backup
// and mail-check timers; the menu runs the main window's own handlers. Items of features the suite
// does not have yet stay disabled, and every item is disabled while a modal window is open or a
// user's long action runs, so a tray action never acts behind a dialog that is editing a record or
// on data an action works on; an item chosen anyway then (a desktop's own copy of the menu) does nothing.

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class QAction;
class QMenu;

class TDataModTray : public QObject {
  Q_OBJECT
 public:
  // `restored` runs after a click on the icon brought the main window back.
  explicit TDataModTray(std::function<void()> restored, QObject* owner = nullptr);
  ~TDataModTray() override;

  void TrayIconClick();
  // Enables the items whose handler exists, none while a modal window is open or a hold lives.
  void UpdateItems();

  QSystemTrayIcon* TrayIcon;
  std::unique_ptr<QMenu> TrayMenu;
  QAction *AddaNewContact1, *AddaNewWebMark1, *AddaCalendarTask1, *AddanAppointment1, *YearlyCalendar1,
      *AddanEmailfromClipboard1, *InternetDomainCodes1, *ReferenceDocuments1, *ViewSentFaxLog1, *ViewSentFaxes1,
      *ViewReceivedFaxLog1, *ViewReceivedFaxes1, *SystemInformation1, *MemoryInformation1, *DrivesInformation1,
      *VideoInformation1, *PaymentCalculator1, *KwZip1, *ConvertUSMetric1, *ReceiveaFax1, *PGPactions1,
      *SecureFileDelete1, *MixMasterUpdate1, *Exit1;

 private:
  static bool ItemsRefused();
  QAction* Item(const char* name, const QString& caption, std::function<void()> handler);

  std::function<void()> restored_;
  QList<QAction*> built_;  // items whose handler exists
};

// True when the desktop shows notification-area icons; without one the main window must keep its
// taskbar entry and is never hidden.
bool TrayAvailable();
