#include "fax/ui/DataModFax.h"

#include <QFile>
#include <climits>
#include <unistd.h>
#include <algorithm>
#include <utility>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFrame>
#include <QScrollBar>

#include "controls/PasswordInputQuery.h"
#include "fax/FaxErrors.h"
#include "fax/FaxGlyphs.h"
#include "fax/ui/SendSelectFrm.h"
#include "fax/ui/ViewFaxFrm.h"
#include "platform/core/MainThread.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/Table.h"
#include "platform/files/FileNames.h"
#include "platform/richedit/PageFormatter.h"
#include "platform/ui/Dialogs.h"
#include "words/kwRich.h"
#include "zip/ui/ZipCommentFrm.h"

namespace kw::fax {

namespace {

const QString kPortBusy = QStringLiteral("Modem is being used,\r\nor wrong COM port in Setup");
const QString kNameTaken = QStringLiteral(
    "A file by this name already exists in the Fax-Sent folder.\r\nPlease choose another name for this fax file");
const QString kNameHasFolder =
    QStringLiteral("A fax file name is a name only, without a folder.\r\nPlease choose another name for this fax file");
const QString kNameHidden =
    QStringLiteral("A fax file name cannot start with a dot.\r\nPlease choose another name for this fax file");
const QString kNameTooLong = QStringLiteral(
    "This fax file name is too long for the Fax-Sent folder.\r\nPlease choose a shorter name for this fax file");
// The page width the document is wrapped to, in the editor's pixels.
constexpr kw::richedit::TRect kFaxTextRect{0, 0, 480, 700};
constexpr int kErrorTextLength = 80;

QString SentFolder() { return DataDir() + QStringLiteral("Fax-Sent/"); }
QString StagingFile() { return DataDir() + QStringLiteral("ASndFile.txt"); }

// The name with its extension (from the last dot) replaced by ".KFX".
QString WithFaxExtension(const QString& name) {
  const int folder = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  const int dot = name.lastIndexOf(u'.');
  if (dot <= folder) return name + QStringLiteral(".KFX");
  return (dot < 0 ? name : name.left(dot)) + QStringLiteral(".KFX");
}

// Why the Fax-Sent folder cannot hold `name` as it stands (a folder in it, a hidden or
// unprintable name, one longer than the file system takes); empty when it can.
QString NameProblem(const QString& folder, const QString& name) {
  for (const QChar ch : name)
    if (ch == u'/' || ch == u'\\' || ch.unicode() < 0x20) return kNameHasFolder;
  if (name.startsWith(u'.')) return kNameHidden;
  const QByteArray folderBytes = QFile::encodeName(folder);
  const long nameMax = ::pathconf(folderBytes.constData(), _PC_NAME_MAX);
  const long pathMax = ::pathconf(folderBytes.constData(), _PC_PATH_MAX);
  const qsizetype nameBytes = QFile::encodeName(name).size();
  if (nameBytes > (nameMax > 0 ? nameMax : NAME_MAX) || folderBytes.size() + nameBytes >= (pathMax > 0 ? pathMax : PATH_MAX))
    return kNameTooLong;
  return {};
}

// Deletes the staging file however the send ends.
class TStagingFile {
 public:
  TStagingFile() = default;
  ~TStagingFile() { QFile::remove(StagingFile()); }
  TStagingFile(const TStagingFile&) = delete;
  TStagingFile& operator=(const TStagingFile&) = delete;
};

// Wraps an editor to the fax width and gives it back its own wrapping afterwards.
class TFaxWrap {
 public:
  explicit TFaxWrap(kw::words::TkwRichEdit& editor)
      : editor_(editor), mode_(editor.lineWrapMode()), width_(editor.lineWrapColumnOrWidth()) {
    editor_.EMSetRect(kFaxTextRect);
  }
  ~TFaxWrap() {
    editor_.setLineWrapMode(mode_);
    editor_.setLineWrapColumnOrWidth(width_);
  }
  TFaxWrap(const TFaxWrap&) = delete;
  TFaxWrap& operator=(const TFaxWrap&) = delete;

