// A fax line for the tests, built on libspandsp: a T.31 Class 1 fax modem behind a pseudo-terminal.
//
//   faxline terminal send|receive TIFF [options]
//       The modem's far end is a spandsp fax terminal that sends TIFF or receives into it.
//   faxline pair
//       Two modems joined as one line; dialling on one rings the other.
//
// The first line on standard output names the pseudo-terminal(s): "PTY path [path]". When the far
// terminal ends its call it prints "RESULT code pages bitrate ident". Audio runs in real time, 160
// samples every 20 ms. Options: --ident ID, --modems v27,v29,v17, --no-answer, --busy, --standard-only,
// --no-fcs (received HDLC frames reach the DTE without their frame check sequence, as some modems
// hand them over), --spoil-training (the first training the DTE receives reaches it as noise, so
// that a good line still fails its first check), --verbose.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

extern "C" {
#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>
}

namespace {

constexpr int kBlock = 160;
bool verbose = false;

struct Modem {
  int master = -1;
  std::string slave;
  t31_state_t* t31 = nullptr;
  bool offHook = false;
  bool connected = false;
  bool ringing = false;
  bool ctsOff = false;  // the modem's transmit buffer is full: take no more from the DTE
  long lastDteMs = 0;
  long nextRingMs = 0;
  Modem* peer = nullptr;  // pair mode
  // --no-fcs: the DTE's last command, whether it asked for HDLC reception, and the frame being
  // passed on without its last two bytes.
  std::string command;
  bool hdlcRx = false;
  bool dataRx = false;   // the DTE's last command asked for non-HDLC reception (+FRM)
  int dataRxCount = 0;   // how many it asked for
  bool inFrame = false;
  bool dled = false;
  std::vector<uint8_t> frame;
};
bool noFcs = false;
bool spoilTraining = false;

struct Line {
  Modem a, b;
  bool pair = false;
  fax_state_t* fax = nullptr;
  bool faxRunning = false;
  bool faxCalling = false;  // the far terminal places the call (our side receives)
  bool busy = false, noAnswer = false;
  bool resultPrinted = false;
  long doneMs = 0;
  std::string tiff, ident = "SPANDSP", modems = "v27,v29,v17";
  bool sending = false;
  bool standardOnly = false;
} line;

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

void Log(int level, const char* text) {
  if (verbose) fputs(text, stderr);
}

void WriteDte(Modem* m, const uint8_t* buf, size_t len);

// Passes received frames on without their FCS: a frame starts with its address byte 0xFF and ends
// with DLE ETX; DLE DLE inside it stands for one DLE.
void WithoutFcs(Modem* m, const uint8_t* buf, size_t len) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < len; ++i) {
    const uint8_t c = buf[i];
    if (!m->inFrame) {
      if (c == 0xFF) {
        m->inFrame = true;
        m->dled = false;
        m->frame.assign(1, c);
      } else {
        out.push_back(c);
      }
      continue;
    }
    if (m->dled) {
      m->dled = false;
      if (c == 0x03) {
        if (m->frame.size() >= 2) m->frame.resize(m->frame.size() - 2);
        for (uint8_t b : m->frame) {
          out.push_back(b);
          if (b == 0x10) out.push_back(b);
        }
        out.push_back(0x10);
        out.push_back(0x03);
        m->inFrame = false;
      } else {
        m->frame.push_back(c);
      }
    } else if (c == 0x10) {
      m->dled = true;
    } else {
      m->frame.push_back(c);
    }
  }
  WriteDte(m, out.data(), out.size());
}

int AtTx(at_state_t*, void* user, const uint8_t* buf, size_t len) {
  auto* m = static_cast<Modem*>(user);
  if (spoilTraining && m->dataRx && m->dataRxCount == 1) {
    // A training is all zeros: any other byte makes the check fail. DLE sequences stay as they are.
    std::vector<uint8_t> spoilt(buf, buf + len);
    for (uint8_t& c : spoilt)
      if (c == 0) c = 0x55;
    WriteDte(m, spoilt.data(), spoilt.size());
    return (int)len;
  }
  if (noFcs && m->hdlcRx)
    WithoutFcs(m, buf, len);
  else
    WriteDte(m, buf, len);
  return (int)len;
}

void WriteDte(Modem* m, const uint8_t* buf, size_t len) {
  size_t done = 0;
  while (done < len) {
    ssize_t n = write(m->master, buf + done, len - done);
    if (n < 0 && errno == EAGAIN) {
      pollfd fd{m->master, POLLOUT, 0};
      poll(&fd, 1, 100);
      continue;
    }
    if (n <= 0) break;
    done += n;
  }
}

void PhaseE(t30_state_t* s, void*, int code) {
  t30_stats_t stats;
  t30_get_transfer_statistics(s, &stats);
  const char* ident = t30_get_rx_ident(s);
  printf("RESULT %d %d %d %s\n", code, line.sending ? stats.pages_tx : stats.pages_rx, stats.bit_rate,
         ident && *ident ? ident : "-");
  fflush(stdout);
  line.resultPrinted = true;
  line.doneMs = NowMs();
}

