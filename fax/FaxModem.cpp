/*
 * Drives the fax modem through the engine's port: sends AT commands, gathers replies, and sets up,
 * dials and hangs up. SendModemCommand clears the reply state and restarts the timer after each
 * command. The answer is then gathered piecemeal by CollectReply, or awaited on the calling thread
 * by ModemCommandSync; both leave it in modem.reply, where ReplyHas looks. Detection,
 * initialisation and the modulation query use the waiting path, and the command table and init
 * string they depend on live in the same modem state.
 */
#include "fax/FaxModem.h"

#include <QList>
#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/core/MainThread.h"
#include "platform/text/WholeNumber.h"

namespace kw::fax {

namespace {

// The cast matters where char is signed: Latin-1 letters would be negative and be trimmed as
// blanks.
bool IsLowChar(char c) { return static_cast<uint8_t>(c) < 33; }

QByteArray TrimLow(const QByteArray& text) {
  qsizetype start = 0, end = text.size();
  while (start < end && IsLowChar(text[start])) ++start;
  while (end > start && IsLowChar(text[end - 1])) --end;
  return text.mid(start, end - start);
}

int PutText(TFaxEngine& e, const QByteArray& text) {
  for (char c : text) {
    const int rc = e.port->PutChar(static_cast<uint8_t>(c));
    if (rc < 0) return rc;
  }
  return e.port->PutChar('\r');
}

// Reads one line on the calling thread until `timer` expires: CR ends a non-empty line, other
// control characters are ignored, a line longer than 128 keeps its last 128 characters.
bool ReadSyncLine(TFaxEngine& e, QByteArray& line, const TFaxTimer& timer) {
  line.clear();
  for (;;) {
    uint8_t c = 0;
    // Waiting characters are drained before the timer is looked at, so a line already received
    // counts even when time is up.
    while (e.port->GetChar(c) == 0) {
      if (c == '\r' && !line.isEmpty()) {
        e.modem.heardModem = true;
        return true;
      }
      if (c < 32) continue;
      if (line.size() >= kReplyBufferSize) line.remove(0, 1);
      line.append(static_cast<char>(c));
    }
    if (timer.Expired() || !e.port->Opened() || e.abortRequested) return false;
    // Messages are processed on the main thread only; a request to abort is seen on the next
    // round.
    if (kw::core::IsMainThread()) kw::core::ProcessMessages();
    e.port->Poll(20);
  }
}

}  // namespace

// Clears the text and the matching state but leaves the timers alone, unlike ResetReply.
void EmptyReply(TFaxEngine& e) {
  TFaxModemState& m = e.modem;
  m.reply.clear();
  m.lineMatch = m.frameMatch = 0;
  m.inFrame = false;
  m.replyComplete = m.frameComplete = false;
}

void ResetReply(TFaxEngine& e) {
  EmptyReply(e);
  if (e.port && e.call.replyTimer > 0) e.port->SetTimerTrigger(e.call.replyTimer, e.modem.replyTimeout, true);
  e.modem.replyTimer.Start(e.modem.replyTimeout);
}

QByteArray SpeedCode(int bps) {
  switch (bps) {
    case 2400: return "0";
    case 4800: return "1";
    case 7200: return "2";
    case 12000: return "4";
    case 14400: return "5";
    // 9600 and any rate not listed give "3".
    default: return "3";
  }
}

int SendModemCommand(TFaxEngine& e, const QByteArray& text, int pauseMs) {
  DelayMs(pauseMs);
  const int rc = PutText(e, text);
  // When the port refuses a character, the old reply and its timer stay as they were.
  if (rc < 0) return rc;
  ResetReply(e);
  return 0;
}

int SendModemCommandQuick(TFaxEngine& e, const QByteArray& text) { return SendModemCommand(e, text, 40); }
int SendFTH(TFaxEngine& e) { return SendModemCommand(e, "AT+FTH=3", 40); }
int SendFRH(TFaxEngine& e) { return SendModemCommand(e, "AT+FRH=3", 40); }

// Can be called again and again as characters arrive, since the partial line or frame is kept in
// the modem state. A finished reply is returned each time until EmptyReply or ResetReply clears
// it.
TReplyKind CollectReply(TFaxEngine& e) {
  TFaxModemState& m = e.modem;
  if (m.replyComplete) return m.frameComplete ? TReplyKind::Frame : TReplyKind::Line;
  uint8_t c = 0;
  while (e.port->GetChar(c) == 0) {
    if (m.inFrame) {
      // frameMatch is 1 when the previous byte was an unpaired DLE. DLE DLE DLE ETX therefore adds
      // one DLE and ends the frame.
      if (m.frameMatch == 1) {
        m.frameMatch = 0;
        if (c == kEtx) {
          m.replyComplete = m.frameComplete = true;
          return TReplyKind::Frame;
        }
        // DLE DLE is one DLE; a DLE before anything else is dropped.
      } else if (c == kDle) {
        m.frameMatch = 1;
        continue;
      }
      // Bytes beyond the limit are dropped, but the search for the frame's end goes on.
      if (m.reply.size() < kFrameBufferSize) m.reply.append(static_cast<char>(c));
      continue;
    }
    // A DLE opens a frame at any point, while 0xFF does so only when nothing but blanks came
    // before it, so 0xFF inside a text line stays text.
    if (c == kDle || (c == 0xFF && TrimLow(m.reply).isEmpty())) {
      // A frame starts with its address byte; anything collected before it was line noise.
      m.inFrame = true;
      m.reply.clear();
      m.frameMatch = c == kDle ? 1 : 0;
      if (c == 0xFF) m.reply.append(static_cast<char>(c));
      continue;
    }
    if (m.reply.size() < kReplyBufferSize) m.reply.append(static_cast<char>(c));
    if (c == '\r') {
      m.lineMatch = 1;
      continue;
    }
    // Only LF directly after CR ends a line. For CR LF OK CR LF the first pair leaves an empty
    // text, which is skipped, and the second completes "OK".
    const bool lineEnd = c == '\n' && m.lineMatch == 1;
    m.lineMatch = 0;
    if (!lineEnd) continue;
    m.reply = TrimLow(m.reply);
    if (m.reply.isEmpty()) continue;
    m.replyComplete = true;
    return TReplyKind::Line;
  }
  return TReplyKind::None;
}

namespace {
// The name of a Class 2 information line ("+FCSI" of "+FCSI: ..."); empty for other lines. The
// rest of such a line is the remote's own text, a station ID that may read "CARRIER 33" or "ERROR".
QByteArray InformationName(const QByteArray& reply) {
  // A colon position below 2 covers both a missing colon and a name without letters.
  const qsizetype colon = reply.indexOf(':');
  if (!reply.startsWith('+') || colon < 2) return {};
  for (qsizetype i = 1; i < colon; ++i)
    if (!std::isalpha(static_cast<unsigned char>(reply[i]))) return {};
  return reply.left(colon);
}
}  // namespace

bool ReplyHas(const TFaxEngine& e, const char* word) {
  if (!e.modem.replyComplete || e.modem.frameComplete) return false;
  const QByteArray& reply = e.modem.reply;
  const QByteArray name = InformationName(reply);
  // For "+FCSI: ERROR" a search for "ERROR" fails and one for "CSI" succeeds, because only the
  // name is searched.
  return name.isEmpty() ? reply.contains(word) : name.contains(word);
}

QByteArray LocalIdCommand(const TFaxEngine& e) {
  // A quote would end the modem's string early and leave the rest of the ID as a command.
  QByteArray id = e.call.stationId;
  id.replace('"', '\'');
  return e.modem.commands[cmdLocalId] + "=\"" + id + "\"";
}

bool ReplyHasCommand(const TFaxEngine& e, int entry) {
  const QByteArray& word = e.modem.commands[entry];
  // An empty table entry must be ruled out here, as an empty word is contained in every reply.
  return !word.isEmpty() && ReplyHas(e, word.constData());
}

QByteArray StripReplyPrefix(const QByteArray& reply) {
  QByteArray text = TrimLow(reply).left(kReplyBufferSize);
  // The colon takes precedence over "=": "+FCLASS: (0,1,2)" becomes "(0,1,2)". Text with neither
  // is only trimmed.
  qsizetype cut = text.indexOf(':');
  if (cut < 0) cut = text.indexOf('=');
  if (cut >= 0) text.remove(0, cut + 1);
  return TrimLow(text);
}

QByteArray CleanStationID(const QByteArray& id) {
  QByteArray text = TrimLow(id);
  // The opening quote becomes a blank for the later trim; the closing one goes with the trailing
  // characters that are neither letters nor digits. Bytes are judged as Latin-1, so accented
  // letters at the end survive.
  if (text.startsWith('"')) text[0] = ' ';
  while (!text.isEmpty() && !QChar::isLetterOrNumber(uint(uint8_t(text.back())))) text.chop(1);
  return PrintableText(TrimLow(text));
}

int ParseHangupCode(const QByteArray& reply) {
  const qsizetype colon = reply.indexOf(':');
  if (colon < 0) return 0;
  // Three characters are enough for a blank and two digits: "+FHNG: 11" gives 11. Text that is no
  // number gives 0, as does a missing colon.
  return TrimLow(reply.mid(colon + 1, 3)).toInt();
}

// Sends a command and waits for its result. The first line stays in modem.reply for the caller; if
// it is neither OK nor ERROR, it is taken as information, and any second line before the same
// timer expires counts as success.
bool ModemCommandSync(TFaxEngine& e, const QByteArray& text) {
  if (SendModemCommand(e, text) < 0) return false;
  EmptyReply(e);
  const bool wasSuspended = e.port->SetDispatchSuspended(true);
  TFaxTimer timer;
  timer.Start(e.modem.replyTimeout);
  QByteArray line;
  bool result = false;
  if (ReadSyncLine(e, line, timer)) {
    e.modem.reply = line;
    if (line.contains("ERROR")) {
      result = false;
    } else if (line.contains("OK")) {
      result = true;
    } else {
      QByteArray scratch;
      result = ReadSyncLine(e, scratch, timer);
    }
  }
  uint8_t c;
  // What is left of the answer is thrown away, so that the next command does not read it as its
  // own.
  while (e.port->GetChar(c) == 0) {
  }
  // Restores the earlier state instead of switching dispatch on, because DetectFaxClass calls this
  // with dispatch already suspended.
  e.port->SetDispatchSuspended(wasSuspended);
  return result;
}

namespace {

// A pause of the modem dialogue. On the main thread (a transfer being prepared) the windows stay
// alive meanwhile: the status window is drawn and its Cancel is taken, which ends the pause.
void PauseMs(TFaxEngine& e, int ms) {
  if (!kw::core::IsMainThread()) return DelayMs(ms);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    kw::core::ProcessMessages();
    if (e.abortRequested) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return;
    // Sleeping at most 20 ms at a time keeps the windows responsive and ends the pause soon after
    // a cancel.
    DelayMs(std::min<int>(int(left), 20));
  }
}

}  // namespace

