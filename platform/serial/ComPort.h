#pragma once
// The serial port component: a termios device with receive and transmit rings, flow control, modem
// lines and a dispatcher thread that moves the data and fires triggers. Engines run in the
// dispatcher thread as registered event handlers; the port's own events reach the main thread as
// posted calls. Every operation may be called from any thread; operations on a closed port answer
// ecBadHandle (-1001).
//
// "COM1".."COM4" (ComNumber 1..4) open the device named by $KW_COM1..$KW_COM4, else /dev/ttyS0..3.
// Use is exclusive: a UUCP lock file in $KW_LOCK_DIR (else /var/lock) and TIOCEXCL. On a
// pseudo-terminal the modem lines are no-ops, CTS counts as on and DCD as off.

#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Exception.h"

namespace kw::serial {

enum : int {
  ecOK = 0,
  ecBadHandle = -1001,
  ecStaleLock = -1010,  // Open: a lock of a process that has ended, which we may not remove
  ecBadArgument = -1002,
  ecBufferIsEmpty = -3005,
  ecOutputBufferTooSmall = -3006,
  ecNoMoreTriggers = -5001,
};

// Messages the dispatcher hands to event handlers.
enum : unsigned {
  tmAvail = 0x7E01,   // characters arrived (no trigger handle)
  tmTimer = 0x7E02,   // a timer trigger expired
  tmStatus = 0x7E03,  // a status trigger fired
  tmLineGone = 0x7E04,  // the device hung up for good (unplugged, switched off); once per opening
};

enum class TStatusTriggerKind { ModemStatus, OutFree, OutUsed };

enum THWFlowOption : unsigned { hwfUseRTS = 1, hwfRequireCTS = 2 };
enum class TSWFlowOptions { swfNone, swfTransmit, swfReceive, swfBoth };
enum class TParity { pNone, pOdd, pEven };

// Modem line bits of a modem-status trigger.
enum : unsigned { msCTS = 1, msDSR = 2, msRI = 4, msDCD = 8 };

// 55 ms ticks, as the engines count time.
constexpr int kTickMs = 55;

// An error of the port that the caller raises: opening, settings.
class EComPortError : public kw::Exception {
 public:
  EComPortError(int code, const QString& message) : kw::Exception(message), code_(code) {}
  int ErrorCode() const { return code_; }

 private:
  int code_;
};

class TFxComPort;
// Called in the dispatcher thread for every trigger event: (port, message, trigger handle).
using TEventHandler = std::function<void(TFxComPort& port, unsigned message, int trigger)>;

// A QObject so the fax components on the same owner can find it.
class TFxComPort : public QObject {
 public:
  explicit TFxComPort(QObject* owner = nullptr);
  ~TFxComPort() override;
  TFxComPort(const TFxComPort&) = delete;
  TFxComPort& operator=(const TFxComPort&) = delete;

  // Settings. Ring sizes and line settings take effect at once on an open port.
  void SetComNumber(int n) { comNumber_ = n; }
  int ComNumber() const { return comNumber_; }
  QString DeviceName() const;  // the device ComNumber opens
  void SetBaud(int baud);
  int Baud() const { return baud_; }
  void SetDataBits(int bits);
  int DataBits() const { return dataBits_; }
  void SetStopBits(int bits);
  int StopBits() const { return stopBits_; }
  void SetParity(TParity parity);
  TParity Parity() const { return parity_; }
  void SetInSize(int bytes);
  int InSize() const;
  void SetOutSize(int bytes);
  int OutSize() const;
  void SetHWFlowOptions(unsigned options);
  unsigned HWFlowOptions() const;
  // Software flow: transmit honours XON/XOFF from the remote; receive sends XOFF when the receive ring
  // holds `bufferFull` bytes and XON once it is down to `bufferResume`.
  void SetSWFlowOptions(TSWFlowOptions options, int bufferFull = 0, int bufferResume = 0);
  TSWFlowOptions SWFlowOptions() const;
  // Marks of hardware flow control (RTS dropped at full, raised again at resume).
  void SetBufferMarks(int bufferFull, int bufferResume);

  // Opens the device; throws EComPortError (in use, missing, not a terminal).
  void Open();
  // Stops the dispatcher and closes the device; safe from any thread, a handler included.
  void Close();
  bool Opened() const;
  // The device hung up and is no longer watched; it stays open until Close.
  bool LineGone() const;
  // Rounds of the dispatcher's loop so far: a port with nothing to do adds a few a second.
  uint64_t DispatcherRounds() const { return rounds_; }

  // Character I/O. Gets answer ecBufferIsEmpty when nothing waits; a block is all or nothing.
  bool CharReady() const;
  int InBuffUsed() const;
  int GetChar(uint8_t& c);
  int PeekChar(uint8_t& c, int n = 1) const;  // n-th waiting character, 1-based
  int GetBlock(uint8_t* data, int length);
  int PutChar(uint8_t c);
  int PutString(const QByteArray& text);
  int PutBlock(const uint8_t* data, int length);
  int OutBuffUsed() const;
  int OutBuffFree() const;
  void FlushInBuffer();
  void FlushOutBuffer();
  // Waits up to `ms` for input to arrive (or returns at once when some waits).
  bool Poll(int ms);

