#include "fax/FaxEngine.h"

#include <QDir>
#include <QLocale>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "fax/FaxEngineFiles.h"
#include "fax/FaxTextSource.h"
#include "platform/files/FileNames.h"
#include "platform/core/MainThread.h"
#include "platform/text/CodePages.h"

namespace kw::fax {

namespace {
constexpr int64_t kMaxTimerTicks = 39045157;
constexpr int kOwnerLimitMs = 1000;

// Asks the owner on the main thread. The answer is shared with the job, so one that comes after
// the limit lands there unread and the engine goes on with `fallback`.
template <typename T, typename Question>
T AskOwner(TFaxOwner* owner, T fallback, Question question) {
  if (!owner) return fallback;
  auto answer = std::make_shared<T>(fallback);
  if (!kw::core::SendToMainThread([owner, answer, question] { *answer = question(*owner); }, kOwnerLimitMs))
    return fallback;
  return *answer;
}
}  // namespace

int MaxPageRows(TPageLength length, bool fine) {
  if (length == plUnlimited) return 0;
  const int64_t mm = length == plA4 ? 297 : 364;
  // 3.85 or 7.7 rows a millimetre and 1 % over, in ten-thousandths of a row.
  const int64_t perMm = fine ? 77 * 101 * 10 : 385 * 101;
  return static_cast<int>((mm * perMm + 9999) / 10000) + 1 + 6;
}

int64_t CurrentTick() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / 55;
}

void DelayMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TFaxTimer::Start(int ticks) {
  startTick = CurrentTick();
  expireTick = startTick + std::min<int64_t>(std::max(ticks, 0), kMaxTimerTicks);
}

bool TFaxTimer::Expired() const { return CurrentTick() > expireTick; }

int TFaxTimer::RemainingSecs() const {
  const int64_t left = expireTick - CurrentTick();
  return left <= 0 ? 0 : TicksToSecs(static_cast<int>(left));
}

QString StatusMsg(int code) {
  switch (code) {
    case 1: return QStringLiteral("Initializing modem for fax processing");
    case 2: return QStringLiteral("Dialing");
    case 3: return QStringLiteral("Busy, waiting until redial...");
    case 4: return QStringLiteral("Sending page data");
    case 5: return QStringLiteral("Sending EOP");
    case 6: return QStringLiteral("Error sending page");
    case 7: return QStringLiteral("Page accepted by remote");
    case 20: return QStringLiteral("Waiting for incoming call");
    case 21: return QStringLiteral("No connect on this call");
    case 22: return QStringLiteral("Answering incoming call");
    case 23: return QStringLiteral("Incoming call validated as fax");
    case 24: return QStringLiteral("Getting page data");
    case 25: return QStringLiteral("Getting end-of-page signal");
    case 26: return QStringLiteral("Getting end-of-document status");
    case 27: return QStringLiteral("Getting hangup command");
    case 28: return QStringLiteral("Got Class 2 FHNG code");
    case 40: return QStringLiteral("Getting connection params");
    case 41: return QStringLiteral("Got called-station ID");
    case 42: return QStringLiteral("User abort");
    default: return {};
  }
}

QByteArray PrintableText(const QByteArray& text) {
  QByteArray safe = text;
  for (char& c : safe) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 32 || (b >= 127 && b < 160)) c = '?';
  }
  return safe;
}

QString FaxTimeText(const QTime& time) {
  QString format = QLocale::system().timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));
  return time.toString(format.trimmed());
}

QByteArray ExpandHeaderLine(const TFaxEngine& engine, const QByteArray& bytes) {
  const TFaxCallData& call = engine.call;
  const QLocale locale;
  // Expanded in letters: a line of the Windows code page and fields in UTF-8 meet as one text.
  const QString line = kw::text::Utf8OrAnsiToUnicode(bytes);
  QString result;
  qsizetype pos = 0;
  while (pos < line.size()) {
    const qsizetype dollar = line.indexOf(u'$', pos);
    if (dollar < 0) {
      result += line.mid(pos);
      break;
    }
    result += line.mid(pos, dollar - pos);
    qsizetype end = line.indexOf(u' ', dollar);
    if (end < 0) end = line.size();
    const QChar tag = dollar + 1 < end ? line[dollar + 1].toUpper() : QChar();
    const QDateTime now = QDateTime::currentDateTime();
    switch (tag.unicode()) {
      case 'D': result += locale.toString(now.date(), QLocale::ShortFormat); break;
      case 'T': result += FaxTimeText(now.time()); break;
      case 'I': result += QString::fromLatin1(call.stationId); break;
      case 'F': result += call.headerSender; break;
      case 'R': result += call.headerRecipient; break;
      case 'S': result += call.headerTitle; break;
      case 'P':
        result += QString::number(call.coverPages == 0 ? call.currentPage
                                  : call.onCoverPage   ? 1
                                                       : call.currentPage + 1);
        break;
      case 'N': result += QString::number(call.pageCount + call.coverPages); break;
      default: break;
    }
    pos = end;
  }
  return Utf8LeftWhole(result.normalized(QString::NormalizationForm_C), kMaxHeaderLineBytes);
}