void StartFax(bool calling) {
  line.fax = fax_init(nullptr, calling);
  t30_state_t* t30 = fax_get_t30_state(line.fax);
  fax_set_transmit_on_idle(line.fax, true);
  t30_set_tx_ident(t30, line.ident.c_str());
  int modems = 0;
  if (line.modems.find("v27") != std::string::npos) modems |= T30_SUPPORT_V27TER;
  if (line.modems.find("v29") != std::string::npos) modems |= T30_SUPPORT_V29;
  if (line.modems.find("v17") != std::string::npos) modems |= T30_SUPPORT_V17;
  t30_set_supported_modems(t30, modems);
  t30_set_ecm_capability(t30, false);
  t30_set_supported_compressions(t30, T30_SUPPORT_T4_1D_COMPRESSION);
  if (line.standardOnly) t30_set_supported_resolutions(t30, T30_SUPPORT_STANDARD_RESOLUTION);
  if (line.sending)
    t30_set_tx_file(t30, line.tiff.c_str(), -1, -1);
  else
    t30_set_rx_file(t30, line.tiff.c_str(), -1);
  t30_set_phase_e_handler(t30, PhaseE, nullptr);
  if (verbose) {
    span_log_set_level(t30_get_logging_state(t30), SPAN_LOG_SHOW_SEVERITY | SPAN_LOG_SHOW_PROTOCOL | SPAN_LOG_FLOW);
    span_log_set_message_handler(t30_get_logging_state(t30), Log);
  }
  line.faxRunning = true;
}

void EndCall(Modem& m) {
  m.connected = false;
  m.ringing = false;
  if (m.peer && m.peer->connected) {
    m.peer->connected = false;
    t31_call_event(m.peer->t31, AT_CALL_EVENT_HANGUP);
  }
  if (!line.pair && line.faxRunning) {
    // The far terminal may still be finishing its last frame: give it a second of line time.
    int16_t silence[kBlock] = {0}, out[kBlock];
    for (int i = 0; i < 50 && !line.resultPrinted; ++i) {
      fax_rx(line.fax, silence, kBlock);
      fax_tx(line.fax, out, kBlock);
    }
    line.faxRunning = false;
    if (!line.resultPrinted) {
      printf("RESULT hangup\n");
      fflush(stdout);
      line.resultPrinted = true;
    }
  }
}

int Control(t31_state_t* s, void* user, int op, const char* num) {
  auto* m = static_cast<Modem*>(user);
  switch (op) {
    case AT_MODEM_CONTROL_CALL:
      m->offHook = true;
      if (line.busy) {
        t31_call_event(s, AT_CALL_EVENT_BUSY);
      } else if (line.noAnswer) {
        t31_call_event(s, AT_CALL_EVENT_NO_ANSWER);
      } else if (m->peer) {
        m->peer->ringing = true;
        m->peer->nextRingMs = NowMs();
      } else {
        t31_call_event(s, AT_CALL_EVENT_CONNECTED);
        m->connected = true;
        StartFax(false);
      }
      break;
    case AT_MODEM_CONTROL_ANSWER:
      m->offHook = true;
      m->ringing = false;
      t31_call_event(s, AT_CALL_EVENT_ANSWERED);
      m->connected = true;
      if (m->peer) {
        m->peer->connected = true;
        t31_call_event(m->peer->t31, AT_CALL_EVENT_CONNECTED);
      } else {
        StartFax(true);
      }
      break;
    case AT_MODEM_CONTROL_HANGUP:
    case AT_MODEM_CONTROL_ONHOOK:
      m->offHook = false;
      if (m->connected || m->ringing) EndCall(*m);
      if (m->peer) m->peer->ringing = false;
      break;
    case AT_MODEM_CONTROL_OFFHOOK: m->offHook = true; break;
    case AT_MODEM_CONTROL_CTS: m->ctsOff = num == nullptr; break;
    default: break;
  }
  return 0;
}

bool OpenModem(Modem& m) {
  m.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (m.master < 0 || grantpt(m.master) != 0 || unlockpt(m.master) != 0) return false;
  m.slave = ptsname(m.master);
  // Keep the slave open once so that the master does not see a hang-up before the DTE opens it.
  int keep = open(m.slave.c_str(), O_RDWR | O_NOCTTY);
  (void)keep;
  m.t31 = t31_init(nullptr, AtTx, &m, Control, &m, nullptr, nullptr);
  if (!m.t31) return false;
  t31_set_transmit_on_idle(m.t31, true);
  if (verbose) {
    span_log_set_level(t31_get_logging_state(m.t31), SPAN_LOG_SHOW_SEVERITY | SPAN_LOG_SHOW_PROTOCOL | SPAN_LOG_FLOW);
    span_log_set_message_handler(t31_get_logging_state(m.t31), Log);
  }
  return true;
}

