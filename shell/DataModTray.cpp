/*
 * Builds the tray icon and its menu, and guards what the menu may start. Item adds each entry and
 * records in built_ those with a handler; OnMain and FaxHandler wrap the work so that its target
 * is looked up only when the entry is chosen. ItemsRefused is asked twice, by UpdateItems to grey
 * the entries before the menu opens and again when a chosen entry's queued call arrives. A click
 * on the icon takes another path: it raises the main window and then runs the owner's callback.
 */
#include "shell/DataModTray.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>

#include "fax/ui/DataModFax.h"
#include "mail/ui/EmailTab.h"
#include "platform/ui/InputHold.h"
#include "pim/CalendarTab.h"
#include "pim/ContactsTab.h"
#include "pim/ReferenceTab.h"
#include "pim/WebmarksTab.h"
#include "shell/DataMod.h"
#include "shell/Globals.h"
#include "shell/MnForm.h"
#include "utilities/UtilitiesTab.h"

namespace {

// Runs a main window handler, if the main window is there.
std::function<void()> OnMain(void (*handler)(TMnForm&)) {
  // Only the plain function pointer is kept and MnForm is read at each run, so the menu can be
  // built before the main window; until then a chosen item does nothing.
  return [handler] {
    if (!MnForm) return;
    // Must come first: the handlers go straight through tab pointers such as Contacts or Calendar
    // without a null check, and a tab may not be built yet.
    MnForm->CompleteTabs();
    handler(*MnForm);
  };
}

}  // namespace

bool TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

// The menu has no parent, as a QMenu accepts only a widget for one; the unique_ptr owns it. It
// must exist before the first call of Item, which adds to it.
TDataModTray::TDataModTray(std::function<void()> restored, QObject* owner)
    : QObject(owner), TrayMenu(std::make_unique<QMenu>()), restored_(std::move(restored)) {
  TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
  AddaNewContact1 = Item("AddaNewContact1", "Add a New Contact", OnMain([](TMnForm& f) { f.Contacts->CbBtnAddClick(); }));
  AddaNewWebMark1 = Item("AddaNewWebMark1", "Add a New WebMark", OnMain([](TMnForm& f) { f.Webmarks->WmBtnAddClick(); }));
  TrayMenu->addSeparator()->setObjectName(QStringLiteral("N4"));
  AddaCalendarTask1 =
      Item("AddaCalendarTask1", "Add a Calendar Task", OnMain([](TMnForm& f) { f.Calendar->ClBtnTaskAddClick(); }));
  AddanAppointment1 =
      Item("AddanAppointment1", "Add an Appointment", OnMain([](TMnForm& f) { f.Calendar->ClBtnApptAddClick(); }));
  YearlyCalendar1 = Item("YearlyCalendar1", "Yearly Calendar", OnMain([](TMnForm& f) { f.Calendar->BtnYearCalClick(); }));
  TrayMenu->addSeparator();
  AddanEmailfromClipboard1 = Item("AddanEmailfromClipboard1", "Add email from Clipboard",
                                  OnMain([](TMnForm& f) { f.Email->BtnAddEmailClick(); }));
  InternetDomainCodes1 = Item("InternetDomainCodes1", "Internet Domain Codes",
                              OnMain([](TMnForm& f) { f.Email->BtnEmailDomainClick(); }));
  ReferenceDocuments1 = Item("ReferenceDocuments1", "Reference Documents",
                             OnMain([](TMnForm& f) { f.Reference->BtnRefDocFileClick(); }));
  // The fax items go to the data module's fax part and not through OnMain, so they neither need
  // the main window here nor complete its tabs.
  ViewSentFaxLog1 = Item("ViewSentFaxLog1", "View Sent Fax Log", FaxHandler(&kw::fax::TDataModFax::BtnSentFaxLogClick));
  ViewSentFaxes1 = Item("ViewSentFaxes1", "View Sent Faxes", FaxHandler(&kw::fax::TDataModFax::BtnViewSentFaxesClick));
  ViewReceivedFaxLog1 = Item("ViewReceivedFaxLog1", "View Received Fax Log", FaxHandler(&kw::fax::TDataModFax::BtnRecvFaxLogClick));
  ViewReceivedFaxes1 = Item("ViewReceivedFaxes1", "View Received Faxes", FaxHandler(&kw::fax::TDataModFax::BtnViewRecvFaxesClick));
  // The second column of the original menu: a separator stands for the column break.
  TrayMenu->addSeparator();
  SystemInformation1 = Item("SystemInformation1", "System Information",
                            OnMain([](TMnForm& f) { f.Reference->BtnSysInfoClick(); }));
  MemoryInformation1 = Item("MemoryInformation1", "Memory Information",
                            OnMain([](TMnForm& f) { f.Reference->BtnMemInfoClick(); }));
  DrivesInformation1 = Item("DrivesInformation1", "Drives Information",
                            OnMain([](TMnForm& f) { f.Reference->BtnDrvInfoClick(); }));
  VideoInformation1 = Item("VideoInformation1", "Video Information",
                           OnMain([](TMnForm& f) { f.Reference->BtnVidInfoClick(); }));
  TrayMenu->addSeparator();
  PaymentCalculator1 = Item("PaymentCalculator1", "Payment Calculator", OnMain([](TMnForm& f) { f.Utilities->BtnAmortClick(); }));
  KwZip1 = Item("KwZip1", "Kw Zip", OnMain([](TMnForm& f) { f.Utilities->BtnZipClick(); }));
  ConvertUSMetric1 = Item("ConvertUSMetric1", "Convert US <--> Metric", OnMain([](TMnForm& f) { f.Utilities->BtnConvertClick(); }));
  ReceiveaFax1 = Item("ReceiveaFax1", "Receive a Fax", FaxHandler(&kw::fax::TDataModFax::BtnRecvFaxClick));
  PGPactions1 = Item("PGPactions1", "PGP actions", OnMain([](TMnForm& f) { f.Utilities->BtnPgpClick(); }));
  SecureFileDelete1 = Item("SecureFileDelete1", "Secure File Delete", OnMain([](TMnForm& f) { f.Utilities->BtnWipeFileClick(); }));
  MixMasterUpdate1 = Item("MixMasterUpdate1", "MixMaster Update", OnMain([](TMnForm& f) { f.Utilities->BtnMixClick(); }));
  TrayMenu->addSeparator()->setObjectName(QStringLiteral("N3"));
  Exit1 = Item("Exit1", "Exit", OnMain([](TMnForm& f) { f.MnBtnExitClick(); }));
  // Modal windows and holds come and go without telling this class, so the state is worked out
  // anew each time the menu is about to open.
  connect(TrayMenu.get(), &QMenu::aboutToShow, this, &TDataModTray::UpdateItems);
  // Gives the items a correct state before the menu is first opened.
  UpdateItems();

  TrayIcon = new QSystemTrayIcon(this);
  TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
  // Read once, here: the program icon must be set before this object is built, or the theme's icon
  // is used.
  TrayIcon->setIcon(QApplication::windowIcon().isNull() ? QIcon::fromTheme(QStringLiteral("x-office-address-book"))
                                                        : QApplication::windowIcon());
  TrayIcon->setToolTip(QStringLiteral("    Ze Ruzava 1.5   "));
  // The tray icon does not take ownership of the menu.
  TrayIcon->setContextMenu(TrayMenu.get());
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Trigger is the plain click. Other reasons, such as a double or middle click or a request for
    // the context menu, are ignored.
    if (reason == QSystemTrayIcon::Trigger) TrayIconClick();
  });
  if (TrayAvailable()) TrayIcon->show();
}