// Drops DTR and RTS for half a second, then gives the modem as long to recover. A cancel shortens
// the pauses, but both lines are still raised again.
void ResetModemByDTR(TFaxEngine& e) {
  e.port->FlushInBuffer();
  e.port->FlushOutBuffer();
  e.port->SetDTR(false);
  e.port->SetRTS(false);
  PauseMs(e, 500);
  e.port->SetDTR(true);
  e.port->SetRTS(true);
  PauseMs(e, 500);
}

TFaxClass FaxClassFromReply(const QByteArray& reply) {
  QByteArray list = StripReplyPrefix(reply);
  list.replace('(', "").replace(')', "");
  bool class1 = false, class2 = false, class2_0 = false;
  // Items are compared whole, so "1.0" does not count as class 1. From "(0,1,2,2.0)" the result is
  // class 2.0, which is preferred to 2, and 2 to 1.
  for (const QByteArray& item : list.split(',')) {
    const QByteArray value = item.trimmed();
    class1 |= value == "1";
    class2 |= value == "2";
    class2_0 |= value == "2.0";
  }
  return class2_0 ? fcClass2_0 : class2 ? fcClass2 : class1 ? fcClass1 : fcUnknown;
}

bool DetectFaxClass(TFaxEngine& e) {
  const bool wasSuspended = e.port->SetDispatchSuspended(true);
  // Each failing exit goes through here, so that the class is unknown and the dispatch state is
  // restored.
  auto fail = [&] {
    e.call.faxClass = fcUnknown;
    e.port->SetDispatchSuspended(wasSuspended);
    return false;
  };
  bool gotOk = false;
  // With echo still on, the first line can be the command itself, which holds no "OK". By the
  // second attempt E0 has taken effect and the reply can be recognised.
  for (int attempt = 0; attempt < 2 && !gotOk && !e.abortRequested; ++attempt) {
    ResetModemByDTR(e);
    if (!ModemCommandSync(e, e.modem.builtInInit)) return fail();
    gotOk = e.modem.reply.contains("OK");
  }
  if (!gotOk) return fail();
  if (!ModemCommandSync(e, "AT+FCLASS=?")) return fail();
  const TFaxClass found = FaxClassFromReply(e.modem.reply);
  if (found == fcUnknown) return fail();
  e.call.faxClass = found;
  e.port->SetDispatchSuspended(wasSuspended);
  return true;
}