QString ReceivedFileName(int mode, const QString& folder, const QString& extension, const QDate& today) {
  QString prefix = folder;
  if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('/'))) prefix += QLatin1Char('/');
  const QString stem = mode == 2 ? QStringLiteral("%1%2").arg(today.month(), 2, 10, QLatin1Char('0')).arg(today.day(), 2, 10, QLatin1Char('0'))
                                 : QStringLiteral("FAX");
  for (int n = 1; n <= 9999; ++n) {
    const QString name = prefix + stem + QStringLiteral("%1.").arg(n, 4, 10, QLatin1Char('0')) + extension;
    // A folder or a link of that name cannot take the fax: the next number does.
    if (!kw::files::NameTaken(name)) return name;
  }
  return {};
}

// Reports handed to the owner and not yet taken by it.
struct TFaxEngine::TReportQueue {
  std::mutex mutex;
  std::condition_variable taken;
  int queued = 0;
};

// The port's thread runs the machine under it, for one run only: a run that has ended or an engine
// that is going waits here for the event in hand, and an event taken for an earlier run is dropped.
struct TFaxEngine::TMachineGate {
  std::mutex mutex;
  uint64_t run = 0;
};

TFaxEngine::TFaxEngine(bool sender)
    : reports_(std::make_shared<TReportQueue>()), gate_(std::make_shared<TMachineGate>()) {
  call.isSender = sender;
}

TFaxEngine::~TFaxEngine() { Unbind(); }

uint64_t TFaxEngine::NewRun() {
  std::lock_guard lock(gate_->mutex);
  return ++gate_->run;
}

void TFaxEngine::Unbind() {
  NewRun();
  RemoveFaxTriggers();
}

void TFaxEngine::SetStatus(int code, bool pending) {
  call.statusCode = static_cast<uint16_t>(code);
  if (pending) modem.statusPending = true;
}

void TFaxEngine::StartCallFigures() {
  modem.connectionSpeed = 0;
  modem.fineResolution = false;
  modem.rowsCounted = true;
  modem.widePage = false;
  modem.errorCorrection = false;
  modem.pageLength = plUnlimited;
  modem.hangupCode = 0;
  call.remoteId.clear();
  call.onCoverPage = false;
  call.currentPage = call.isSender ? 1 : 0;
  call.bytesThisPage = 0;
  call.pageLength = 0;
}

void TFaxEngine::FailPreparation() {
  if (!abortRequested) RaiseFaxError(modem.heardModem ? ecFaxBadModemResult : ecFaxNoModem);
}

void TFaxEngine::PostFaxStatus(bool first, bool last) {
  if (!owner) return;
  // Each status shows the phase of its moment. The first and the last show and hide the status
  // window: they are queued with the log's entries, never dropped. A periodic one is left for the
  // window.
  if (first || last)
    return Report([first, last, facts = ReportFacts()](TFaxOwner& o) { o.OwnerStatus(first, last, facts); });
  std::weak_ptr<int> alive = alive_;
  kw::core::PostToMainThread([alive, target = owner, facts = ReportFacts()] {
    if (alive.lock()) target->OwnerStatus(false, false, facts);
  });
}

bool TFaxEngine::AskNextFax() {
  if (!owner) return false;
  // The line is idle between faxes, so the window's answer is awaited however busy it is: one
  // taken as "none" after the window handed a fax out would lose that fax. A port being closed
  // (Exit) ends the wait.
  auto next = std::make_shared<std::optional<TNextFax>>();
  TFaxOwner* target = owner;
  if (!kw::core::SendToMainThreadWhile([target, next] { *next = target->OwnerNextFax(); },
                                       [this] { return port && port->Opened(); }, kOwnerLimitMs))
    return false;
  if (!*next) return false;
  SetNextFax((*next)->phone, (*next)->faxFile, (*next)->coverFile);
  return true;
}

