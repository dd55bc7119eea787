#pragma once
// The AT-command layer of the fax engine: commands, the reply reader of the state machines, the
// synchronous exchanges of the preparation, reset, class detection, the Class 2/2.0 command sets,
// the Class 1 modulations, port speeds and hanging up. Failures are results, never exceptions.

#include <QByteArray>

#include "fax/FaxEngine.h"

namespace kw::fax {

constexpr uint8_t kDle = 16;
constexpr uint8_t kEtx = 3;

// Puts `text` and CR after a pause of `pauseMs`; 0, or the port's code for a refused character.
int SendModemCommand(TFaxEngine& e, const QByteArray& text, int pauseMs = 100);
int SendModemCommandQuick(TFaxEngine& e, const QByteArray& text);
int SendFTH(TFaxEngine& e);
// The Class 2 code of a line speed in bits per second (9600 for any it does not know).
QByteArray SpeedCode(int bps);
int SendFRH(TFaxEngine& e);
// Empties the reply and arms both reply timers with the reply timeout.
void ResetReply(TFaxEngine& e);
// Empties the reply and leaves the timers: a reply a state does not wait for never extends its
// wait, so a modem that chatters cannot hold a state for ever.
void EmptyReply(TFaxEngine& e);

enum class TReplyKind { None, Line, Frame };
// Takes waiting characters until a non-empty text line or an HDLC frame end (DLE ETX) completes the
// reply. A line is kept to its first 128 characters; a frame is stored without its DLE escapes
// (DLE DLE is one DLE), at most 260 bytes.
TReplyKind CollectReply(TFaxEngine& e);
// The word in the complete reply line. A Class 2 information line ("+FCSI: text") holds remote text:
// only its name is matched there.
bool ReplyHas(const TFaxEngine& e, const char* word);
// A reply word of the command table (entries 8..14) in the reply; false for an empty entry.
bool ReplyHasCommand(const TFaxEngine& e, int entry);
// The command that gives a Class 2 modem the station ID.
QByteArray LocalIdCommand(const TFaxEngine& e);

QByteArray StripReplyPrefix(const QByteArray& reply);
QByteArray CleanStationID(const QByteArray& id);
int ParseHangupCode(const QByteArray& reply);

// Sends a command and waits (up to the reply timeout) for its reply on the calling thread with the
// dispatcher held back: true for OK, or for an information line followed by another line.
bool ModemCommandSync(TFaxEngine& e, const QByteArray& text);
void ResetModemByDTR(TFaxEngine& e);
// The class to use from a reply to "AT+FCLASS=?": 2.0 before 2 before 1; fcUnknown for none.
TFaxClass FaxClassFromReply(const QByteArray& reply);
// Class detection; stores the class found (fcUnknown on failure) and returns whether one was found.
bool DetectFaxClass(TFaxEngine& e);
void SetClass2Commands(TFaxEngine& e, bool class2_0);
void QueryModulations(TFaxEngine& e, bool sending);
// Built-in initialisation string for the dial options.
void SetDialOptions(TFaxEngine& e, bool blindDial, bool detectBusy);
// User and built-in initialisation, once; false when the modem refused either.
bool InitializeModem(TFaxEngine& e);

void SetBauds(TFaxEngine& e, int init, int normal, bool apply);
void SwitchToInitSpeed(TFaxEngine& e);
void SwitchToNormalSpeed(TFaxEngine& e);

void HangUpModem(TFaxEngine& e);

// The dial command for a number: "ATD", T or P, the prefix and the number, keeping dial characters
// only so that a number cannot carry modem commands.
QByteArray DialCommand(const TFaxEngine& e);
QByteArray DialCharacters(const QByteArray& text);
// A modem takes at most 40 dial characters of a number; a longer one is not dialled cut short.
constexpr int kMaxDialCharacters = 40;
bool DialNumberFits(const TFaxEngine& e);
// The dial characters of a number as the user wrote it, digits of any script made plain.
QByteArray DialCharacters(const QString& number);

}  // namespace kw::fax