void SetClass2Commands(TFaxEngine& e, bool class2_0) {
  static const char* const k2[] = {"", "CLASS=2", "MDL?", "MFR?", "REV?", "DIS", "LID", "DCC",
                                   "CON", "DIS", "DCS", "TSI", "CSI", "PTS", "FHNG"};
  static const char* const k20[] = {"", "CLASS=2.0", "MI?", "MM?", "MR?", "IS", "LI", "CC",
                                    "CO", "IS", "CS", "TI", "CI", "PS", "FHS"};
  // Both lists must keep the same order, as callers use the index alone. Entry 6 becomes "AT+FLID"
  // or "AT+FLI", entry 9 "+FDIS" or "+FIS"; entry 14 gets no prefix.
  const char* const* words = class2_0 ? k20 : k2;
  auto& table = e.modem.commands;
  table[0].clear();
  for (int i = 1; i <= 7; ++i) table[i] = QByteArray("AT+F") + words[i];
  for (int i = 8; i <= 13; ++i) table[i] = QByteArray("+F") + words[i];
  table[14] = words[14];
}

// Asks which modulations the modem can send or receive. If Class 1 is refused, the earlier values
// stay; otherwise the modem is left in Class 1.
void QueryModulations(TFaxEngine& e, bool sending) {
  if (!ModemCommandSync(e, "AT+FCLASS=1")) return;
  TFaxModemState& m = e.modem;
  // 2400 and 4800 are taken for granted, so the search for the highest rate finds one; index 0 is
  // unused.
  m.localModulations = {false, true, true, false, false, false, false};
  m.modulationIndex = 1;
  SendModemCommand(e, sending ? "AT+FTM=?" : "AT+FRM=?");
  TFaxTimer timer;
  timer.Start(m.replyTimeout);
  // Each line gives the next one a little time; a modem that keeps talking still ends the query.
  TFaxTimer whole;
  whole.Start(2 * m.replyTimeout);
  const bool wasSuspended = e.port->SetDispatchSuspended(true);
  static const char* const kTexts[] = {"", "24", "48", "72", "96", "121", "145"};
  QByteArray line;
  for (;;) {
    const bool got = ReadSyncLine(e, line, timer);
    if (got && line.contains(',')) {
      const QList<QByteArray> items = line.split(',');
      // A line "24,48,72,96" marks indexes 3 and 4, and the search from the top then picks 4,
      // which is 9600.
      for (int index = 3; index <= 6; ++index)
        for (const QByteArray& item : items)
          if (item.trimmed() == kTexts[index]) m.localModulations[index] = true;
      for (int index = 6; index >= 1; --index)
        if (m.localModulations[index]) {
          m.modulationIndex = index;
          break;
        }
    }
    if (!got || timer.Expired() || whole.Expired()) break;
    timer.Start(36);
    if (line.contains("OK") || line.contains("ERROR")) break;
  }
  e.port->SetDispatchSuspended(wasSuspended);
}