void TFaxEngine::Report(std::function<void(TFaxOwner&)> job) {
  if (!owner) return;
  if (kw::core::IsMainThread()) return job(*owner);
  const std::shared_ptr<TReportQueue> queue = reports_;
  std::unique_lock lock(queue->mutex);
  // A window that stays busy through many calls holds the engine here rather than a growing
  // queue; a run that is being stopped goes on to its end.
  while (queue->queued >= kMaxQueuedReports && port && port->Opened())
    queue->taken.wait_for(lock, std::chrono::milliseconds(kOwnerLimitMs));
  ++queue->queued;
  std::weak_ptr<int> alive = alive_;
  TFaxOwner* target = owner;
  // Not waited for: the line's dialogue has its own times, which a busy window must not take. The
  // window takes the reports in the order they were posted, each with the figures of its moment.
  kw::core::PostToMainThread([alive, target, queue, job = std::move(job)] {
    // Taken also when the owner's handler raises (a log file that cannot be written).
    struct TTaken {
      TReportQueue& queue;
      ~TTaken() {
        std::lock_guard lock(queue.mutex);
        --queue.queued;
        queue.taken.notify_all();
      }
    } taken{*queue};
    if (alive.lock()) job(*target);
  });
}

TFaxReportFacts TFaxEngine::ReportFacts() const {
  return TFaxReportFacts{call.errorCode, modem.hangupCode, call.remoteId, call.faxFile, QDateTime::currentDateTime(),
                         call.statusCode};
}

int TFaxEngine::QueuedReports() const {
  std::lock_guard lock(reports_->mutex);
  return reports_->queued;
}

void TFaxEngine::PostFaxLog(TFaxLogCode code) {
  Report([code, facts = ReportFacts()](TFaxOwner& o) { o.OwnerLog(code, facts); });
}

bool TFaxEngine::AskFaxName() {
  // Unanswered: the engine names the file itself, and the window's late answer lands unread.
  const auto name = AskOwner(owner, std::optional<QString>(),
                             [](TFaxOwner& o) { return std::optional<QString>(o.OwnerFaxName()); });
  if (!name) return false;
  SetFaxFileName(*name);
  return true;
}

bool TFaxEngine::AskAcceptFax() {
  return AskOwner(owner, true, [](TFaxOwner& o) { return o.OwnerAcceptFax(); });  // unanswered: accept
}

void TFaxEngine::RaiseFaxError(int code) {
  call.errorCode = code;
  Report([code, facts = ReportFacts()](TFaxOwner& o) { o.OwnerError(code, facts); });
}

void TFaxEngine::SetNextFax(const QByteArray& phone, const QString& faxFile, const QString& coverFile) {
  call.phoneNumber = phone;  // whole: a cut number would reach another station
  call.faxFile = faxFile;
  call.coverFile = coverFile;
}

void TFaxEngine::SetFaxFileName(const QString& name) { call.faxFile = name; }

int TFaxEngine::TotalPages() const { return call.isSender ? modem.fileHeader.pageCount : 0; }

int TFaxEngine::CurrentPageShown() const {
  return call.isSender && call.onCoverPage ? 0 : call.currentPage;
}

int64_t TFaxEngine::BytesTransferred() const {
  if (!call.isSender) return call.bytesThisPage;
  int queued = port && port->Opened() ? port->OutBuffUsed() : 0;
  if (queued == 1) queued = 0;
  return std::max<int64_t>(0, call.bytesThisPage - queued);
}

int64_t TFaxEngine::PageLengthShown() const { return call.isSender ? call.pageLength : 0; }

void TFaxEngine::ArmReplyTimer(int ticks) {
  if (port && call.replyTimer > 0) port->SetTimerTrigger(call.replyTimer, ticks, true);
}

void TFaxEngine::ArmStatusTimer() {
  if (port && call.statusTimer > 0) port->SetTimerTrigger(call.statusTimer, SecsToTicks(call.statusInterval), true);
}