 private:
  kw::words::TkwRichEdit& editor_;
  QTextEdit::LineWrapMode mode_;
  int width_;
};

}  // namespace

QString FaxResultText(int errorCode) {
  return errorCode == 0 ? QStringLiteral("OK") : ErrorMsg(errorCode).left(kErrorTextLength);
}

TDataModFax::TDataModFax(kw::db::TTable& contacts, kw::db::TDataSource& source, QObject* owner)
    : QObject(owner), contacts_(contacts), source_(source) {
  ComPort.SetComNumber(4);
  ComPort.SetInSize(8192);
  ComPort.SetOutSize(8192);
  ComPort.SetHWFlowOptions(kw::serial::hwfUseRTS | kw::serial::hwfRequireCTS);
  ComPort.SetBufferMarks(7372, 819);

  SendFax.SetComPort(&ComPort);
  SendFax.SetFaxClass(fcUnknown);
  SendFax.SetStatusDisplay(&FaxStat);
  SendFax.SetFaxLog(&FaxLog);
  SendFax.SetExitOnError(true);
  SendFax.SetFaxFileExt(QStringLiteral("KFX"));
  SendFax.SetDialAttempts(1);
  SendFax.SetDialRetryWait(10);
  SendFax.SetHeaderLine(QStringLiteral("$D  $T  $F  $I  $P of $N"));
  SendFax.OnFaxError = [this](TFxAbstractFax* cp, int code) { SendFaxFaxError(cp, code); };
  SendFax.OnFaxFinish = [this](TFxAbstractFax* cp, int code) { SendFaxFaxFinish(cp, code); };

  RecvFax.SetComPort(&ComPort);
  RecvFax.SetStatusDisplay(&FaxStat);
  RecvFax.SetFaxLog(&FaxLog);
  RecvFax.SetFaxFileExt(QStringLiteral("KFX"));
  RecvFax.SetOneFax(true);
  RecvFax.SetConstantStatus(true);
  // An error ends the reception; the finish event then closes the port.
  RecvFax.SetExitOnError(true);
  RecvFax.SetDestinationDir(DataDir() + QStringLiteral("Fax-Recv/"));
  RecvFax.OnFaxError = [this](TFxAbstractFax* cp, int code) { RecvFaxFaxError(cp, code); };
  RecvFax.OnFaxFinish = [this](TFxAbstractFax* cp, int code) { RecvFaxFaxFinish(cp, code); };

  FaxStat.SetFax(&RecvFax);
  FaxConv.SetInputDocumentType(idText);
  FaxConv.SetOptions(coCenterImage | coYield);
  FaxConv.SetTopMargin(5);
  FaxConv.SetLeftMargin(96);
  FaxConv.SetLinesPerPage(55);
  FaxConv.SetFontFile(QStringLiteral("KWFAX.FNT"));
  FaxConv.SetFontType(ffStandard);
  FaxConv.OnStatus = [this](TFxCustomFaxConverter*, bool, bool, int, int, int, int, bool& abort) {
    abort = SendFax.CancelRequested();
  };
  FaxLog.Fax = &RecvFax;
}

TDataModFax::~TDataModFax() = default;

namespace {
// A stale lock is not mended by another COM port: the user learns whose it is and how to go on.
QString PortBusyText(const kw::serial::EComPortError& e) {
  return e.ErrorCode() == kw::serial::ecStaleLock ? e.Message() : kPortBusy;
}
}  // namespace

QString TDataModFax::ComPortBusy() {
  const TFaxSettings settings = Settings ? Settings() : TFaxSettings{};
  kw::serial::TFxComPort probe;
  probe.SetComNumber(settings.ComPortIndex + 1);
  try {
    probe.Open();
  } catch (const kw::serial::EComPortError& e) {
    return PortBusyText(e);
  }
  probe.Close();
  return {};
}

bool TDataModFax::PortFree(const TFaxSettings& settings) {
  ComPort.SetComNumber(settings.ComPortIndex + 1);
  if (ComPort.Opened() || starting_) {
    // Also when Esc hid it: the window holds the transfer's Cancel, with this fax's figures.
    ShowStatusWindow();
    return false;
  }
  if (const QString busy = ComPortBusy(); !busy.isEmpty()) {
    ui::ShowMessage(busy);
    return false;
  }
  return true;
}

void TDataModFax::ShowStatusWindow() {
  auto* display = FaxStat.Display();
  if (!display) return;
  display->Fax = FaxStat.Fax();
  display->UpdateValues(FaxStat.Fax());
  display->show();
  display->raise();
  display->activateWindow();
}

QString TDataModFax::FaxFileName(const QString& tabCaption) {
  QString name = WithFaxExtension(tabCaption);
  for (;;) {
    if (const QString problem = NameProblem(SentFolder(), name); !problem.isEmpty()) ui::ShowMessage(problem);
    else if (!kw::files::NameTaken(SentFolder() + name)) return name;
    else ui::ShowMessage(kNameTaken);
    QString entered;
    if (!PasswordInputQuery(QStringLiteral("Fax file name"), QStringLiteral("Enter file name"), entered, QChar()))
      return {};
    name = WithFaxExtension(entered);
  }
}

void TDataModFax::BtnFaxClick(const TFaxDocument& document) {
  if (!document.RichEdit || !document.RichEditLoad) return;
  const TFaxSettings settings = Settings ? Settings() : TFaxSettings{};
  if (!PortFree(settings)) return;
  TStagingFile staging;
  TFxSendSelectForm picker(contacts_, source_, SendFax, Owner());
  contacts_.SetFilter(QStringLiteral("FaxNumber > 0"));
  if (contacts_.RecordCount() == 0) {
    ui::ShowMessage(QStringLiteral("No Contacts with a Fax number!"));
    contacts_.SetFiltered(false);
    return;
  }
  if (ui::ShowModal(picker) != ui::mrOk) return;
  const QString faxFile = FaxFileName(document.TabCaption);
  if (faxFile.isEmpty()) return;
  SendDocument(document, settings, faxFile);
}

void TDataModFax::SendDocument(const TFaxDocument& document, const TFaxSettings& settings, const QString& faxFile) {
  starting_ = true;
  struct TStarting {
    bool& flag;
    ~TStarting() { flag = false; }
  } starting{starting_};

  kw::words::TkwRichEdit& load = *document.RichEditLoad;
  load.Clear();
  load.Lines().Add(QString());
  load.Lines().Add(QString());
  load.SetPlainText(true);
  QString text;
  {
    TFaxWrap wrap(*document.RichEdit);
    auto& lines = document.RichEdit->Lines();
    const int count = lines.Count();
    load.Lines().BeginUpdate();
    for (int i = 0; i < count; ++i) {
      load.Lines().Add(lines.Strings(i));
      text += lines.Strings(i);
    }
    load.Lines().EndUpdate();
  }
  try {
    load.Lines().SaveToFile(StagingFile());
  } catch (...) {
    load.SetPlainText(false);
    throw;
  }
  load.SetPlainText(false);
  if (const QString missing = CharsWithoutFaxGlyph(text, FaxConv.FontType() == ffStandard); !missing.isEmpty())
    ui::ShowMessage(QStringLiteral("These characters cannot be faxed and are sent as \"?\":\r\n") + missing);

  SendFax.SetStatusDisplay(&FaxStat);
  FaxStat.SetFax(&SendFax);
  FaxStat.SetOwnerWindow(Owner());
  SendFax.SetFaxLog(&FaxLog);
  FaxLog.FaxHistoryName = SentFolder() + QStringLiteral("KwFaxSnd.LOG");
  const QString kfx = SentFolder() + faxFile;
  SendFax.SetFaxFile(kfx);
  // The conversion lets events in: a Cancel in the status window from here on stops this fax.
  SendFax.ExpectStart();
  // The other windows take no input meanwhile: the status window is up from the start with the
  // Cancel.
  ShowStatusWindow();
  const ui::TInputHold hold = HoldDuringStart();
  FaxConv.SetDocumentFile(StagingFile());
  FaxConv.SetOutFileName(kfx);
  try {
    FaxConv.ConvertToFile();
  } catch (const EConvertAbort&) {
    // Cancelled: the start below reports it, logs the attempt and frees the port.
  } catch (const kw::Exception& e) {
    // Nothing was started: the status window and its Cancel go, and the user learns which file.
    if (auto* display = FaxStat.Display()) display->hide();
    ui::ShowMessage(QStringLiteral("The fax could not be made\r\n\" ") + kfx + QStringLiteral(" \"\r\n") + e.Message());
    return;
  }

  // Exit was chosen while the document was converted: nothing is sent.
  if (exitAfterFax_) {
    kw::core::PostToMainThread(std::exchange(exitAfterFax_, nullptr));
    return;
  }
  errors_.clear();
  SendFax.CoverFile = !settings.CoverPage.isEmpty() && QFileInfo(settings.CoverPage).isFile() ? settings.CoverPage
                                                                                               : QString();
  SendFax.SetHeaderSender(settings.Sender);
  SendFax.SetStationID(settings.StationID);
  SendFax.SetToneDial(settings.ToneDial);
  StartOnFreePort([this] { SendFax.StartTransmit(); });
}

ui::TInputHold TDataModFax::HoldDuringStart() {
  closedDuringStart_ = false;
  return ui::TInputHold({FaxStat.Display()}, [this] {
    closedDuringStart_ = true;
    if (TFxAbstractFax* running = FaxStat.Fax()) running->AbortFax();
  });
}

bool TDataModFax::StartOnFreePort(const std::function<void()>& start) {
  try {
    start();
  } catch (const kw::serial::EComPortError& e) {
    // Another program took the port since it was checked.
    ui::ShowMessage(PortBusyText(e));
    return false;
  }
  return true;
}

void TDataModFax::BtnRecvFaxClick() {
  const TFaxSettings settings = Settings ? Settings() : TFaxSettings{};
  if (!PortFree(settings)) return;
  RecvFax.SetStatusDisplay(&FaxStat);
  FaxStat.SetFax(&RecvFax);
  FaxStat.SetOwnerWindow(Owner());
  RecvFax.SetFaxLog(&FaxLog);
  FaxLog.FaxHistoryName = DataDir() + QStringLiteral("Fax-Recv/KwFaxRcv.LOG");
  RecvFax.SetDestinationDir(DataDir() + QStringLiteral("Fax-Recv/"));
  errors_.clear();
  const ui::TInputHold hold = HoldDuringStart();
  StartOnFreePort([this] { RecvFax.StartReceive(); });
}

void TDataModFax::ShowFaxLog(const QString& path, const QString& caption) {
  // A running fax keeps writing to its own log.
  if (!FaxRuns()) FaxLog.FaxHistoryName = path;
  if (!QFileInfo(path).isFile()) {
    // No fax has been logged here yet.
    ui::ShowMessage(QStringLiteral("The fax log has no entries yet\r\n\" ") + path + QStringLiteral(" \""));
    return;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ui::ShowMessage(QStringLiteral("Can not read the fax log file\r\n\" ") + path + QStringLiteral(" \""));
    return;
  }
  kw::zip::TZipCommentForm form(Owner());
  form.setWindowTitle(caption);
  form.resize(550, form.height());
  form.Bevel1->setMinimumWidth(522);
  form.CommentMemo->setMinimumWidth(510);
  form.CommentMemo->setPlainText(QString::fromUtf8(file.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  form.CommentMemo->setReadOnly(true);
  form.CommentMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  form.BtnCancel->hide();
  ui::ShowModal(form);
}

void TDataModFax::BtnSentFaxLogClick() {
  ShowFaxLog(SentFolder() + QStringLiteral("KwFaxSnd.LOG"), QStringLiteral("View Sent Fax Log"));
}

void TDataModFax::BtnRecvFaxLogClick() {
  ShowFaxLog(DataDir() + QStringLiteral("Fax-Recv/KwFaxRcv.LOG"), QStringLiteral("View Received Fax Log"));
}

void TDataModFax::BtnViewSentFaxesClick() { ShowViewFaxForm(true, Owner()); }
void TDataModFax::BtnViewRecvFaxesClick() { ShowViewFaxForm(false, Owner()); }

QString TDataModFax::ResultText(int errorCode) const {
  if (errorCode == ecFaxNoModem) return QStringLiteral("No modem answers on ") + ComPort.DeviceName();
  return FaxResultText(errorCode);
}

void TDataModFax::NoteFaxError(int errorCode) {
  // Shown with the result, so that one failure makes one message.
  if (std::find(errors_.begin(), errors_.end(), errorCode) == errors_.end()) errors_.push_back(errorCode);
}

void TDataModFax::FaxFinished(int errorCode) {
  // The fax is over: the port is free for the next one before the result is read.
  ComPort.Close();
  if (auto* display = FaxStat.Display()) display->hide();
  QStringList lines;
  for (int code : errors_) lines << QStringLiteral("Fax error: ") + ResultText(code);
  // An error also reported as the result is said once, as an error.
  if (std::find(errors_.begin(), errors_.end(), errorCode) == errors_.end()) lines << ResultText(errorCode);
  errors_.clear();
  if (exitAfterFax_) {
    const std::function<void()> exit = std::exchange(exitAfterFax_, nullptr);
    kw::core::PostToMainThread(exit);
    return;
  }
  // A window closed while the fax was started (Exit) cancelled it: the close follows once the start
  // is over, and the cancel it asked for is no news.
  if (closedDuringStart_) return;
  // The engine may still wait for this event: the message is shown once it has gone on.
  const QString text = lines.join(QStringLiteral("\r\n"));
  kw::core::PostToMainThread([text] { ui::ShowMessage(text); });
}

bool TDataModFax::FaxRuns() const { return FaxStat.Fax() && (ComPort.Opened() || starting_); }

bool TDataModFax::EndFaxBeforeExit(const std::function<void()>& exit) {
  if (exitAfterFax_) return false;  // already ending
  // A close while the fax was being started has cancelled it already: no need to ask.
  const bool cancelled = std::exchange(closedDuringStart_, false);
  if (!FaxRuns()) return true;
  if (!cancelled && ui::MessageDlg(QStringLiteral("A fax is being sent or received.\r\nEnd the fax and exit?"),
                     ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
    return false;
  // The fax may have ended while the question was open: no finish is left to carry out the exit.
  if (!FaxRuns()) return true;
  exitAfterFax_ = exit;
  FaxStat.Fax()->AbortFax();
  return false;
}

void TDataModFax::SendFaxFaxError(TFxAbstractFax*, int errorCode) { NoteFaxError(errorCode); }
void TDataModFax::RecvFaxFaxError(TFxAbstractFax*, int errorCode) { NoteFaxError(errorCode); }
void TDataModFax::SendFaxFaxFinish(TFxAbstractFax*, int errorCode) { FaxFinished(errorCode); }
void TDataModFax::RecvFaxFaxFinish(TFxAbstractFax*, int errorCode) { FaxFinished(errorCode); }

}  // namespace kw::fax
