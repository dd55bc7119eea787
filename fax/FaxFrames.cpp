/*
 * Builds, sends and interprets the T.30 frames of a fax session, and keeps the agreed speed,
 * resolution, width and line timing in e.modem. HandleFrame parses the collected reply and passes
 * capability frames to DecodeCapabilities, which picks the modulation; SendDISDCS and SendTraining
 * then work from that state, and FallBack lowers it. ParseClass2Parameters fills much of the same
 * state from a modem's text reply instead. The sending routines write through e.port, stop at the
 * first error and return its code.
 */
#include "fax/FaxFrames.h"

#include "fax/FaxModem.h"

namespace kw::fax {

namespace {

// Speeds and modulation texts share one index, 1 to 6; entry 0 is a filler that lets 0 stand for
// no modulation.
constexpr int kSpeeds[] = {0, 2400, 4800, 7200, 9600, 12000, 14400};
constexpr const char* kTexts[] = {"", "24", "48", "72", "96", "121", "145"};

// Rate bits (T.30 bits 11 to 14) of the second FIF byte.
constexpr uint8_t kRateMask = 0x3C;
// The first bit on the line is bit 0 of a byte, so T.30 bit 9 is 0x01 here, bit 11 is 0x04 and bit
// 14 is 0x20.
constexpr uint8_t kV29 = 0x04;
constexpr uint8_t kV27 = 0x08;
constexpr uint8_t kV17 = 0x20;
// DCS rate codes by modulation index.
constexpr uint8_t kDcsRate[] = {0, 0x00, 0x08, 0x0C, 0x04, 0x28, 0x20};
// DIS capability codes by highest modulation index.
constexpr uint8_t kDisRate[] = {0, 0x00, 0x08, 0x0C, 0x0C, 0x2C, 0x2C};

int PutByte(TFaxEngine& e, uint8_t b) { return e.port->PutChar(b); }

// A frame byte: DLE goes doubled so that only DLE ETX ends the frame.
int PutFrameByte(TFaxEngine& e, uint8_t b) {
  const int rc = PutByte(e, b);
  return rc == 0 && b == kDle ? PutByte(e, b) : rc;
}

int StartFrame(TFaxEngine& e, bool final) {
  DelayMs(20);
  int rc = PutByte(e, 0xFF);
  // The two control values differ in bit 0x10, the final-frame mark that HandleFrame tests on
  // reception.
  if (rc == 0) rc = PutByte(e, final ? 0x13 : 0x03);
  return rc;
}

int SendIdFrame(TFaxEngine& e, uint8_t fcf) {
  int rc = StartFrame(e, false);
  if (rc == 0) rc = PutByte(e, fcf);
  const QByteArray id = e.call.stationId.left(kStationIdLength);
  // The identification travels last character first, so the padding goes out ahead of it: "123" is
  // sent as spaces, then 3, 2, 1. HandleFrame reverses a received one in the same way.
  for (qsizetype i = id.size(); rc == 0 && i < kStationIdLength; ++i) rc = PutByte(e, ' ');
  for (qsizetype i = id.size() - 1; rc == 0 && i >= 0; --i) rc = PutFrameByte(e, static_cast<uint8_t>(id[i]));
  return rc == 0 ? EndFrame(e) : rc;
}

}  // namespace

int ModulationSpeed(int index) { return index >= 1 && index <= 6 ? kSpeeds[index] : 0; }
QByteArray ModulationText(int index) { return index >= 1 && index <= 6 ? QByteArray(kTexts[index]) : QByteArray(); }

// For V.17 the modulation number one higher selects short training, so "145" becomes "146". Other
// texts have no such variant and stay as they are.
QByteArray ImageModulationText(const TFaxModemState& m) {
  const QByteArray& text = m.modulationText;
  if (text == "145" || text == "121" || text == "97" || text == "73") return QByteArray::number(text.toInt() + 1);
  return text;
}

void ComputeMinLineBytes(TFaxEngine& e) {
  static const int kNormal[] = {0, 5, 10, 10, 20, 20, 40, 40};
  static const int kFine[] = {0, 5, 5, 10, 10, 20, 20, 40};
  const int index = std::clamp(e.modem.scanTimeIndex, 0, 7);
  const int ms = e.modem.fineResolution ? kFine[index] : kNormal[index];
  // Milliseconds times bits per second, divided by 1000 and by 8: 20 ms at 9600 gives 24 bytes.
  // The result goes stale when speed, scan time or resolution changes, so it must then be computed
  // again.
  e.modem.minLineBytes = ms * e.modem.connectionSpeed / 8000;
}

// A DIS lists what the remote can do, so the choice is made here; a DCS states what the remote has
// chosen, so its values are taken over.
void DecodeCapabilities(TFaxEngine& e, bool isDIS, uint8_t byte2, uint8_t byte3) {
  TFaxModemState& m = e.modem;
  const uint8_t rate = byte2 & kRateMask;
  if (isDIS) {
    m.remoteModulations = {false, true, true, false, false, false, false};
    if (rate & kV29) m.remoteModulations[3] = m.remoteModulations[4] = true;
    if ((rate & kV17) && (rate & kV29))
      m.remoteModulations[3] = m.remoteModulations[4] = m.remoteModulations[5] = m.remoteModulations[6] = true;
    // Takes the fastest modulation both sides have within desiredSpeed: with everything available
    // and a limit of 9600 this is index 4. Index 1 is the floor and is taken without a test.
    int index = 6;
    while (index > 1 && !(m.localModulations[index] && m.remoteModulations[index] && kSpeeds[index] <= m.desiredSpeed))
      --index;
    m.modulationIndex = index;
    // Resolution and width follow our own settings, not the DIS. What the remote can do goes into
    // remoteFine and remoteWide, which HandleFrame compares with the pages.
    m.fineResolution = m.resolutionChar == '1';
    m.widePage = m.pageHeader.pageFlags & pfWide;
    m.errorCorrection = false;
    m.remoteFine = byte2 & 0x40;
    m.remoteWide = (byte3 & 3) == 1;
  } else {
    // Each DCS code sets its own rate; V.17 at 9600 and 7200 keep their own modulation texts.
    QByteArray text;
    switch (rate) {
      case 0x20: m.modulationIndex = 6; break;
      case 0x28: m.modulationIndex = 5; break;
      case 0x24: m.modulationIndex = 4, text = "97"; break;
      case 0x2C: m.modulationIndex = 3, text = "73"; break;
      case 0x04: m.modulationIndex = 4; break;
      case 0x0C: m.modulationIndex = 3; break;
      case 0x08: m.modulationIndex = 2; break;
      default: m.modulationIndex = 1; break;
    }
    m.modulationText = text.isEmpty() ? ModulationText(m.modulationIndex) : text;
    m.fineResolution = byte2 & 0x40;
    m.rowsCounted = true;
    m.widePage = (byte3 & 3) == 1;
    // Bits 19 and 20: A4, B4, or no limit (also for the invalid pair).
    const int length = (byte3 >> 2) & 3;
    m.pageLength = length == 0 ? plA4 : length == 1 ? plB4 : plUnlimited;
    m.errorCorrection = false;
  }
  m.connectionSpeed = kSpeeds[m.modulationIndex];
  // Reorders the three scan time bits into the index of the tables in ComputeMinLineBytes: bits
  // 0x30 give 3, then index 4, meaning 20 ms normal and 10 ms fine.
  static const int kScan[] = {5, 1, 3, 4, 7, 6, 2, 0};
  m.scanTimeIndex = kScan[(byte3 & 0x70) >> 4];
  ComputeMinLineBytes(e);
}

std::array<uint8_t, 4> CapabilityBytes(const TFaxEngine& e, bool isDIS) {
  const TFaxModemState& m = e.modem;
  const int index = std::clamp(m.modulationIndex, 1, 6);
  std::array<uint8_t, 4> fif{};
  // A DIS offers fine resolution regardless of the current page, while a DCS sets 0x40 only for a
  // fine one. At index 6 a fine DCS gives 0x42 | 0x20 = 0x62, which DecodeCapabilities reads back
  // as 14400 and fine.
  fif[1] = isDIS ? static_cast<uint8_t>(0x42 | kDisRate[index])
                 : static_cast<uint8_t>((m.fineResolution ? 0x42 : 0x02) | kDcsRate[index]);
  if (isDIS) {
    // Read the way DecodeCapabilities does, this offers wide pages, unlimited length and a scan
    // time of 0 ms.
    fif[2] = 0xF9;
  } else {
    // A DCS names one time for the resolution in use, hence two tables: index 4 gives 0x00 (20 ms)
    // for normal and 0x20 (10 ms) for fine. The added parts share no bits, so the sum cannot
    // carry.
    static const uint8_t kNormalBits[] = {0x70, 0x10, 0x20, 0x20, 0x00, 0x00, 0x40, 0x40};
    static const uint8_t kFineBits[] = {0x70, 0x10, 0x10, 0x20, 0x20, 0x00, 0x00, 0x40};
    const int scan = std::clamp(m.scanTimeIndex, 0, 7);
    fif[2] = static_cast<uint8_t>(0x88 + (m.fineResolution ? kFineBits[scan] : kNormalBits[scan]) +
                                  ((m.pageHeader.pageFlags & pfWide) ? 1 : 0));
  }
  return fif;
}

// Expects one-character values at even positions, with a separator between them and no prefix.
// Positions past the end read as '\0', so a short reply falls back to defaults such as 9600 and
// unlimited length.
void ParseClass2Parameters(TFaxEngine& e, const QByteArray& reply) {
  TFaxModemState& m = e.modem;
  auto at = [&](int pos) { return pos < reply.size() ? reply[pos] : '\0'; };
  m.fineResolution = at(0) == '1';
  const char vr = at(0), df = at(8);
  m.rowsCounted = (vr == '0' || vr == '1' || vr == '\0') && (df == '0' || df == '1' || df == '\0');
  switch (at(2)) {
    case '0': m.connectionSpeed = 2400; break;
    case '1': m.connectionSpeed = 4800; break;
    case '2': m.connectionSpeed = 7200; break;
    case '4': m.connectionSpeed = 12000; break;
    case '5': m.connectionSpeed = 14400; break;
    default: m.connectionSpeed = 9600; break;
  }
  m.widePage = at(4) == '1';
  m.pageLength = at(6) == '0' ? plA4 : at(6) == '1' ? plB4 : plUnlimited;
  m.remoteFine = m.fineResolution;
  m.remoteWide = m.widePage;
  m.errorCorrection = at(10) == '1' || at(10) == '2';
  const char st = at(14);
  m.scanTimeIndex = st >= '0' && st <= '7' ? st - '0' : 0;
  ComputeMinLineBytes(e);
}

// The CRC-16 of HDLC in its reflected form: 0x8408 is the polynomial 0x1021 with its bits
// reversed, which suits bytes whose first line bit is bit 0.
uint16_t FrameCheckSequence(const QByteArray& data) {
  uint16_t crc = 0xFFFF;
  for (char ch : data) {
    crc ^= static_cast<uint8_t>(ch);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return static_cast<uint16_t>(~crc);
}

bool ParseReceivedFrame(const QByteArray& bytes, TReceivedFrame* frame) {
  *frame = {};
  if (bytes.size() < 3) return false;
  // Some modems pass the frame check sequence on, others keep it: a good one is taken off, and a
  // frame without one is taken as it comes (the modem has checked it already).
  QByteArray body = bytes;
  // Five bytes are the least that can hold address, control and frame code plus a check sequence,
  // which arrives low byte first.
  if (bytes.size() >= 5) {
    const uint16_t fcs = FrameCheckSequence(bytes.left(bytes.size() - 2));
    if (static_cast<uint8_t>(bytes[bytes.size() - 2]) == (fcs & 0xFF) &&
        static_cast<uint8_t>(bytes[bytes.size() - 1]) == (fcs >> 8))
      body.chop(2);
  }
  frame->control = static_cast<uint8_t>(body[1]);
  frame->fcf = static_cast<uint8_t>(body[2]);
  frame->fif = body.mid(3);
  return true;
}

// DLE goes out undoubled here, because a doubled one would count as data and leave the frame open.
int EndFrame(TFaxEngine& e) {
  int rc = PutByte(e, kDle);
  return rc == 0 ? PutByte(e, kEtx) : rc;
}

int SendFinalFrame(TFaxEngine& e, uint8_t fcf) {
  int rc = StartFrame(e, true);
  if (rc == 0) rc = PutByte(e, fcf);
  return rc == 0 ? EndFrame(e) : rc;
}

int SendTSI(TFaxEngine& e) { return SendIdFrame(e, 0x43); }
int SendCSI(TFaxEngine& e) { return SendIdFrame(e, 0x40); }

int SendDISDCS(TFaxEngine& e, bool isDIS) {
  int rc = StartFrame(e, true);
  if (rc == 0) rc = PutByte(e, isDIS ? 0x80 : 0x83);
  for (uint8_t b : CapabilityBytes(e, isDIS))
    if (rc == 0) rc = PutFrameByte(e, b);
  // Set from the index because the rate codes a DCS is built from include V.29 for 9600 and 7200,
  // so a "97" or "73" left by a received DCS must not remain.
  if (!isDIS) e.modem.modulationText = ModulationText(e.modem.modulationIndex);
  return rc == 0 ? EndFrame(e) : rc;
}

int SendTraining(TFaxEngine& e) {
  // 18 bytes per 100 bit/s last 1.44 seconds at any of the table's speeds: 14400 gives 2592 bytes.
  // Zeros contain no DLE, so they can go out as blocks without doubling.
  const int length = std::min(e.modem.connectionSpeed / 100 * 18, 8192);
  const QByteArray zeros(length, '\0');
  int rc = 0;
  for (qsizetype done = 0; rc == 0 && done < zeros.size();) {
    const int chunk = std::min<int>(1024, static_cast<int>(zeros.size() - done));
    rc = e.port->PutBlock(reinterpret_cast<const uint8_t*>(zeros.constData()), chunk);
    // A full output buffer is not a failure: the port is polled and the same chunk is tried again,
    // with `done` unchanged.
    if (rc == kw::serial::ecOutputBufferTooSmall) {
      e.port->Poll(10);
      rc = 0;
      continue;
    }
    done += chunk;
  }
  return rc == 0 ? EndFrame(e) : rc;
}

TFrameResult HandleFrame(TFaxEngine& e) {
  TFaxModemState& m = e.modem;
  TFrameResult result;
  TReceivedFrame frame;
  if (!ParseReceivedFrame(m.reply, &frame)) {
    result.refused = true;
    EmptyReply(e);  // line noise: the wait goes on, its time limit stands
    return result;
  }
  m.finalFrame = frame.control & 0x10;
  m.lastFrameCode = frame.fcf;
  // The lowest bit tells which side sent the frame, so it is masked off for the comparison;
  // lastFrameCode keeps it.
  const uint8_t fcf = frame.fcf & 0xFE;
  // A frame shorter than expected reads as zero bytes, which for a DIS means the basic speeds,
  // normal resolution and standard width.
  const auto fifByte = [&](int i) { return i < frame.fif.size() ? static_cast<uint8_t>(frame.fif[i]) : uint8_t(0); };
  switch (fcf) {
    case fcfCSI:
    case fcfTSI: {
      QByteArray id = frame.fif.left(kStationIdLength);
      std::reverse(id.begin(), id.end());
      e.call.remoteId = PrintableText(id);
      e.SetStatus(41);
      break;
    }
    case fcfFTT:
    case fcfRTN: result.negative = true; break;
    case fcfDIS:
      DecodeCapabilities(e, true, fifByte(1), fifByte(2));
      // Fine or wide pages are not scaled down for a remote that cannot take them; the call ends
      // as incompatible.
      if (((m.pageHeader.pageFlags & pfHighResolution) && !m.remoteFine) || ((m.pageHeader.pageFlags & pfWide) && !m.remoteWide)) {
        result.error = ecFaxIncompatible;
        return result;
      }
      e.SetStatus(40);
      break;
    case fcfDCS:
      DecodeCapabilities(e, false, fifByte(1), fifByte(2));
      e.SetStatus(40);
      break;
    case fcfCFR: m.trainingConfirmed = true; break;
    case fcfDCN: result.error = ecCancelRequested; break;
    default: break;
  }
  ResetReply(e);
  return result;
}

// Steps to the next slower modulation both sides have, and needs a modulationIndex of at least 1.
// Going from 9600 to 7200 at 20 ms lowers the minimum line from 24 to 18 bytes. When nothing
// slower is left, the state stays unchanged.
bool FallBack(TFaxEngine& e) {
  TFaxModemState& m = e.modem;
  int index = m.modulationIndex - 1;
  while (index > 0 && !(m.localModulations[index] && m.remoteModulations[index])) --index;
  if (index == 0) return false;
  m.modulationIndex = index;
  m.connectionSpeed = kSpeeds[index];
  ComputeMinLineBytes(e);
  return true;
}

// Passes when under 10 percent of the bytes are nonzero: 99 of 1000 is good, 100 is not. No bytes
// at all is a failure, tested first to avoid dividing by zero.
bool TrainingGood(int64_t all, int64_t nonZero) { return all > 0 && nonZero * 100 / all < 10; }

}  // namespace kw::fax
