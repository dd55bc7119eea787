#pragma once
// The phone dialler: writes the modem's dial command and the number to a serial port, tells the
// user to pick up the handset, then hangs the modem up so the call goes on on the phone. Only dial
// characters are sent: a number holding anything a modem could take as a command is refused.

#include <QString>
#include <optional>

enum TComPort { dpCOM1, dpCOM2, dpCOM3, dpCOM4 };
enum TLanguage { dlEnglish, dlDutch, dlGerman, dlFrench, dlSpanish, dlItalian, dlNorwegian };
enum TMode { mDirect, mTapi };

class TDialer {
 public:
  TComPort ComPort = dpCOM1;
  bool Confirm = false;
  QString NumberToDial;
  TLanguage Language = dlEnglish;
  QString DialCommand;
  TMode Mode = mDirect;

  // "OK", "COMOPENERROR", "DIALERROR", or empty when the user declined. Returns after the user
  // closed the pick-up prompt. The assisted-telephony mode has no service on this system and
  // answers "TapiNotAvailable".
  QString Dial();

 private:
  QString DialOnPort(const QString& digits, bool& canceled);
};

// The number as the modem gets it: blanks and the separators "-", "(", ")" and "." removed, or nothing
// when anything but digits, "*", "#", ",", "W", "P", "T" and "+" is in it (or nothing is left).
std::optional<QString> DialString(const QString& number);

// The Contacts tab's phone button: dials `phone` in the interface language of combo index
// `languageIndex`, on the port and with the dialling type of the stored settings.
void DialContact(TDialer& dialer, const QString& phone, int languageIndex);
