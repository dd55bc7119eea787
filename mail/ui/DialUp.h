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
// with mail and those that could not be reached. The check runs beside the windows and returns at
// once; its report, a box that holds no window and takes no key, waits for the end of any long
// action the user started. The timer is off from the tick until the check and its report are over,
// also after a failure or a cancel.
void TimerCkMailTimer(TDataModMail& data, kw::core::TTimer& timer);

// "Connect to Internet": hangs up the connection the button made, or lets the user pick a dial-up
// connection and dials it. `comPortBusy` tells whether the modem port of the settings is in use;
// `mainWindow` owns the picker and is minimised once connected.
void BtnNetConnectClick(TDataModMail& data, QWidget* mainWindow, const std::function<bool()>& comPortBusy);
