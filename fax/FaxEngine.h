#pragma once
// The fax engine: plain records and routines that drive a fax modem through a serial port. This
// file holds what sending and receiving share: the call record, the modem record, the binding of
// an engine to the port's triggers and dispatcher, the questions and reports that go to the owning
// component on the main thread, status texts, header-line tags and names of received files.
// No routine raises; failures are error codes (fax/FaxErrors.h) reported to the owner.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <climits>
#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "fax/FaxCvt.h"
#include "fax/FaxErrors.h"
#include "fax/KfxFile.h"
#include "platform/serial/ComPort.h"

namespace kw::fax {

// Fax engine codes beyond those of the converter.
enum : int {
  ecPortNotAssigned = -1005,
  ecInternal = -1006,
  ecCannotUseWithWinSock = -1009,
  ecOutputBufferTooSmall = -3006,
  ecNoMoreTriggers = -5001,
  ecCancelRequested = -6005,
  ecTimeout = -6006,
  ecNoFilename = -6010,
  ecFileRejected = -6011,
  ecFaxIncompatible = -8070,
  ecFaxBadModemResult = -8071,
  ecFaxTrainError = -8072,
  ecFaxInitError = -8073,
  ecFaxBusy = -8074,
  ecFaxVoiceCall = -8075,
  ecFaxDataCall = -8076,
  ecFaxNoDialTone = -8077,
  ecFaxNoCarrier = -8078,
  ecFaxSessionError = -8079,
  ecFaxPageError = -8080,
  ecFaxMixedResolution = -8082,
  // Failures the engine names on its own where a shared code would hide what went wrong.
  ecFaxRemoteHangup = -8083,
  ecFaxPageTooLong = -8084,
  ecFaxNamesExhausted = -8085,
  ecFaxNoModem = -8086,  // nothing at all came back while the modem was prepared
  ecFaxModemGone = -8088,  // the port's device hung up: unplugged or switched off
};

// The data trigger is the port's notification of arrived characters, which has no handle of its own.
constexpr int kDataTriggerHandle = 1000;
// The user abort, queued to the port's dispatcher in order with its events.
constexpr unsigned kUserAbortMessage = 0x7EA0;

enum TFaxClass : uint8_t { fcUnknown, fcDetect, fcClass1, fcClass2, fcClass2_0 };
enum TFaxLogCode : uint8_t {
  flcNone,
  flcTransmitStart,
  flcTransmitOK,
  flcTransmitFail,
  flcReceiveStart,
  flcReceiveOK,
  flcReceiveSkip,
  flcReceiveFail,
};

// Option flags of the call record.
enum : uint16_t { afAbortNoConnect = 1, afExitOnError = 2, afSoftwareFlow = 8 };

constexpr int kDataBufferSize = 4096;
constexpr int kReplyBufferSize = 128;
constexpr int kFrameBufferSize = 260;        // longest HDLC frame a Class 1 modem hands over
// A page's length in a page header has 32 bits: a longer page cannot be stored.
constexpr int64_t kMaxReceivedPage = UINT32_MAX;

// The page length a connection allows (a DCS, or a Class 2 modem's negotiated LN).
enum TPageLength : uint8_t { plA4, plB4, plUnlimited };

// The most rows (ends of line) a legal page of that length has at the resolution: its rows at the
// upper tolerance of the resolution, its first end of line and the six that end the page. 0: no
// bound, the page may be of any length.
int MaxPageRows(TPageLength length, bool fine);

// The longest a page may go without an end of row. A coded row, fill included, takes less than
// 5 s; the longest (alternate pels on a 2432-pel row, 9 bits a pair) takes 4.6 s at 2400 bit/s.
// Past 13 s a receiver takes the page as failed.
constexpr int kRowTimeLimitSecs = 13;

// Time in 55 ms ticks.
int64_t CurrentTick();
constexpr int SecsToTicks(int seconds) { return seconds * 1675 / 92; }
constexpr int TicksToSecs(int ticks) { return (ticks + 9) * 92 / 1675; }
void DelayMs(int ms);

struct TFaxTimer {
  int64_t startTick = 0;
  int64_t expireTick = 0;
  void Start(int ticks);
  bool Expired() const;
  int RemainingSecs() const;
};

struct TFaxCallData {
  int dataTrigger = 0;  // 1 once the notification of arrived characters is on
  int statusTimer = 0;
  int replyTimer = 0;
  int outFreeTrigger = 0;
  int outEmptyTrigger = 0;
  int modemStatusTrigger = 0;
  int statusInterval = 1;
  bool isSender = false;
  bool onCoverPage = false;
  bool active = false;
  uint16_t dialAttempts = 1;
  uint16_t dialCounter = 0;
  uint16_t redialWait = 0;  // ticks
  uint16_t options = 0;
  uint16_t statusCode = 0;
  int errorCode = 0;
  int currentPage = 0;
  int pageCount = 0;
  int coverPages = 0;
  int64_t bytesThisPage = 0;
  int64_t pageLength = 0;
  TFaxClass faxClass = fcDetect;
  QByteArray stationId;
  QByteArray remoteId;
  QString destinationDir;
  int fileNaming = 1;  // the rule the engine names a received file by when the window does not
  QString fileExtension = QStringLiteral("KFX");
  QString faxFile;
  QString coverFile;
  QByteArray phoneNumber;
  QString headerTitle, headerRecipient, headerSender;
};

struct TFaxModemState {
  bool statusPending = false;
  bool morePages = false;
  bool fineResolution = false;
  // The page's resolution and coding are ones whose rows the receiver counts (standard or fine, 1-D
  // or 2-D): a finer resolution or a coding without row ends gets no row bound.
  bool rowsCounted = true;
  bool widePage = false;
  bool errorCorrection = false;
  bool remoteFine = false;
  bool remoteWide = false;
  bool finalFrame = false;
  bool toneDial = true;
  bool pageGood = false;
  bool lengthWordPage = false;
  bool coverIsFaxFile = false;
  bool modemInitialised = false;
  bool atInitSpeed = false;
  bool trainingConfirmed = false;
  bool blindDial = false;
  bool detectBusy = true;
  bool heardModem = false;  // a reply line came while the transfer was prepared
  char errorCorrectionChar = '0';
  char resolutionChar = ' ';
  char previousResolutionChar = ' ';
  char faxAndDataChar = '0';
  int scanTimeIndex = 0;
  TPageLength pageLength = plUnlimited;
  uint8_t lastFrameCode = 0;
  int lineMatch = 0;
  int frameMatch = 0;  // 1 after a DLE of a frame
  bool inFrame = false;
  int replyTimeout = 182;
  int dataTimeout = 1092;
  int desiredSpeed = 9600;
  int modulationIndex = 1;
  int minLineBytes = 0;
  int hangupCode = 0;
  int receiveBufferFill = 0;
  int retryCounter = 0;
  int bytesRead = 0;
  int dialWait = 1092;
  int answerOnRing = 1;
  int ringCount = 0;
  int connectionSpeed = 0;
  int normalSpeed = 0;
  int initSpeed = 0;
  std::array<uint8_t, kDataBufferSize> dataBuffer{};
  TKfxFileHeader fileHeader;
  TKfxPageHeader pageHeader;
  std::array<QByteArray, 15> commands;  // 1..14; empty for Class 1
  QByteArray modulationText;
  QByteArray builtInInit = "ATE0Q0V1X4S0=0S2=43";
  QByteArray userInit;
  QByteArray dialPrefix;
  QByteArray reply;       // the reply being collected (a text line, or a frame without its DLE escapes)
  bool replyComplete = false;
  bool frameComplete = false;
  QString fileName;
  TFaxTimer replyTimer;
  std::array<bool, 7> localModulations{};
  std::array<bool, 7> remoteModulations{};
};

// Command table entries.
enum : int {
  cmdClass = 1,
  cmdCapabilities = 5,
  cmdLocalId = 6,
  cmdReceiveCapabilities = 7,
  rplConnect = 8,
  rplRemoteCapabilities = 9,
  rplNegotiated = 10,
  rplCallerId = 11,
  rplCalledId = 12,
  rplPageStatus = 13,
  rplHangup = 14,
};

// The next fax a sender's owner hands out.
struct TNextFax {
  QByteArray phone;
  QString faxFile;
  QString coverFile;
};

// What a log entry or an error report tells of the call, taken when the engine reports it: the
// owner may take the report later, when the engine has gone on.
struct TFaxReportFacts {
  int errorCode = 0;
  int hangupCode = 0;
  QByteArray remoteId;
  QString faxFile;
  QDateTime at;  // when the engine reported it
  int statusCode = 0;
};

// The component side of an engine. Every call arrives on the main thread. Answers come back as
// values: the engine takes them only when they came within its limit. Log entries and errors
// always arrive, in order, even when the owner takes them late.
class TFaxOwner {
 public:
  virtual ~TFaxOwner() = default;
  virtual std::optional<TNextFax> OwnerNextFax() = 0;  // none: no more faxes
  virtual void OwnerStatus(bool first, bool last, const TFaxReportFacts& facts) = 0;
  virtual void OwnerLog(TFaxLogCode code, const TFaxReportFacts& facts) = 0;
  virtual QString OwnerFaxName() = 0;               // the received file's name; empty: none
  virtual bool OwnerAcceptFax() = 0;
  virtual void OwnerError(int code, const TFaxReportFacts& facts) = 0;
  virtual void OwnerFinish(int code) = 0;
};

class TFaxFile;

// One engine instance: the records, the port binding and the state machine of its direction.
class TFaxEngine {
 public:
  explicit TFaxEngine(bool sender);
  virtual ~TFaxEngine();
  TFaxEngine(const TFaxEngine&) = delete;
  TFaxEngine& operator=(const TFaxEngine&) = delete;

