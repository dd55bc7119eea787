/*
 * Builds the Fax Status window and keeps it up to date. TFxFaxStatus owns the window and passes it
 * the linked fax: an update with `first` links, resets and shows it, later ones copy the engine's
 * figures into the labels, and one with `last` hides it. The window is reused from call to call,
 * so the clock and the redial countdown hang on two flags that follow the status codes. Cancel
 * asks the engine to abort and does not hide the window itself.
 */
#include "fax/status/FxFaxStatus.h"

#include <QFileInfo>
#include <QWindow>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/core/LongAction.h"
#include "platform/text/WholeCharacters.h"
#include "platform/ui/Named.h"

namespace kw::fax {

using kw::ui::Named;

TFxMeter::TFxMeter(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(true);
}

QString MinutesSeconds(int64_t seconds) {
  // A redial countdown can run past its end; it then stays at 00:00. Minutes are not turned into
  // hours: 75 gives 01:15, 6000 gives 100:00.
  if (seconds < 0) seconds = 0;
  return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ShortFileName(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  return name.size() > 20 ? kw::text::LeftWhole(name, 20) + QStringLiteral("...") : name;
}

namespace {

QFrame* Panel(const char* name, QWidget* parent) {
  auto* panel = Named<QFrame>(name, parent);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  return panel;
}

}  // namespace

// `design` is only the text until the first UpdateValues. The label has no parent yet: the grid
// layout it is added to hands it to its panel.
QLabel* TStandardFaxDisplay::Value(const char* name, const QString& design) {
  auto* label = Named<QLabel>(name, design);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setTextFormat(Qt::PlainText);  // the far station's ID, file names and numbers as they are
  return label;
}

TStandardFaxDisplay::TStandardFaxDisplay(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Fax Status"));
  setObjectName(QStringLiteral("TStandardFaxDisplay"));
  // CustomizeWindowHint with the title hint alone leaves out the close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(false);
  setProperty(kPositionProperty, int(poScreenCenter));
  setProperty(kCtl3DProperty, true);
  QFont arial(QStringLiteral("Arial"));
  arial.setPixelSize(12);
  setFont(arial);
  resize(529, 295);

  fsPhoneNumber = Value("fsPhoneNumber", QStringLiteral("555-1212"));
  fsFaxFileName = Value("fsFaxFileName", QStringLiteral("noname"));
  fsCoverFileName = Value("fsCoverFileName", QStringLiteral("noname"));
  fsTotalPages = Value("fsTotalPages", QStringLiteral("99"));
  fsDialAttempt = Value("fsDialAttempt", QStringLiteral("1"));
  fsRemoteID = Value("fsRemoteID", QStringLiteral("remoteid"));
  fsConnectBPS = Value("fsConnectBPS", QStringLiteral("9600"));
  fsResolution = Value("fsResolution", QStringLiteral("Normal"));
  fsWidth = Value("fsWidth", QStringLiteral("1728"));
  fsErrorControl = Value("fsErrorControl", QStringLiteral("off"));
  fsCurrentPage = Value("fsCurrentPage", QStringLiteral("1"));
  fsPageLength = Value("fsPageLength", QStringLiteral("9999"));
  fsBytesTransferred = Value("fsBytesTransferred", QStringLiteral("9999"));
  fsElapsedTime = Value("fsElapsedTime", QStringLiteral("99:99"));
  fsStatusMsg = Named<QLabel>("fsStatusMsg", QStringLiteral("OK"));
  fsStatusMsg->setTextFormat(Qt::PlainText);
  fsLabel19 = Named<QLabel>("fsLabel19", QStringLiteral("Page progress:"));
  pageMeter_ = Named<TFxMeter>("PageMeter");
  pageMeter_->setMinimumWidth(406);

  auto grid = [&](const char* name, const std::vector<std::pair<QString, QLabel*>>& rows) {
    QFrame* panel = Panel(name, this);
    auto* layout = new QGridLayout(panel);
    int row = 0;
    for (const auto& [caption, value] : rows) {
      layout->addWidget(new QLabel(caption, panel), row, 0);
      layout->addWidget(value, row++, 1);
    }
    return panel;
  };
  auto* top = new QHBoxLayout;
  top->addWidget(grid("fsPanel1", {{QStringLiteral("Phone number:"), fsPhoneNumber},
                                   {QStringLiteral("Fax file name:"), fsFaxFileName},
                                   {QStringLiteral("Cover file name:"), fsCoverFileName},
                                   {QStringLiteral("Total pages:"), fsTotalPages},
                                   {QStringLiteral("Dial attempt:"), fsDialAttempt}}));
  top->addWidget(grid("fsPanel2", {{QStringLiteral("Remote ID:"), fsRemoteID},
                                   {QStringLiteral("Connect BPS:"), fsConnectBPS},
                                   {QStringLiteral("Resolution:"), fsResolution},
                                   {QStringLiteral("Width:"), fsWidth},
                                   {QStringLiteral("Error control:"), fsErrorControl}}));
  auto* middle = new QHBoxLayout;
  middle->addWidget(grid("fsPanel3", {{QStringLiteral("Current page:"), fsCurrentPage},
                                      {QStringLiteral("Page length:"), fsPageLength}}));
  middle->addWidget(grid("fsPanel4", {{QStringLiteral("Bytes transferred:"), fsBytesTransferred},
                                      {QStringLiteral("Elapsed time:"), fsElapsedTime}}));
  QFrame* statusPanel = Panel("fsPanel5", this);
  auto* statusRow = new QHBoxLayout(statusPanel);
  statusRow->addWidget(new QLabel(QStringLiteral("Status:"), statusPanel));
  statusRow->addWidget(fsStatusMsg, 1);
  QFrame* progressPanel = Panel("fsPanel6", this);
  auto* progressRow = new QHBoxLayout(progressPanel);
  progressRow->addWidget(fsLabel19);
  progressRow->addWidget(pageMeter_, 1);
  auto* cancel = Named<QPushButton>("fsCancel", QStringLiteral("Cancel"));
  connect(cancel, &QPushButton::clicked, this, &TStandardFaxDisplay::CancelClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle);
  layout->addWidget(statusPanel);
  layout->addWidget(progressPanel);
  layout->addLayout(buttons);
}

void TStandardFaxDisplay::CancelClick() {
  // Fax is borrowed, not owned, and is null until one is linked.
  if (Fax) Fax->AbortFax();
}

void TStandardFaxDisplay::reject() {
  if (kw::core::LongActionRunning()) return;
  QDialog::reject();
}

// Clearing the flags is enough: each timer is restarted when its flag is next set, and read only
// while it is set.
void TStandardFaxDisplay::StartCall() {
  timing_ = false;
  redialling_ = false;
}

namespace {
// The window is kept between the calls of a run: these statuses begin the next call.
bool CallStarts(int status) { return status == 1 || status == 2 || status == 20; }
}  // namespace

void TStandardFaxDisplay::UpdateValues(TFxAbstractFax* fax) {
  if (!fax) return;
  const int status = fax->StatusCode();
  // Without this a clock still running from the last call would not restart at 40 or 41, since it
  // starts only when stopped.
  if (CallStarts(status)) StartCall();
  // 40 or 41 starts the clock once; repeats do not restart it. At 43, 42 or 28 it stops and the
  // field goes back to 00:00.
  if (!timing_ && (status == 41 || status == 40)) {
    timing_ = true;
    elapsed_.start();
  } else if (timing_ && (status == 43 || status == 42 || status == 28)) {
    timing_ = false;
  }
  auto* sender = dynamic_cast<TFxSendFax*>(fax);
  if (!redialling_ && status == 3) {
    redialling_ = true;
    // The wait is taken once, on entering status 3, and counted down from there: with a wait of 10
    // seconds and 4.2 gone, the status text ends in 00:06.
    redialSeconds_ = sender ? sender->DialRetryWait() : 0;
    redial_.start();
  } else if (redialling_ && status != 3) {
    redialling_ = false;
  }
  if (sender) {
    fsPhoneNumber->setText(sender->PhoneNumber);
    fsFaxFileName->setText(ShortFileName(sender->FaxFile()));
    fsCoverFileName->setText(ShortFileName(sender->CoverFile));
    fsDialAttempt->setText(QString::number(sender->DialAttempt()));
  } else {
    // These fields exist only for a send; clearing them removes what an earlier send left in the
    // shared window.
    fsPhoneNumber->clear();
    fsFaxFileName->setText(ShortFileName(fax->FaxFile()));
    fsCoverFileName->clear();
    fsDialAttempt->setText(QStringLiteral("1"));
  }
  fsTotalPages->setText(QString::number(fax->TotalPages()));
  fsRemoteID->setText(fax->RemoteID());
  fsConnectBPS->setText(QString::number(fax->ConnectBPS()));
  fsResolution->setText(fax->HighResolution() ? QStringLiteral("high") : QStringLiteral("standard"));
  fsWidth->setText(fax->WidePage() ? QStringLiteral("2048") : QStringLiteral("1728"));
  fsErrorControl->setText(fax->ErrorControl() ? QStringLiteral("on") : QStringLiteral("off"));
  fsCurrentPage->setText(fax->CurrentPage() == 0 ? QStringLiteral("<cover page>") : QString::number(fax->CurrentPage()));
  fsPageLength->setText(QString::number(fax->PageLength()));
  fsBytesTransferred->setText(QString::number(fax->BytesTransferred()));
  fsElapsedTime->setText(MinutesSeconds(timing_ ? elapsed_.elapsed() / 1000 : 0));
  QString text = TFxAbstractFax::StatusMsg(status);
  if (status == 3) text += QLatin1Char(' ') + MinutesSeconds(redialSeconds_ - redial_.elapsed() / 1000);
  fsStatusMsg->setText(text);
  // A reception gets no meter. The show() below brings it back for the next send.
  if (!sender) {
    pageMeter_->hide();
    fsLabel19->setText(QStringLiteral("Page progress: N/A"));
    return;
  }
  pageMeter_->show();
  fsLabel19->setText(QStringLiteral("Page progress:"));
  const int64_t length = fax->PageLength();
  // Rounded percentage: 336 of 1000 bytes is (33600 + 500) / 1000 = 34. A length of 0 would divide
  // by zero. QProgressBar ignores a value above 100, so the bar then stays where it was.
  pageMeter_->setValue(length == 0 ? 0 : static_cast<int>((fax->BytesTransferred() * 100 + length / 2) / length));
}

void TStandardFaxDisplay::showEvent(QShowEvent* event) {
  // Runs at each show, so a window the user moved is centred again. With a free area of 1920x1080
  // from 0,0 the centres are 959,539 and, for a 529x295 window, 264,147: it goes to 695,392.
  if (property(kPositionProperty).toInt() == poScreenCenter)
    if (const QScreen* shown = screen()) move(shown->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

// Virtual calls made during construction stop at this class: an override in a derived class is not
// reached.
TFxFaxStatus::TFxFaxStatus(QObject* parent) : QObject(parent) { StartDisplay(); }

// Done here because the base class's destructor could no longer reach this override.
TFxFaxStatus::~TFxFaxStatus() { DestroyDisplay(); }

void TFxFaxStatus::CreateDisplay() {
  display_ = std::make_unique<TStandardFaxDisplay>();
  display_->Fax = Fax();
  SetDisplayWindow(display_.get());
}

void TFxFaxStatus::DestroyDisplay() {
  // Cleared first so that the base class is not left with a pointer to a deleted window.
  SetDisplayWindow(nullptr);
  display_.reset();
}

void TFxFaxStatus::UpdateDisplay(bool first, bool last) {
  if (!display_) return;
  if (first) {
    // The linked fax can change between sending and receiving, and Cancel acts on this pointer.
    display_->Fax = Fax();
    display_->StartCall();
    // Without an owner the window system keeps it above a hidden helper window only, so a click in
    // the owner's document would bury it and its Cancel.
    if (ownerWindow_ && ownerWindow_->window()->windowHandle()) {
      // winId() creates the native window, without which windowHandle() is null. The transient
      // parent is set before show() so that it holds from the start.
      display_->winId();
      display_->windowHandle()->setTransientParent(ownerWindow_->window()->windowHandle());
    }
    display_->show();
  }
  if (last) {
    // No refresh here: the labels keep their last figures until the next update.
    display_->hide();
    return;
  }
  display_->UpdateValues(Fax());
}

}  // namespace kw::fax