  // Modem lines. Both DTR and RTS follow SetDTR/SetRTS; CTS is on and DCD off where the device has none.
  void SetDTR(bool on);
  void SetRTS(bool on);
  bool DTR() const;
  bool RTS() const;
  bool CTS() const;
  bool DCD() const;

  // Triggers. Handles are positive; ecNoMoreTriggers when all slots are taken.
  void SetAvailNotification(bool on);
  int AddTimerTrigger();
  int AddStatusTrigger(TStatusTriggerKind kind);
  int RemoveTrigger(int handle);
  // Arms (activate) or stops a timer with a length in ticks.
  int SetTimerTrigger(int handle, int ticks, bool activate);
  // Arms a status trigger: OutFree fires when at least `value` bytes are free, OutUsed when at most
  // `value` are queued, ModemStatus when a line of the mask `value` changes. Each fires once.
  int SetStatusTrigger(int handle, int value, bool activate);

  // Event handlers run in the dispatcher thread, one event at a time, in order of registration.
  int RegisterEventHandler(TEventHandler handler);
  void DeregisterEventHandler(int id);
  // Queues an event of the caller's own for the handlers, in order with the port's events.
  void PostEvent(unsigned message, int trigger);
  // Stops or resumes handler calls (data keeps flowing); returns the previous setting.
  bool SetDispatchSuspended(bool suspended);

  // A value that marks the port as owned by a protocol engine (-1 while owned).
  std::atomic<int> ProtocolMark{0};

  // Main-thread events, posted after the handlers have seen the event.
  std::function<void(int count)> OnTriggerAvail;
  std::function<void(int handle)> OnTriggerTimer;
  std::function<void(int handle)> OnTriggerStatus;

  static constexpr int kMaxTriggers = 16;

 private:
  struct Ring {
    std::vector<uint8_t> data;
    size_t head = 0;
    size_t count = 0;
    size_t Free() const { return data.size() - count; }
    void Push(const uint8_t* bytes, size_t n);
    void Pop(uint8_t* bytes, size_t n);
    uint8_t At(size_t i) const { return data[(head + i) % data.size()]; }
    void Resize(size_t size);
  };
  struct Trigger {
    enum class Type { None, Timer, Status } type = Type::None;
    TStatusTriggerKind kind = TStatusTriggerKind::OutFree;
    bool armed = false;
    int64_t deadlineMs = 0;
    int value = 0;
    unsigned lastLines = 0;
  };
  struct Event {
    unsigned message;
    int trigger;
  };

  void Run();
  void ApplyLineSettings();
  // Moves data between the device and the rings; true when some input came.
  bool MoveData();
  // The device hung up: no longer watched, and the handlers hear of it once.
  void MarkLineGone();
  void NoteHangUp(short revents, bool readSome);
  void CollectEvents();
  // Delivers the first pending event unless dispatch is suspended; false when none was delivered.
  bool DispatchNext();
  // The main thread's copy of an event the handlers have seen.
  void AnnounceOnMainThread(const Event& event, int count);
  void UpdateReceiveFlow();
  void SetLine(int bit, bool on);
  unsigned ReadLines() const;
  void Wake();
  void CloseDevice();
  void CheckTrigger(int handle) const;
  int PollTimeoutMs() const;

  int comNumber_ = 1;
  int baud_ = 19200;
  int dataBits_ = 8;
  int stopBits_ = 1;
  TParity parity_ = TParity::pNone;

  mutable std::mutex mutex_;
  std::condition_variable inputArrived_;
  int fd_ = -1;
  int wakeFd_ = -1;
  QString lockFile_;
  Ring in_, out_;
  int inSize_ = 4096;
  int outSize_ = 4096;
  unsigned hwFlow_ = 0;
  TSWFlowOptions swFlow_ = TSWFlowOptions::swfNone;
  int bufferFull_ = 0;
  int bufferResume_ = 0;
  bool transmitStopped_ = false;   // XOFF received
  bool receiveStopped_ = false;    // XOFF sent or RTS dropped
  std::deque<uint8_t> flowChars_;  // XON/XOFF to send before the ring
  bool dtr_ = false;
  bool rts_ = false;
  bool availOn_ = false;
  bool newData_ = false;
  bool suspended_ = false;
  std::array<Trigger, kMaxTriggers + 1> triggers_{};
  std::deque<Event> pending_;
  std::vector<std::pair<int, TEventHandler>> handlers_;
  int nextHandlerId_ = 1;

  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool lineGone_ = false;
  std::atomic<uint64_t> rounds_{0};
  std::thread::id dispatcherId_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kw::serial