// Frames come in answer to AT+FRH and, for the caller, ATD; any other command ends that. AT+FRM
// asks for a training or a page.
void NoteCommands(Modem& m, const char* data, ssize_t n) {
  for (ssize_t i = 0; i < n; ++i) {
    if (data[i] != '\r') {
      // Page data runs through here too: keep the tail, where a command follows it.
      if (m.command.size() >= 64) m.command.erase(0, 1);
      m.command.push_back(data[i]);
      continue;
    }
    const size_t at = m.command.rfind("AT");
    if (at != std::string::npos) {
      m.hdlcRx = m.command.find("+FRH", at) != std::string::npos || m.command.compare(at, 3, "ATD") == 0;
      const size_t frm = m.command.find("+FRM=", at);
      m.dataRx = frm != std::string::npos && isdigit((unsigned char)m.command[frm + 5]);  // not the query
      if (m.dataRx) ++m.dataRxCount;
      m.inFrame = false;
    }
    m.command.clear();
  }
}

void ReadDte(Modem& m) {
  char buffer[256];
  while (!m.ctsOff) {
    ssize_t n = read(m.master, buffer, sizeof buffer);
    if (n <= 0) return;
    m.lastDteMs = NowMs();
    if (noFcs || spoilTraining) NoteCommands(m, buffer, n);
    t31_at_rx(m.t31, buffer, (int)n);
  }
}

// In terminal mode the far terminal calls once the DTE has been quiet for 2.5 s (longer than the
// pauses of a modem reset); rings every 2 s.
void Ring(Modem& m, long now) {
  if (m.connected) return;
  if (!line.pair && line.faxCalling && !m.offHook && !m.ringing && m.lastDteMs > 0 && now - m.lastDteMs > 2500) {
    m.ringing = true;
    m.nextRingMs = now;
  }
  if (m.ringing && now >= m.nextRingMs) {
    t31_call_event(m.t31, AT_CALL_EVENT_ALERTING);
    m.nextRingMs = now + 2000;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  int next = 2;
  if (mode == "pair") {
    line.pair = true;
  } else if (mode == "terminal" && argc >= 4) {
    line.sending = std::string(argv[2]) == "send";
    line.faxCalling = line.sending;
    line.tiff = argv[3];
    next = 4;
  } else {
    fprintf(stderr, "usage: faxline terminal send|receive TIFF [options] | faxline pair\n");
    return 2;
  }
  for (int i = next; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--ident" && i + 1 < argc) line.ident = argv[++i];
    else if (arg == "--modems" && i + 1 < argc) line.modems = argv[++i];
    else if (arg == "--busy") line.busy = true;
    else if (arg == "--no-answer") line.noAnswer = true;
    else if (arg == "--standard-only") line.standardOnly = true;
    else if (arg == "--no-fcs") noFcs = true;
    else if (arg == "--spoil-training") spoilTraining = true;
    else if (arg == "--verbose") verbose = true;
  }
  if (line.faxCalling) line.faxCalling = true;  // the far terminal sends: it calls us
  if (!OpenModem(line.a)) return 1;
  if (line.pair) {
    if (!OpenModem(line.b)) return 1;
    line.a.peer = &line.b;
    line.b.peer = &line.a;
    printf("PTY %s %s\n", line.a.slave.c_str(), line.b.slave.c_str());
  } else {
    printf("PTY %s\n", line.a.slave.c_str());
  }
  fflush(stdout);

  int16_t toFar[kBlock], fromFar[kBlock], silence[kBlock] = {0};
  timespec tick;
  clock_gettime(CLOCK_MONOTONIC, &tick);
  for (;;) {
    // Stop when the test that started us is gone.
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, 0) > 0 && (in.revents & (POLLHUP | POLLERR))) break;
    if (in.revents & POLLIN) {
      char c;
      if (read(0, &c, 1) <= 0) break;
    }
    ReadDte(line.a);
    if (line.pair) ReadDte(line.b);
    const long now = NowMs();
    Ring(line.a, now);
    if (line.pair) Ring(line.b, now);

    if (line.pair) {
      int16_t ab[kBlock], ba[kBlock];
      int n = t31_tx(line.a.t31, ab, kBlock);
      if (n < kBlock) memset(ab + n, 0, (kBlock - n) * sizeof(int16_t));
      n = t31_tx(line.b.t31, ba, kBlock);
      if (n < kBlock) memset(ba + n, 0, (kBlock - n) * sizeof(int16_t));
      const bool joined = line.a.connected && line.b.connected;
      t31_rx(line.b.t31, joined ? ab : silence, kBlock);
      t31_rx(line.a.t31, joined ? ba : silence, kBlock);
    } else {
      int n = t31_tx(line.a.t31, toFar, kBlock);
      if (n < kBlock) memset(toFar + n, 0, (kBlock - n) * sizeof(int16_t));
      if (line.faxRunning && line.a.connected) {
        fax_rx(line.fax, toFar, kBlock);
        n = fax_tx(line.fax, fromFar, kBlock);
        if (n < kBlock) memset(fromFar + n, 0, (kBlock - n) * sizeof(int16_t));
        t31_rx(line.a.t31, fromFar, kBlock);
      } else {
        t31_rx(line.a.t31, silence, kBlock);
      }
    }
    tick.tv_nsec += 20 * 1000000L;
    if (tick.tv_nsec >= 1000000000L) {
      tick.tv_nsec -= 1000000000L;
      ++tick.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, nullptr);
  }
  return 0;
}