  // The preparation on the caller's thread: 0, or leaves the record's error code set.
  virtual void Prepare() = 0;
  // The state machine: one port event (message 0 for the first call).
  virtual void HandleEvent(unsigned message, int trigger) = 0;

  // Binds to the port, prepares, runs the first state and hands the machine to the dispatcher.
  int StartFax();
  // Releases the triggers and tells the owner, later, that the run ended.
  void FinishFax();
  void RemoveFaxTriggers();
  // Ends the run's binding to the port: waits for an event the port's thread is running here, lets
  // no later one of the run in and releases the triggers. The owner's end calls it before the
  // engine goes.
  void Unbind();
  // Queues the user abort to the dispatcher, in order with the port's events; before the start it
  // makes the start report the cancel.
  void AbortFax();
  // The owner prepares the next start (a conversion, say): the last call's figures go, and a cancel
  // from now on stops that start instead of being dropped by it.
  void ExpectStart();

  // Reports to the owner (blocking at most 1000 ms; unanswered questions answer the safe default,
  // an unanswered name question is answered by the engine's own name; log entries and errors not
  // taken in time stay queued for the owner).
  void PostFaxStatus(bool first, bool last);
  bool AskNextFax();
  void PostFaxLog(TFaxLogCode code);
  bool AskFaxName();  // false: the window gave no answer in time
  bool AskAcceptFax();
  void RaiseFaxError(int code);

