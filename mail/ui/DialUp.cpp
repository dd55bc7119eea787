#include "mail/ui/DialUp.h"

#include <QListWidget>
#include <QWidget>
#include <optional>

#include "mail/DataModMail.h"
#include "mail/MailCheck.h"
#include "mail/ui/SelectRASFrm.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/core/Timer.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"

void TimerCkMailTimer(TDataModMail& data, kw::core::TTimer& timer) {
  if (!data.DialUpActive() || data.TransferRunning()) return;
  timer.SetEnabled(false);
  struct TReenable {
    kw::core::TTimer& timer;
    ~TReenable() { timer.SetEnabled(true); }
  } reenable{timer};
  // The check waits on servers letting events in: no click may start other work inside it, and a
  // close asked meanwhile ends it.
  std::optional<kw::ui::TInputHold> hold(std::in_place, std::vector<QWidget*>{}, [] { kw::mail::CancelMailCheck(); });
  const QStringList lines = kw::mail::CheckDialUpAccounts([&data] { return data.TransferRunning(); });
  hold.reset();  // the report is no part of the check
  if (!lines.isEmpty()) kw::ui::ShowMessage(kw::mail::MailCheckReport(lines));
}

void BtnNetConnectClick(TDataModMail& data, QWidget* mainWindow, const std::function<bool()>& comPortBusy) {
  kw::net::TagRas& ras = data.MlagRas1;
  if (ras.Tag == 1) {
    {
      // The hang-up program's wait lets events in; a close asked meanwhile comes after it.
      const kw::ui::TInputHold hold;
      ras.HangUp();
    }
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
  } catch (const std::exception&) {
    ras.Tag = 0;
    kw::ui::ShowMessage(QStringLiteral("Unable to Connect"));
    return;
  }
  // Dialling waits letting events in: nothing else starts meanwhile, and Exit ends the dialling
  // (a program ending says nothing about it).
  bool exitAsked = false;
  try {
    const kw::ui::TInputHold hold({}, [&ras, &exitAsked] {
      exitAsked = true;
      ras.Cancel();
    });
    ras.Connect();
  } catch (const std::exception&) {
    ras.Tag = 0;
    if (!exitAsked) kw::ui::ShowMessage(QStringLiteral("Unable to Connect"));
    return;
  }
  if (mainWindow) mainWindow->setWindowState(mainWindow->windowState() | Qt::WindowMinimized);
}
