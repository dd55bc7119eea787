#include "mail/ui/DialUp.h"

#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include "mail/DataModMail.h"
#include "mail/MailCheck.h"
#include "mail/ui/SelectRASFrm.h"
#include "platform/core/LongAction.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/core/Timer.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"

namespace {

// Counts the dial-up accounts beside the windows; the report shows once no action of the user's
// runs. A report that waited while Get fetched would count the mail Get took: it is counted anew.
void StartMailCheck(TDataModMail& data, kw::core::TTimer& timer) {
  // Off until the check and its report are over, so no tick starts inside them.
  timer.SetEnabled(false);
  const QPointer<kw::core::TTimer> ticking(&timer);
  const QPointer<TDataModMail> mail(&data);
  auto reenable = [ticking, mail] {
    if (mail) mail->MailCheckReportOpen = false;
    if (ticking) ticking->SetEnabled(true);
  };
  // The check runs beside the windows: it holds no input, and the user goes on working.
  data.MailCheck.Start(kw::mail::DialUpAccounts(), [&data] { return data.TransferRunning(); },
                       [reenable, mail, ticking, fetches = data.Fetches](const std::optional<QStringList>& lines) {
                         if (!lines || lines->isEmpty()) return reenable();
                         if (mail) mail->MailCheckReportOpen = true;
                         // Never inside an action the user started: the report waits for its end.
                         kw::core::WhenNoLongAction([reenable, mail, ticking, fetches,
                                                     text = kw::mail::MailCheckReport(*lines)] {
                           if (!mail || mail->Fetches == fetches) return kw::ui::ShowNotice(text, reenable);
                           mail->MailCheckReportOpen = false;
                           if (ticking && !mail->MailCheck.Running() && mail->DialUpActive() && !mail->TransferRunning())
                             StartMailCheck(*mail, *ticking);
                           else
                             reenable();
                         });
                       });
}

}  // namespace

void TimerCkMailTimer(TDataModMail& data, kw::core::TTimer& timer) {
  // A click on the tray icon turns the timer on whatever runs: the open report still counts.
  if (data.MailCheck.Running() || data.MailCheckReportOpen || !data.DialUpActive() || data.TransferRunning()) return;
  StartMailCheck(data, timer);
}

void BtnNetConnectClick(TDataModMail& data, QWidget* mainWindow, const std::function<bool()>& comPortBusy) {
  kw::net::TagRas& ras = data.MlagRas1;
  if (ras.Tag == 1) {
    // A check counting over this connection would only report it gone.
    data.MailCheck.Cancel();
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
  data.MailCheck.Cancel();  // it counts over the connection up now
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
