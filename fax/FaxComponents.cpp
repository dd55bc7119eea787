/*
 * Connects a fax engine to a serial port, a progress display, a history log and event handlers.
 * The engine calls back through the Owner functions; those that bring facts publish them to the
 * getters for the length of the call, then pass on to the Do functions, which serve a linked
 * partner before the handler. StartTransmit and StartReceive both run CheckPort before StartFax.
 * Component and display or log point at each other, so the destructors clear the link on the other
 * side if it is still theirs.
 */
#include "fax/FaxComponents.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include "fax/FaxModem.h"
#include "fax/FaxTextSource.h"
#include "fax/FindOnOwner.h"

namespace kw::fax {

namespace {
constexpr int kFaxBufferSize = 8192;
}  // namespace

// A partner that goes first leaves no dangling link behind.
TFxAbstractFaxStatus::~TFxAbstractFaxStatus() {
  if (fax_ && fax_->StatusDisplay() == this) fax_->SetStatusDisplay(nullptr);
}

TFxFaxLog::~TFxFaxLog() {
  if (Fax && Fax->FaxLog() == this) Fax->SetFaxLog(nullptr);
}

TFxAbstractFax::TFxAbstractFax(std::unique_ptr<TFaxEngine> engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine)) {
  engine_->owner = this;
  FindPartners();
}

void TFxAbstractFax::FindPartners() {
  // A port may serve several components, so the first one found will do; a display or log is taken
  // only while it has no fax.
  const auto any = [](const auto&) { return true; };
  if (!port_)
    if (auto* port = FindOnOwner<kw::serial::TFxComPort>(parent(), any)) SetComPort(port);
  if (!display_)
    if (auto* display = FindOnOwner<TFxAbstractFaxStatus>(parent(), [](const TFxAbstractFaxStatus& d) { return !d.Fax(); }))
      SetStatusDisplay(display);
  if (!log_)
    if (auto* log = FindOnOwner<TFxFaxLog>(parent(), [](const TFxFaxLog& l) { return !l.Fax; })) SetFaxLog(log);
}

TFxAbstractFax::~TFxAbstractFax() {
  if (display_ && display_->Fax() == this) display_->SetFax(nullptr);
  if (log_ && log_->Fax == this) log_->Fax = nullptr;
  // A run still going owns the port's dispatcher: stop it before the engine goes.
  if (engine_->call.active && port_) port_->Close();
  engine_->Unbind();
}

void TFxAbstractFax::SetComPort(kw::serial::TFxComPort* port) {
  // Without this, the old port's destruction would later clear the link to the new one.
  if (port_) disconnect(port_, &QObject::destroyed, this, nullptr);
  port_ = port;
  engine_->port = port;
  if (!port) return;
  // A port deleted under the component leaves no link behind; its own end has stopped any run.
  connect(port, &QObject::destroyed, this, [this] {
    port_ = nullptr;
    engine_->port = nullptr;
    engine_->call.active = false;
  });
  port->SetDataBits(8);
  port->SetStopBits(1);
  port->SetParity(kw::serial::TParity::pNone);
  port->SetBaud(19200);
  port->SetInSize(kFaxBufferSize);
  port->SetOutSize(kFaxBufferSize);
  port->SetHWFlowOptions(kw::serial::hwfUseRTS | kw::serial::hwfRequireCTS);
}

void TFxAbstractFax::SetStatusDisplay(TFxAbstractFaxStatus* display) {
  display_ = display;
  if (display) display->SetFax(this);
}

void TFxAbstractFax::SetFaxLog(TFxFaxLog* log) {
  log_ = log;
  if (log) log->Fax = this;
}

void TFxAbstractFax::SetInitBaud(int baud) {
  SetBauds(*engine_, baud, engine_->modem.normalSpeed, true);
}

// Upper-cased before the test, so "atz" becomes "ATZ" and "s0=0" becomes "ATS0=0". The cut to 40
// comes last and counts the added AT; an empty string stays empty.
void TFxAbstractFax::SetModemInit(const QString& init) {
  QByteArray text = init.toLatin1().toUpper();
  if (!text.isEmpty() && !text.startsWith('A')) text.prepend("AT");
  engine_->modem.userInit = text.left(40);
}

void TFxAbstractFax::SetOption(uint16_t flag, bool on) {
  if (on) engine_->call.options |= flag;
  else engine_->call.options &= static_cast<uint16_t>(~flag);
}

void TFxAbstractFax::DoFaxStatus(bool first, bool last) {
  if (display_) display_->UpdateDisplay(first, last);
  if (OnFaxStatus) OnFaxStatus(this, first, last);
}

void TFxAbstractFax::DoFaxLog(TFaxLogCode code) {
  if (log_) log_->UpdateLog(code);
  if (OnFaxLog) OnFaxLog(this, code);
  // Cleared only after the log and the handler have had their turn with the name, so the next
  // reception does not start with the old one.
  if (code == flcReceiveOK || code == flcReceiveSkip || code == flcReceiveFail) faxFile_.clear();
}

namespace {
// Points the component's figures at a report's facts while it is handled.
class TReportedScope {
 public:
  // The getters for status, error, remote ID, hangup code and event time read this slot while it
  // is set. The facts belong to the caller, so the destructor clears the slot before they can go
  // away.
  TReportedScope(const TFaxReportFacts*& slot, const TFaxReportFacts& facts) : slot_(slot) { slot_ = &facts; }
  ~TReportedScope() { slot_ = nullptr; }