TDataModTray::~TDataModTray() = default;

// An empty handler leaves the item unconnected and out of built_, so UpdateItems keeps it grey.
QAction* TDataModTray::Item(const char* name, const QString& caption, std::function<void()> handler) {
  QAction* item = TrayMenu->addAction(caption);
  item->setObjectName(QLatin1String(name));
  if (handler) {
    built_ << item;
    // Queued, so the handler's modal window does not open inside the menu's own event loop. A
    // desktop that shows the tray over D-Bus triggers items with no input event a hold could
    // catch, and a stale copy of the menu may offer an item greyed here: asked again when it runs.
    connect(
        item, &QAction::triggered, this,
        [handler = std::move(handler)] {
          // This object is the connection's context, so a call still queued when it is destroyed
          // is dropped. The test belongs here and not at the click, since a dialog may open
          // between the two.
          if (!ItemsRefused()) handler();
        },
        Qt::QueuedConnection);
  }
  return item;
}

// While a modal window is open or a user's long action runs, no item may start other work.
bool TDataModTray::ItemsRefused() {
  // Two tests, because a long action can hold input without any modal window being open.
  return QApplication::activeModalWidget() != nullptr || kw::ui::TInputHold::Active();
}

void TDataModTray::UpdateItems() {
  // Asked once, so all items agree. When it is true even Exit is greyed.
  const bool refused = ItemsRefused();
  for (QAction* item : TrayMenu->actions())
    if (!item->isSeparator()) item->setEnabled(!refused && built_.contains(item));
}

void TDataModTray::TrayIconClick() {
  // The window is raised before the callback runs; without a main window the callback still runs.
  // In the data module it enables the two timers, so repeated clicks enable them again.
  if (MnForm) MnForm->BringToFront();
  if (restored_) restored_();
}
