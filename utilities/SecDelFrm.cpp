/*
 * Runs a modal window that overwrites and deletes one file, working entirely in the GUI thread.
 * Choosing a file starts the work at once, after a question; OK has no part in it. WipeFile calls
 * back as it goes, and the callback shows the progress, lets waiting events in and answers with
 * the state of cancel_. The Cancel button, Escape and the input hold therefore only set that flag,
 * and the wipe stops at its next report. wiping_ tells the other handlers that a wipe is still on
 * the stack.
 */
#include "utilities/SecDelFrm.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "platform/core/MainThread.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/Named.h"
#include "utilities/SecureWipe.h"

namespace kw::utilities {

using ui::Named;

namespace {

// A label paints no background of its own, so the white needs autoFillBackground; the black text
// is set with it to stay readable under a dark theme.
QLabel* WhiteLabel(const char* name, QWidget* parent) {
  auto* label = Named<QLabel>(name, parent);
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  label->setMinimumWidth(320);
  label->setFrameShape(QFrame::StyledPanel);
  return label;
}

}  // namespace

TSecDelForm::TSecDelForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("SecDelForm"));
  setWindowTitle(QStringLiteral("  Secure File Delete"));

  SpinEdit = Named<QSpinBox>("SpinEdit", this);
  SpinEdit->setRange(1, 50);
  SpinEdit->setValue(10);
  LblFileName = WhiteLabel("LblFileName", this);
  LblStatusDisplay = WhiteLabel("LblStatusDisplay", this);
  BtnChooseFile = Named<QPushButton>("BtnChooseFile", QStringLiteral("Select File"), this);
  BtnCancel = Named<QPushButton>("BtnCancel", QStringLiteral("Cancel"), this);
  BtnCancel->setEnabled(false);
  BtnOK = Named<QPushButton>("BtnOK", style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Passes"), this), 0, 0);
  grid->addWidget(SpinEdit, 0, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel(QStringLiteral("File"), this), 1, 0);
  grid->addWidget(LblFileName, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Status"), this), 2, 0);
  grid->addWidget(LblStatusDisplay, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnChooseFile);
  buttons->addWidget(BtnCancel);
  buttons->addStretch();
  buttons->addWidget(BtnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  connect(BtnChooseFile, &QPushButton::clicked, this, &TSecDelForm::BtnChooseFileClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TSecDelForm::BtnCancelClick);
  // OK is ignored while a wipe runs, since the window must outlast the call that is updating its
  // labels.
  connect(BtnOK, &QPushButton::clicked, this, [this] {
    if (!wiping_) SetModalResult(ui::mrOk);
  });
}

// Escape cancels a running wipe; otherwise it closes the window.
void TSecDelForm::reject() {
  // The window stays open here: the progress callback finds cancel_ at its next report, and an
  // Escape after the wipe has ended closes it.
  if (wiping_) {
    cancel_ = true;
    return;
  }
  TGradientForm::reject();
}

void TSecDelForm::BtnChooseFileClick() {
  ui::TFileDialog dialog;
  dialog.Title = QStringLiteral("  Select file to Securely Delete");
  if (!ui::Dialogs().OpenFile(dialog)) return;
  const QString path = dialog.FileName;
  // Read once, so that the number in the question is the number of passes made.
  const int passes = SpinEdit->value();
  // Picking a file is no consent to destroy it. Links and special files need no question: the wipe
  // refuses them with its reason.
  const QFileInfo file(path);
  // All three values go into one arg call, so a "%3" inside the path is not taken for a place
  // marker.
  if (file.isFile() && !file.isSymLink() &&
      ui::MessageDlg(QStringLiteral("Overwrite %1 times and delete the file\r\n%2\r\n(%3 bytes)?\r\n\r\n"
                                    "It cannot be recovered afterwards.")
                         .arg(QString::number(passes), path, QString::number(file.size())),
                     ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  cancel_ = false;
  wiping_ = true;
  BtnCancel->setEnabled(true);
  BtnChooseFile->setEnabled(false);
  // Puts the buttons and flags back on each way out from here: success, cancellation, a caught
  // error, or another exception passing through. The returns above come before anything was
  // changed and need no undoing.
  struct TEnd {
    TSecDelForm& form;
    ~TEnd() {
      form.BtnCancel->setEnabled(false);
      form.BtnChooseFile->setEnabled(true);
      form.cancel_ = false;
      form.wiping_ = false;
    }
  } end{*this};
  LblFileName->setText(QStringLiteral("  ") + path);
  LblStatusDisplay->setText(QStringLiteral("  Deleting ..."));

  TWipeResult result = TWipeResult::Cancelled;
  try {
    // The wipe lets events in: only Cancel takes input, and closing a window cancels the wipe.
    const ui::TInputHold hold({BtnCancel}, [this] { cancel_ = true; });
    // Lets the window paint the new texts before the wipe begins; a Cancel arriving here is kept
    // in cancel_ and seen at the first report.
    kw::core::ProcessMessages();
    result = WipeFile(path, passes, [this](int pass, qint64 written) {
      // The count starts again with each pass: 65536 bytes written show as 64 K.
      LblStatusDisplay->setText(QStringLiteral("  Pass %1,   %2 K   processed").arg(pass).arg(std::llround(written / 1024.0)));
      kw::core::ProcessMessages();
      return !cancel_;
    });
  } catch (const ESecureWipe& e) {
    // The hold has already ended with the try block, so the message box opens after it.
    LblStatusDisplay->setText(QStringLiteral("  Not deleted"));
    ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtError, ui::mbOK);
    return;
  }
  if (result == TWipeResult::Cancelled) {
    LblStatusDisplay->setText(QStringLiteral("  Cancelled: the file was not deleted"));
    return;
  }
  ui::MessageDlg(QStringLiteral("The file\r\n%1\r\nhas been Securely Deleted !").arg(path), ui::TMsgDlgType::mtInformation,
                 ui::mbOK);
  LblFileName->clear();
  LblStatusDisplay->clear();
}

void ShowSecDelForm(QWidget* owner) {
  TSecDelForm form(owner);
  ui::ShowModal(form);
}

}  // namespace kw::utilities
