#pragma once
// Connection parameters and Class 1 T.30 frames: modulations and their rate bits, scan times, the
// frames the engine sends (DIS, DCS, TSI, CSI, final frames, training) and the decoding of the frames
// the modem hands over (address, control, FCF, FIF and the two FCS bytes). Frame control codes are
// bytes in line order with the X bit (bit 0) masked off when compared.

#include <QByteArray>
#include <array>

#include "fax/FaxEngine.h"

namespace kw::fax {

enum : uint8_t {
  fcfDIS = 0x80,
  fcfCSI = 0x40,
  fcfDCS = 0x82,
  fcfTSI = 0x42,
  fcfCFR = 0x84,
  fcfFTT = 0x44,
  fcfEOP = 0x2E,
  fcfMPS = 0x4E,
  fcfMCF = 0x8C,
  fcfRTN = 0x4C,
  fcfRTP = 0xCC,
  fcfDCN = 0xFA,
};

int ModulationSpeed(int index);      // 1..6 -> 2400..14400
QByteArray ModulationText(int index);  // "24".."145"

// The modulation of page data: V.17 sends pages with the short training that a good TCF at the
// same rate allows, and both sides must agree on it.
QByteArray ImageModulationText(const TFaxModemState& m);

void ComputeMinLineBytes(TFaxEngine& e);
// Decodes the second and third FIF bytes of a DIS (remote capabilities, choosing the speed) or a DCS
// (the sender's choice, taken as it comes, V.17 rates included).
void DecodeCapabilities(TFaxEngine& e, bool isDIS, uint8_t byte2, uint8_t byte3);
// The four FIF bytes of our DIS or DCS.
std::array<uint8_t, 4> CapabilityBytes(const TFaxEngine& e, bool isDIS);
void ParseClass2Parameters(TFaxEngine& e, const QByteArray& reply);

// The frame check sequence of HDLC (CRC-16/X.25) over `data`.
uint16_t FrameCheckSequence(const QByteArray& data);

// A frame as the modem hands it over: at least address, control and FCF, then the FIF, with or
// without its FCS (a good FCS is taken off). False for a frame without an FCF; `fif` is then empty.
struct TReceivedFrame {
  uint8_t control = 0;
  uint8_t fcf = 0;
  QByteArray fif;
};
bool ParseReceivedFrame(const QByteArray& bytes, TReceivedFrame* frame);

int SendFinalFrame(TFaxEngine& e, uint8_t fcf);
int SendTSI(TFaxEngine& e);
int SendCSI(TFaxEngine& e);
int SendDISDCS(TFaxEngine& e, bool isDIS);
int SendTraining(TFaxEngine& e);
int EndFrame(TFaxEngine& e);

struct TFrameResult {
  int error = 0;
  bool negative = false;  // FTT or RTN
  bool refused = false;   // without an FCF: ignored
};
// Handles the frame in the reply: the remote ID, capabilities, CFR, DCN; resets the reply except
// after an incompatible DIS.
TFrameResult HandleFrame(TFaxEngine& e);

// Drops to the next speed both modems have; false when none is left.
bool FallBack(TFaxEngine& e);

// Training is good when fewer than 10 percent of its bytes are non-zero.
bool TrainingGood(int64_t all, int64_t nonZero);

}  // namespace kw::fax
