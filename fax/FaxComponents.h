#pragma once
// The fax components: TFxSendFax and TFxReceiveFax own a fax engine and a link to a serial port,
// start transfers and turn everything the engine reports into events on the main thread. The
// status display and the log are optional partners that the components call with every status
// message and log entry.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "fax/FaxDisplay.h"
#include "fax/FaxEngine.h"
#include "fax/FaxModem.h"
#include "fax/FaxStateMachines.h"
#include "platform/serial/ComPort.h"
#include "platform/text/WholeCharacters.h"
#include "platform/text/WholeNumber.h"

namespace kw::fax {

class TFxAbstractFax;
class TFxSendFax;
class TFxReceiveFax;

// A display that shows the progress of a fax component.
class TFxAbstractFaxStatus : public TFxDisplayHolder {
 public:
  virtual ~TFxAbstractFaxStatus();
  virtual void UpdateDisplay(bool first, bool last) = 0;
  TFxAbstractFax* Fax() const { return fax_; }
  void SetFax(TFxAbstractFax* fax) { fax_ = fax; }

 private:
  TFxAbstractFax* fax_ = nullptr;
};

// The fax history: one entry per log event of its fax component, appended to a text file.
class TFxFaxLog : public QObject {
 public:
  explicit TFxFaxLog(QObject* owner = nullptr) : QObject(owner) {}
  // Appends the entry of `code`; nothing when FaxHistoryName is empty. Raises EInOutError when the
  // file cannot be opened or written; the later entries of the same fax the same log cannot take
  // are dropped without a word: the user is told once a fax (a fax ends with any entry but a
  // start), not for every entry.
  virtual void UpdateLog(TFaxLogCode code);
  ~TFxFaxLog() override;

  QString FaxHistoryName = QStringLiteral("KWFAX.HIS");
  TFxAbstractFax* Fax = nullptr;

 private:
  void AppendEntry(TFaxLogCode code);

  QString failedName_;  // the log whose failure the user was told of in this fax
};

// The entry text of a log code for a component (CR LF line ends), as the log writes it.
QByteArray FaxLogEntry(const TFxAbstractFax& fax, TFaxLogCode code, const QDateTime& now);

class TFxAbstractFax : public QObject, private TFaxOwner {
 public:
  ~TFxAbstractFax() override;

  // Port, display and log links. Linking a port gives it the settings a fax needs. Links left
  // empty are filled from the owner's objects, searched depth first, as the component is made and
  // again when a transfer starts: the first port, and the first display and log without a fax.
  void SetComPort(kw::serial::TFxComPort* port);
  kw::serial::TFxComPort* ComPort() const { return port_; }
  void SetStatusDisplay(TFxAbstractFaxStatus* display);
  TFxAbstractFaxStatus* StatusDisplay() const { return display_; }
  void SetFaxLog(TFxFaxLog* log);
  TFxFaxLog* FaxLog() const { return log_; }

  void SetInitBaud(int baud);
  int InitBaud() const { return engine_->modem.initSpeed; }
  void SetNormalBaud(int baud) { engine_->modem.normalSpeed = baud; }
  int NormalBaud() const { return engine_->modem.normalSpeed; }
  void SetFaxClass(TFaxClass c) { engine_->call.faxClass = c; }
  TFaxClass FaxClass() const { return engine_->call.faxClass; }
  void SetModemInit(const QString& init);
  QString ModemInit() const { return QString::fromLatin1(engine_->modem.userInit); }
  // Digits of any script go out as ASCII digits: the remote shows the identifier in ASCII.
  void SetStationID(const QString& id) {
    engine_->call.stationId = PrintableText(kw::text::AsciiDigits(id).toLatin1().left(kStationIdLength));
  }
  QString StationID() const { return QString::fromLatin1(engine_->call.stationId); }
  QString FaxFile() const { return faxFile_; }
  void SetFaxFile(const QString& name) { faxFile_ = name; }
  void SetAbortNoConnect(bool on) { SetOption(afAbortNoConnect, on); }
  bool AbortNoConnect() const { return engine_->call.options & afAbortNoConnect; }
  void SetExitOnError(bool on) { SetOption(afExitOnError, on); }
  bool ExitOnError() const { return engine_->call.options & afExitOnError; }
  void SetSoftwareFlow(bool on) { SetOption(afSoftwareFlow, on); }
  bool SoftwareFlow() const { return engine_->call.options & afSoftwareFlow; }
  void SetStatusInterval(int seconds) { engine_->call.statusInterval = std::max(1, seconds); }
  int StatusInterval() const { return engine_->call.statusInterval; }
  void SetDesiredBPS(int bps) { engine_->modem.desiredSpeed = bps; }
  int DesiredBPS() const { return engine_->modem.desiredSpeed; }
  void SetDesiredECM(bool on) { engine_->modem.errorCorrectionChar = on ? '1' : '0'; }
  bool DesiredECM() const { return engine_->modem.errorCorrectionChar == '1'; }
  void SetFaxFileExt(const QString& ext) { engine_->call.fileExtension = ext.left(3); }
  QString FaxFileExt() const { return engine_->call.fileExtension; }