  void SetNextFax(const QByteArray& phone, const QString& faxFile, const QString& coverFile);
  void SetFaxFileName(const QString& name);
  TFaxReportFacts ReportFacts() const;
  // Reports the owner has not taken yet.
  int QueuedReports() const;
  void SetStatus(int code, bool pending = true);
  // Clears the figures of the previous call (rate, resolution, remote, pages) for a new one.
  void StartCallFigures();

  // Progress figures as the component shows them.
  int TotalPages() const;
  int CurrentPageShown() const;
  int64_t BytesTransferred() const;
  int64_t PageLengthShown() const;

  TFaxCallData call;
  TFaxModemState modem;
  // A cancel that came while the transfer was being prepared; the waits of the preparation end on it.
  std::atomic<bool> abortRequested{false};
  kw::serial::TFxComPort* port = nullptr;
  TFaxOwner* owner = nullptr;
  std::unique_ptr<TFaxFile> file;  // the open KFX file of the transfer

 protected:
  void ArmReplyTimer(int ticks);
  void ArmStatusTimer();
  // A failed step of the preparation: a cancel stays a cancel (the start reports it), a modem that
  // never said anything is told apart from one that said the wrong thing.
  void FailPreparation();
  // The common part of every event: maps the trigger, sends due status messages. False: the event
  // ends here (a status timer event, or a trigger that is not the engine's).
  bool CommonEvent(unsigned& message, int& trigger);

 private:
  void Dispatch(unsigned message, int trigger);
  // Queues `job` for the owner without waiting for it; past kMaxQueuedReports untaken the engine
  // waits for the owner to catch up.
  void Report(std::function<void(TFaxOwner&)> job);
  struct TReportQueue;
  struct TMachineGate;
  // Starts a new run of the machine: the old one's events are waited for, then dropped.
  uint64_t NewRun();

  int handlerId_ = 0;
  bool finishPosted_ = false;
  bool startExpected_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::shared_ptr<TReportQueue> reports_;
  std::shared_ptr<TMachineGate> gate_;
};

// The status text of a code; empty for 43 and codes without text.
QString StatusMsg(int code);

// The time of day as the log and the header line print it: the long format without a time zone.
QString FaxTimeText(const QTime& time);

// Header-line tags: $D date, $T time, $I station ID, $F sender, $R recipient, $S title, $P page,
// $N pages; other tokens are removed. Text a tag brings in is not scanned again. The result is
// UTF-8, cut after the last whole letter within kMaxHeaderLineBytes.
constexpr int kMaxHeaderLineBytes = 255;
QByteArray ExpandHeaderLine(const TFaxEngine& engine, const QByteArray& line);

// Names of received files: mode 1 FAX0001.KFX..., mode 2 MMDD0001.KFX..., in `folder`. Empty
// when every number up to 9999 is taken.
QString ReceivedFileName(int mode, const QString& folder, const QString& extension, const QDate& today);

// Reports queued for a busy owner, at most: past it the engine waits for the owner to catch up.
constexpr int kMaxQueuedReports = 64;

// Remote text made safe to show, log and store: control bytes become "?".
QByteArray PrintableText(const QByteArray& text);

}  // namespace kw::fax