int TFaxEngine::StartFax() {
  using namespace kw::serial;
  if (!port) return ecPortNotAssigned;
  // The last event of the run before, which finished it, may still be running on the port's thread.
  const uint64_t run = NewRun();
  call.errorCode = 0;
  finishPosted_ = false;
  // A cancel left from an earlier run is dropped; one made since the owner began this start is not.
  if (!std::exchange(startExpected_, false)) abortRequested = false;
  modem.heardModem = false;
  port->SetAvailNotification(true);
  call.dataTrigger = kDataTriggerHandle;
  call.replyTimer = port->AddTimerTrigger();
  call.statusTimer = port->AddTimerTrigger();
  call.outFreeTrigger = port->AddStatusTrigger(TStatusTriggerKind::OutFree);
  call.outEmptyTrigger = port->AddStatusTrigger(TStatusTriggerKind::OutUsed);
  call.modemStatusTrigger = port->AddStatusTrigger(TStatusTriggerKind::ModemStatus);
  if (call.replyTimer < 0 || call.statusTimer < 0 || call.outFreeTrigger < 0 || call.outEmptyTrigger < 0 ||
      call.modemStatusTrigger < 0) {
    RaiseFaxError(ecNoMoreTriggers);
    FinishFax();
    return ecNoMoreTriggers;
  }
  port->ProtocolMark = -1;
  if (!abortRequested) Prepare();
  if (abortRequested) {
    SetStatus(42, false);
    call.errorCode = ecCancelRequested;
  }
  if (call.errorCode != 0) {
    PostFaxStatus(false, true);
    FinishFax();
    return call.errorCode;
  }
  // The handler is registered before the first call so that no event falls between the two; the
  // dispatcher is held back until the first states have run here.
  const bool wasSuspended = port->SetDispatchSuspended(true);
  handlerId_ = port->RegisterEventHandler([this, gate = gate_, run](kw::serial::TFxComPort&, unsigned message, int trigger) {
    std::lock_guard lock(gate->mutex);
    if (gate->run == run) Dispatch(message, trigger);
  });
  call.active = true;
  Dispatch(0, 0);
  if (call.active) ArmStatusTimer();
  port->SetDispatchSuspended(wasSuspended);
  return 0;
}

void TFaxEngine::Dispatch(unsigned message, int trigger) {
  if (!call.active && message != kUserAbortMessage && message != 0) return;
  HandleEvent(message, trigger);
}

void TFaxEngine::RemoveFaxTriggers() {
  if (!port) return;
  if (handlerId_ > 0) port->DeregisterEventHandler(handlerId_);
  handlerId_ = 0;
  for (int* handle : {&call.replyTimer, &call.statusTimer, &call.outFreeTrigger, &call.outEmptyTrigger,
                      &call.modemStatusTrigger}) {
    if (*handle > 0) port->RemoveTrigger(*handle);
    *handle = 0;
  }
  if (call.dataTrigger > 0) port->SetAvailNotification(false);
  call.dataTrigger = 0;
  call.active = false;
}

void TFaxEngine::FinishFax() {
  if (port) port->ProtocolMark = 0;
  RemoveFaxTriggers();
  // One finish per run, whatever path ends it.
  if (!owner || finishPosted_) return;
  finishPosted_ = true;
  std::weak_ptr<int> alive = alive_;
  const int code = call.errorCode;
  TFaxOwner* target = owner;
  kw::core::PostToMainThread([alive, target, code] {
    if (alive.lock()) target->OwnerFinish(code);
  });
}

void TFaxEngine::ExpectStart() {
  abortRequested = false;
  startExpected_ = true;
  call.statusCode = 0;
  StartCallFigures();
  modem.fileHeader = TKfxFileHeader{};
}

void TFaxEngine::AbortFax() {
  if (port && call.active && handlerId_ > 0) {
    port->PostEvent(kUserAbortMessage, 0);
    return;
  }
  abortRequested = true;  // still preparing: the preparation's waits end and the start reports it
}

bool TFaxEngine::CommonEvent(unsigned& message, int& trigger) {
  if (message == kw::serial::tmAvail) trigger = call.dataTrigger;
  if (message == 0 || message == kUserAbortMessage || message == kw::serial::tmLineGone) return true;
  const bool known = trigger == call.dataTrigger || trigger == call.replyTimer || trigger == call.statusTimer ||
                     trigger == call.outFreeTrigger || trigger == call.outEmptyTrigger;
  if (!known || trigger <= 0) return false;
  if (trigger == call.statusTimer || modem.statusPending) {
    modem.statusPending = false;
    PostFaxStatus(false, false);
    ArmStatusTimer();
    if (trigger == call.statusTimer) return false;
  }
  return true;
}

}  // namespace kw::fax
