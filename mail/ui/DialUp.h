#pragma once
// The data module's timed mail check and the main window's "Connect to Internet" button.

#include <functional>

class QWidget;
class TDataModMail;
namespace kw::core {
class TTimer;
}

// A tick of the mail-check timer: while a dial-up connection is up and no transfer runs, counts the
// messages waiting on each dial-up account with a stored password and lists, in one message, those
// with mail and those that could not be reached. The timer is off during the check and on again
// after it, also after a failure.
void TimerCkMailTimer(TDataModMail& data, kw::core::TTimer& timer);

// "Connect to Internet": hangs up the connection the button made, or lets the user pick a dial-up
// connection and dials it. `comPortBusy` tells whether the modem port of the settings is in use;
// `mainWindow` owns the picker and is minimised once connected.
void BtnNetConnectClick(TDataModMail& data, QWidget* mainWindow, const std::function<bool()>& comPortBusy);