void SetDialOptions(TFaxEngine& e, bool blindDial, bool detectBusy) {
  e.modem.blindDial = blindDial;
  e.modem.detectBusy = detectBusy;
  // Busy detection with a wait for dial tone gives X4; blind dialling lowers it to X3. V1 asks for
  // the worded replies that the parsers look for, and S2=43 makes "+" the escape character
  // HangUpModem sends.
  const char x = detectBusy ? (blindDial ? '3' : '4') : (blindDial ? '1' : '2');
  e.modem.builtInInit = QByteArray("ATE0Q0V1X") + x + "S0=0S2=43";
}

bool InitializeModem(TFaxEngine& e) {
  if (e.modem.modemInitialised) return true;
  // The user's string goes first, so the built-in settings win where they conflict. The flag is
  // set only after both succeed, so a failure is tried again on the next call.
  if (!e.modem.userInit.isEmpty() && !ModemCommandSync(e, e.modem.userInit)) return false;
  if (!ModemCommandSync(e, e.modem.builtInInit)) return false;
  e.modem.modemInitialised = true;
  return true;
}

void SetBauds(TFaxEngine& e, int init, int normal, bool apply) {
  e.modem.initSpeed = init;
  // The port's present speed must be read before the switch below changes it. An init speed of 0
  // turns switching off altogether.
  e.modem.normalSpeed = normal != 0 ? normal : (e.port ? e.port->Baud() : 0);
  if (apply) SwitchToInitSpeed(e);
}