 private:
  const TFaxReportFacts*& slot_;
};
}  // namespace

void TFxAbstractFax::OwnerLog(TFaxLogCode code, const TFaxReportFacts& facts) {
  const TReportedScope scope(reported_, facts);
  // A receiver's file may have been named by the engine itself, the window being busy.
  if (!engine_->call.isSender && !facts.faxFile.isEmpty()) faxFile_ = facts.faxFile;
  DoFaxLog(code);
}

void TFxAbstractFax::OwnerStatus(bool first, bool last, const TFaxReportFacts& facts) {
  const TReportedScope scope(reported_, facts);
  DoFaxStatus(first, last);
}

void TFxAbstractFax::OwnerError(int code, const TFaxReportFacts& facts) {
  const TReportedScope scope(reported_, facts);
  DoFaxError(code);
}

void TFxAbstractFax::DoFaxError(int code) {
  if (OnFaxError) OnFaxError(this, code);
}

void TFxAbstractFax::DoFaxFinish(int code) {
  if (OnFaxFinish) OnFaxFinish(this, code);
}

void TFxAbstractFax::CheckPort() {
  FindPartners();
  if (!port_) throw EFxException(ecPortNotAssigned);
  if (!port_->Opened()) port_->Open();
  engine_->port = port_;
  // Linking asked for 8192, but the size may have been changed on the port since.
  if (port_->OutSize() < kFaxBufferSize) throw EFxException(ecOutputBufferTooSmall);
}

int TFxAbstractFax::StartFax() { return engine_->StartFax(); }

TFxSendFax::TFxSendFax(QObject* parent) : TFxAbstractFax(std::make_unique<TFaxSendEngine>(), parent) {
  engine_->call.dialAttempts = 3;
  engine_->call.redialWait = static_cast<uint16_t>(SecsToTicks(60));
}

int TFxSendFax::StartTransmit() {
  CheckPort();
  // Lets DoFaxNext hand out the single fax once more for this run.
  singleFaxGiven_ = false;
  const int rc = StartFax();
  // A send that ended before its first state is an attempt all the same: the history shows it.
  if (rc != 0) {
    // Called directly rather than through OwnerLog, so no facts are set and the getters give the
    // engine's current figures and the present time. A cancelled start is logged too, unlike in
    // StartReceive.
    DoFaxLog(flcTransmitStart);
    DoFaxLog(flcTransmitFail);
  }
  return rc;
}

void TFxSendFax::SetHeaderLine(const QString& line) {
  headerLine_ = kw::text::LeftWhole(line, 255);
  engine().headerLine = FaxLineText(headerLine_);
}

// With a handler, each request is put to it, and an empty phone means there is no further fax; its
// answers also replace the properties, which then describe the current fax. Without one, the first
// request returns the properties and the next returns three empty strings.
void TFxSendFax::DoFaxNext(QString& phone, QString& faxFile, QString& coverFile) {
  if (OnFaxNext) {
    phone.clear();
    faxFile.clear();
    coverFile.clear();
    OnFaxNext(this, phone, faxFile, coverFile);
    PhoneNumber = phone;
    faxFile_ = faxFile;
    CoverFile = coverFile;
    return;
  }
  if (singleFaxGiven_) {
    phone.clear();
    faxFile.clear();
    coverFile.clear();
    return;
  }
  singleFaxGiven_ = true;
  phone = PhoneNumber;
  faxFile = faxFile_;
  coverFile = CoverFile;
}

std::optional<TNextFax> TFxSendFax::NextFax() {
  QString phone, faxFile, coverFile;
  DoFaxNext(phone, faxFile, coverFile);
  if (phone.isEmpty()) return std::nullopt;
  return TNextFax{DialCharacters(phone), faxFile, coverFile};
}

TFxReceiveFax::TFxReceiveFax(QObject* parent) : TFxAbstractFax(std::make_unique<TFaxRecvEngine>(), parent) {}

int TFxReceiveFax::StartReceive() {
  CheckPort();
  const int rc = StartFax();
  // A modem that cannot be prepared fails the reception: the history says why.
  if (rc != 0 && rc != ecCancelRequested) DoFaxLog(flcReceiveFail);
  return rc;
}

void TFxReceiveFax::DoFaxAccept(bool& accept) {
  accept = true;
  if (OnFaxAccept) OnFaxAccept(this, accept);
}

// A handler decides alone, starting from the empty name FaxName passes in. Otherwise modes 1 and 2
// get a name made with today's date, and other modes the fixed one: "/fax" gives
// "/fax/noname.kfx", whatever FaxFileExt says and the same for each reception.
void TFxReceiveFax::DoFaxName(QString& name) {
  if (OnFaxName) {
    OnFaxName(this, name);
    return;
  }
  if (FileNaming() == 1 || FileNaming() == 2) {
    name = ReceivedFileName(FileNaming(), DestinationDir(), FaxFileExt(), QDate::currentDate());
    return;
  }
  name = DestinationDir().isEmpty() ? QStringLiteral("noname.kfx") : QDir(DestinationDir()).filePath(QStringLiteral("noname.kfx"));
}

QString TFxReceiveFax::FaxName() {
  QString name;
  DoFaxName(name);
  // Kept for FaxFile() while the reception runs; DoFaxLog empties it after the closing entry.
  faxFile_ = name;
  return faxFile_;
}

bool TFxReceiveFax::AcceptFax() {
  bool accept = true;
  DoFaxAccept(accept);
  return accept;
}

}  // namespace kw::fax