  // Progress, read on the main thread.
  // While a log entry or an error report is handled, the figures are those of its moment.
  int StatusCode() const { return reported_ ? reported_->statusCode : engine_->call.statusCode; }
  int LastError() const { return reported_ ? reported_->errorCode : engine_->call.errorCode; }
  QString RemoteID() const { return QString::fromLatin1(reported_ ? reported_->remoteId : engine_->call.remoteId); }
  int ConnectBPS() const { return engine_->modem.connectionSpeed; }
  bool HighResolution() const { return engine_->modem.fineResolution; }
  bool WidePage() const { return engine_->modem.widePage; }
  bool ErrorControl() const { return engine_->modem.errorCorrection; }
  int HangupCode() const { return reported_ ? reported_->hangupCode : engine_->modem.hangupCode; }
  // When the event being reported happened: the window may take it later.
  QDateTime EventTime() const { return reported_ ? reported_->at : QDateTime::currentDateTime(); }
  int TotalPages() const { return engine_->TotalPages(); }
  int CurrentPage() const { return engine_->CurrentPageShown(); }
  int64_t BytesTransferred() const { return engine_->BytesTransferred(); }
  int64_t PageLength() const { return engine_->PageLengthShown(); }

  // Cancels the transfer: the engine ends it through its failure path with -6005.
  void AbortFax() { engine_->AbortFax(); }
  // A start is being prepared (the document converted): a Cancel from now on stops it.
  void ExpectStart() { engine_->ExpectStart(); }
  bool CancelRequested() const { return engine_->abortRequested; }
  static QString StatusMsg(int code) { return kw::fax::StatusMsg(code); }

  std::function<void(TFxAbstractFax* cp, bool first, bool last)> OnFaxStatus;
  std::function<void(TFxAbstractFax* cp, TFaxLogCode code)> OnFaxLog;
  std::function<void(TFxAbstractFax* cp, int errorCode)> OnFaxError;
  std::function<void(TFxAbstractFax* cp, int errorCode)> OnFaxFinish;

  TFaxEngine& Engine() const { return *engine_; }

 protected:
  TFxAbstractFax(std::unique_ptr<TFaxEngine> engine, QObject* parent);

  virtual void DoFaxStatus(bool first, bool last);
  virtual void DoFaxLog(TFaxLogCode code);
  virtual void DoFaxError(int code);
  virtual void DoFaxFinish(int code);
  // Opens the port when needed and checks it can carry a fax; raises the platform's exception.
  void CheckPort();
  int StartFax();

  std::unique_ptr<TFaxEngine> engine_;
  QString faxFile_;

 private:
  void SetOption(uint16_t flag, bool on);
  void FindPartners();
  std::optional<TNextFax> OwnerNextFax() override { return NextFax(); }
  void OwnerStatus(bool first, bool last, const TFaxReportFacts& facts) override;
  void OwnerLog(TFaxLogCode code, const TFaxReportFacts& facts) override;
  QString OwnerFaxName() override { return FaxName(); }
  bool OwnerAcceptFax() override { return AcceptFax(); }
  void OwnerError(int code, const TFaxReportFacts& facts) override;
  void OwnerFinish(int code) override { DoFaxFinish(code); }
  virtual std::optional<TNextFax> NextFax() { return std::nullopt; }
  virtual QString FaxName() { return {}; }
  virtual bool AcceptFax() { return true; }

  kw::serial::TFxComPort* port_ = nullptr;
  TFxAbstractFaxStatus* display_ = nullptr;
  TFxFaxLog* log_ = nullptr;
  const TFaxReportFacts* reported_ = nullptr;
};

class TFxSendFax : public TFxAbstractFax {
 public:
  explicit TFxSendFax(QObject* parent = nullptr);

  // Prepares the modem and starts sending; returns the start's code. Raises for port problems.
  int StartTransmit();