void SwitchToInitSpeed(TFaxEngine& e) {
  if (e.modem.initSpeed == 0 || e.modem.atInitSpeed || !e.port) return;
  if (e.port->Opened()) DelayMs(9 * 55);  // the modem settles; a closed port takes the speed when it opens
  e.port->SetBaud(e.modem.initSpeed);
  e.modem.atInitSpeed = true;
}

void SwitchToNormalSpeed(TFaxEngine& e) {
  // Acts only when SwitchToInitSpeed has really changed the speed, so repeated calls do nothing.
  if (e.modem.initSpeed == 0 || !e.modem.atInitSpeed || !e.port) return;
  if (e.port->Opened()) DelayMs(9 * 55);
  e.port->SetBaud(e.modem.normalSpeed);
  e.modem.atInitSpeed = false;
}

// Ends the call and may block for several seconds. A receiver resets by DTR first and then sends
// the escape and ATH in any case; a sender goes by the carrier.
void HangUpModem(TFaxEngine& e) {
  if (!e.port || !e.port->Opened()) return;
  if (!e.call.isSender) {
    ResetModemByDTR(e);
    DelayMs(1000);
    e.port->PutString("+++");
    DelayMs(1000);
    SendModemCommand(e, "ATH");
    DelayMs(1000);
    e.port->FlushInBuffer();
    return;
  }
  if (e.port->DCD()) {
    // The silence before and after "+++" is the guard time a Hayes modem needs to tell the escape
    // from data.
    DelayMs(1000);
    e.port->PutString("+++");
    DelayMs(1000);
    SendModemCommand(e, "ATH0");
    DelayMs(1000);
    e.port->FlushInBuffer();
    // If the carrier outlasts ATH0, dropping DTR is the last resort.
    if (e.port->DCD()) ResetModemByDTR(e);
    return;
  }
  SendModemCommand(e, "ATH0");
  DelayMs(1000);
  e.port->FlushInBuffer();
}

// Keeps only characters a dial string may hold: "(030) 12-34" becomes "0301234". A carriage return
// is dropped too, so the number cannot end the command early.
QByteArray DialCharacters(const QByteArray& text) {
  static const QByteArray kDial = "0123456789*#+,!@WwPpTtABCDabcd";
  QByteArray kept;
  for (char c : text)
    if (kDial.contains(c)) kept.append(c);
  return kept;
}

QByteArray DialCharacters(const QString& number) {
  // Characters outside Latin-1 become "?", which is no dial character.
  return DialCharacters(kw::text::AsciiDigits(number).toLatin1());
}

// The limit applies to the filtered number, so spaces and brackets do not count.
bool DialNumberFits(const TFaxEngine& e) { return DialCharacters(e.call.phoneNumber).size() <= kMaxDialCharacters; }

// Tone dialling with prefix "0," and number "12-34" gives "ATDT0,1234"; the carriage return is
// added on sending.
QByteArray DialCommand(const TFaxEngine& e) {
  return QByteArray("ATD") + (e.modem.toneDial ? "T" : "P") + DialCharacters(e.modem.dialPrefix) +
         DialCharacters(e.call.phoneNumber);
}

}  // namespace kw::fax
