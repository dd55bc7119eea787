#include "mail/ui/DialUp.h"

#include <QListWidget>
#include <QWidget>

#include "mail/DataModMail.h"
#include "mail/MailCheck.h"
#include "mail/ui/SelectRASFrm.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/core/Timer.h"
#include "platform/ui/Dialogs.h"

void TimerCkMailTimer(TDataModMail& data, kw::core::TTimer& timer) {
  if (!data.DialUpActive() || data.TransferRunning()) return;
  timer.SetEnabled(false);
  struct TReenable {
    kw::core::TTimer& timer;
    ~TReenable() { timer.SetEnabled(true); }
  } reenable{timer};
  const QStringList lines = kw::mail::CheckDialUpAccounts([&data] { return data.TransferRunning(); });
  if (!lines.isEmpty()) kw::ui::ShowMessage(kw::mail::MailCheckReport(lines));
}

void BtnNetConnectClick(TDataModMail& data, QWidget* mainWindow, const std::function<bool()>& comPortBusy) {
  kw::net::TagRas& ras = data.MlagRas1;
  if (ras.Tag == 1) {
    ras.HangUp();
    ras.Tag = 0;
    if (data.OnCaption) data.OnCaption(MainCaption());
    return;
  }
  const QStringList entries = kw::net::TagRas::PhoneBook();
  if (entries.isEmpty()) {
    kw::ui::ShowMessage(QStringLiteral("No Dial Up connections are set up"));
    return;
  }
  if (comPortBusy && comPortBusy()) {
    kw::ui::ShowMessage(QStringLiteral("Modem being used,\r\nor wrong COM port in Setup"));
    return;
  }
  ras.Tag = 1;
  try {
    TSelectRASForm picker(ras, mainWindow);
    picker.LbRasEntries->addItems(entries);
    picker.LbRasEntries->setCurrentRow(0);
    if (kw::ui::ShowModal(picker) != kw::ui::mrOk) {
      ras.Tag = 0;
      return;
    }
    ras.Connect();
  } catch (const std::exception&) {
    ras.Tag = 0;
    kw::ui::ShowMessage(QStringLiteral("Unable to Connect"));
    return;
  }
  if (mainWindow) mainWindow->setWindowState(mainWindow->windowState() | Qt::WindowMinimized);
}