  void SetBlindDial(bool on) { SetDialOptions(Engine(), on, engine().modem.detectBusy); }
  bool BlindDial() const { return engine().modem.blindDial; }
  void SetDetectBusy(bool on) { SetDialOptions(Engine(), engine().modem.blindDial, on); }
  bool DetectBusy() const { return engine().modem.detectBusy; }
  void SetToneDial(bool on) { engine().modem.toneDial = on; }
  bool ToneDial() const { return engine().modem.toneDial; }
  void SetDialPrefix(const QString& prefix) { engine().modem.dialPrefix = prefix.toLatin1().left(40); }
  QString DialPrefix() const { return QString::fromLatin1(engine().modem.dialPrefix); }
  void SetDialWait(int seconds) { engine().modem.dialWait = SecsToTicks(seconds); }
  int DialWait() const { return TicksToSecs(engine().modem.dialWait); }
  void SetDialAttempts(int n) { engine().call.dialAttempts = static_cast<uint16_t>(n); }
  int DialAttempts() const { return engine().call.dialAttempts; }
  void SetDialRetryWait(int seconds) { engine().call.redialWait = static_cast<uint16_t>(SecsToTicks(seconds)); }
  int DialRetryWait() const { return TicksToSecs(engine().call.redialWait); }
  void SetMaxSendCount(int n) { engine().maxSendCount = n; }
  int MaxSendCount() const { return engine().maxSendCount; }
  void SetBufferMinimum(int n) { engine().bufferMinimum = n; }
  int BufferMinimum() const { return engine().bufferMinimum; }
  void SetHeaderLine(const QString& line);
  QString HeaderLine() const { return headerLine_; }
  void SetSafeMode(bool on) { engine().safeMode = on; }
  bool SafeMode() const { return engine().safeMode; }
  int DialAttempt() const { return engine().call.dialCounter + 1; }
  void SetHeaderSender(const QString& s) { engine().call.headerSender = kw::text::LeftWhole(s, 255); }
  void SetHeaderRecipient(const QString& s) { engine().call.headerRecipient = kw::text::LeftWhole(s, 255); }
  void SetHeaderTitle(const QString& s) { engine().call.headerTitle = kw::text::LeftWhole(s, 255); }

  QString CoverFile;
  QString PhoneNumber;
  std::function<void(TFxAbstractFax* cp, QString& phone, QString& faxFile, QString& coverFile)> OnFaxNext;

 protected:
  virtual void DoFaxNext(QString& phone, QString& faxFile, QString& coverFile);

 private:
  TFaxSendEngine& engine() const { return static_cast<TFaxSendEngine&>(*engine_); }
  std::optional<TNextFax> NextFax() override;

  bool singleFaxGiven_ = false;
  QString headerLine_;
};

class TFxReceiveFax : public TFxAbstractFax {
 public:
  explicit TFxReceiveFax(QObject* parent = nullptr);

  // Prepares the modem and starts waiting for calls. Raises for port problems.
  int StartReceive();

  void SetAnswerOnRing(int rings) { engine().modem.answerOnRing = std::max(1, rings); }
  int AnswerOnRing() const { return engine().modem.answerOnRing; }
  void SetFaxAndData(bool on) { engine().modem.faxAndDataChar = on ? '1' : '0'; }
  bool FaxAndData() const { return engine().modem.faxAndDataChar == '1'; }
  void SetOneFax(bool on) { engine().oneFax = on; }
  bool OneFax() const { return engine().oneFax; }
  void SetConstantStatus(bool on) { engine().constantStatus = on; }
  bool ConstantStatus() const { return engine().constantStatus; }
  void SetDestinationDir(const QString& dir) { engine().call.destinationDir = dir; }
  QString DestinationDir() const { return engine().call.destinationDir; }

  // 1 the counter scheme, 2 the month-day scheme, else "noname.kfx"; the engine's own names
  // (when the window is busy) follow the counter where the rule has no numbers.
  void SetFileNaming(int mode) { engine().call.fileNaming = mode; }
  int FileNaming() const { return engine().call.fileNaming; }
  std::function<void(TFxAbstractFax* cp, bool& accept)> OnFaxAccept;
  std::function<void(TFxAbstractFax* cp, QString& name)> OnFaxName;

 protected:
  virtual void DoFaxAccept(bool& accept);
  virtual void DoFaxName(QString& name);

 private:
  TFaxRecvEngine& engine() const { return static_cast<TFaxRecvEngine&>(*engine_); }
  QString FaxName() override;
  bool AcceptFax() override;
};

}  // namespace kw::fax
