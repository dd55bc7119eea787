/*
 * Builds the send window, checks what the user entered, composes one message from the document,
 * and either sends it by SMTP or files it. Both the Send and the OutBox button run the same checks
 * and then FillMessage, which writes the finished message into a TComposedText. Send passes that
 * text to the client and files it under "Sent", while OutBox only files it. busy_ and cancelAsked_
 * tie the running work to the Cancel button, because events are handled while a message is filled
 * or sent. The caller runs FormShow before the modal loop and FormClose after it. A derived window
 * changes the result through EncryptBody and RowAddress.
 */
#include "mail/ui/MailSendFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "controls/PasswordInputQuery.h"
#include "mail/DataModMail.h"
#include "mail/MailOutgoing.h"
#include "mail/MailStore.h"
#include "mail/msCoders.h"
#include "mail/msErrors.h"
#include "mail/ui/MlSendSelectFrm.h"
#include "platform/core/Exception.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/SettingsLines.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrid.h"
#include "platform/files/AtomicReplace.h"
#include "platform/files/TempFiles.h"
#include "platform/richedit/RichEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/Named.h"
#include "words/kwRich.h"
#include "zip/KwZip.h"

using kw::ui::Named;
using kw::mail::FieldBytes;

namespace {

// An empty string stands both for a blank line and for a settings record that is not open, so
// callers need no null test of their own.
QString Setting(int line) { return SettingsMemo ? SettingsMemo->Line(line) : QString(); }

// The archive's name as the user gave it, with ".zip" unless it already ends in ".zip" in any case.
QString ZipFileName(const QString& typed) {
  // Only the last part of a typed path is kept, so the archive cannot land outside the folder
  // FillMessage makes for it.
  QString name = QFileInfo(typed.trimmed()).fileName();
  const QString suffix = QFileInfo(name).suffix();
  if (suffix.compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0) return name;
  // Another suffix is replaced, not kept: "photos.tar" loses four characters and becomes
  // "photos.zip", while "Photos.ZIP" has already been returned as typed. Blank input ends up as
  // ".zip" alone, which FillMessage takes as no name given.
  if (!suffix.isEmpty()) name.chop(suffix.size() + 1);
  return name + QLatin1String(".zip");
}

// Where the addresses of a To text part: each comma outside a quoted local part ("a,b"@x.example).
std::vector<qsizetype> AddressCommas(const QString& text) {
  std::vector<qsizetype> commas;
  bool quoted = false, escaped = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!quoted && text[i] == QLatin1Char(',')) {
      commas.push_back(i);
      continue;
    }
    // Uses the escape state left by the previous character, so it has to run before the next line
    // updates that state. A quote after a backslash does not end the quoted part.
    if (text[i] == QLatin1Char('"') && !escaped) quoted = !quoted;
    // True only when this character is a backslash inside quotes that is not itself escaped. In a
    // pair of backslashes the second one clears the state, so a quote after the pair does close
    // the quoted part.
    escaped = quoted && text[i] == QLatin1Char('\\') && !escaped;
  }
  return commas;
}

// The whole addresses of `text` that fit in `most` characters: a list cut anywhere else would end
// in an address it never named, and a reply would go there.
QString WholeAddresses(const QString& text, qsizetype most) {
  if (text.size() <= most) return text;
  qsizetype end = 0;
  for (const qsizetype comma : AddressCommas(text)) {
    if (comma > most) break;
    end = comma;
  }
  return text.left(end).trimmed();
}

// The caller chooses the case rule: copies to e-mail addresses are compared without case, attached
// paths with it.
bool ListHas(const QListWidget& list, const QString& text, Qt::CaseSensitivity cs) {
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->text().compare(text, cs) == 0) return true;
  return false;
}

}  // namespace

// Fixes the kind to Plain, the one kind that gets the copy list and its buttons.
TMailSendForm::TMailSendForm(TDataModMail& data, kw::words::TkwRichEdit& document, QWidget* owner)
    : TMailSendForm(data, document, TKind::Plain, owner) {}

// The order of the steps matters: the widgets come first, then the signals and the client, then
// the saved choices. Filling From comes last, so that the current account's address replaces
// whatever loading the list left in the box.
TMailSendForm::TMailSendForm(TDataModMail& data, kw::words::TkwRichEdit& document, TKind kind, QWidget* owner)
    : TGradientForm(owner), data_(data), document_(document), kind_(kind) {
  setObjectName(QStringLiteral("MailSendForm"));
  setWindowTitle(QStringLiteral("  Send Email"));
  auto* layout = new QVBoxLayout(this);
  GroupBox = new QWidget(this);
  auto* fields = fields_ = new QGridLayout(GroupBox);
  fields->setContentsMargins(0, 0, 0, 0);
  GridMlAcct = Named<kw::dbctrls::TDBGrid>("GridMlAcct", GroupBox);
  GridMlAcct->SetReadOnly(true);
  GridMlAcct->SetColumns({{QStringLiteral("SmtpUserName"), QStringLiteral("SMTP User Name"), 120},
                          {QStringLiteral("SmtpServer"), QStringLiteral("SMTP Server"), 150}});
  GridMlAcct->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The grid only shows and picks accounts. The rest of the form reads the account from the
  // current record of data_.MlAcctTbl, not from the grid's selection.
  GridMlAcct->SetDataSource(&data_.MlAcctSrc);
  GridMlAcct->setMaximumHeight(110);
  fields->addWidget(GridMlAcct, 0, 0, 1, 4);

  const auto tool = [this](const char* name, const QString& text, const QString& hint) {
    auto* button = Named<QToolButton>(name, GroupBox);
    button->setText(text);
    button->setToolTip(hint);
    return button;
  };
  int row = 1;
  CmBxFrom = Named<QComboBox>("CmBxFrom", GroupBox);
  CmBxFrom->setEditable(true);
  // Pressing Enter must not add half-typed text to the list. Entries join it through CmBxFromExit,
  // when the field loses the focus.
  CmBxFrom->setInsertPolicy(QComboBox::NoInsert);
  BtnDelFrom = tool("BtnDelFrom", QStringLiteral("X"), QString());
  fields->addWidget(new QLabel(QStringLiteral("From:"), GroupBox), row, 0);
  fields->addWidget(CmBxFrom, row, 1, 1, 2);
  fields->addWidget(BtnDelFrom, row++, 3);
  MlSendEditTo = Named<QLineEdit>("MlSendEditTo", GroupBox);
  MlSendEditTo->setToolTip(QStringLiteral("E-mail address"));
  MlSendBtnSrchCb = tool("MlSendBtnSrchCb", QStringLiteral("..."), QStringLiteral("Search the Contact Book"));
  fields->addWidget(new QLabel(QStringLiteral("To:"), GroupBox), row, 0);
  fields->addWidget(MlSendEditTo, row, 1, 1, 2);
  fields->addWidget(MlSendBtnSrchCb, row++, 3);
  MlSendEditSubject = Named<QLineEdit>("MlSendEditSubject", GroupBox);
  fields->addWidget(new QLabel(QStringLiteral("Subject:"), GroupBox), row, 0);
  fields->addWidget(MlSendEditSubject, row++, 1, 1, 3);

  // Without a contact source there is nothing to search, so the button stays off. PickRecipients
  // tests the same pointer again.
  MlSendBtnSrchCb->setEnabled(data_.CbContSrc);
  // The PGP send window goes to one recipient only.
  MlSendListBoxCc = nullptr;
  // Null here means that the window has no copy list. Code that touches the copy controls tests
  // MlSendListBoxCc first, so these pointers must be set together.
  MlSendBtnSrchCb2 = nullptr;
  LabelCcCount = nullptr;
  MlSendRdBtnCc = MlSendRdBtnBcc = nullptr;
  if (kind_ == TKind::Plain) {
    MlSendListBoxCc = Named<QListWidget>("MlSendListBoxCc", GroupBox);
    MlSendListBoxCc->setMaximumHeight(70);
    LabelCcCount = Named<QLabel>("LabelCcCount", QStringLiteral("0"), GroupBox);
    MlSendBtnSrchCb2 = tool("MlSendBtnSrchCb2", QStringLiteral("..."), QStringLiteral("Search the Contact Book"));
    MlSendBtnSrchCb2->setEnabled(data_.CbContSrc);
    MlSendRdBtnCc = Named<QRadioButton>("MlSendRdBtnCc", QStringLiteral("CC"), GroupBox);
    MlSendRdBtnBcc = Named<QRadioButton>("MlSendRdBtnBcc", QStringLiteral("BCC"), GroupBox);
    // One of the two has to be checked from the start, because FillMessage treats "not CC" as BCC
    // for the whole list.
    MlSendRdBtnCc->setChecked(true);
    auto* ccSide = new QVBoxLayout;
    ccSide->addWidget(MlSendBtnSrchCb2);
    ccSide->addWidget(LabelCcCount);
    ccSide->addWidget(MlSendRdBtnCc);
    ccSide->addWidget(MlSendRdBtnBcc);
    fields->addWidget(new QLabel(QStringLiteral("Copy to:"), GroupBox), row, 0, Qt::AlignTop);
    fields->addWidget(MlSendListBoxCc, row, 1, 1, 2);
    fields->addLayout(ccSide, row++, 3);
  }

  MlSendListBoxAttachedFiles = Named<QListWidget>("MlSendListBoxAttachedFiles", GroupBox);
  MlSendListBoxAttachedFiles->setMaximumHeight(70);
  LabelAtchFileCount = Named<QLabel>("LabelAtchFileCount", QStringLiteral("0"), GroupBox);
  MlSendBtnAttachFiles = tool("MlSendBtnAttachFiles", QStringLiteral("..."), QStringLiteral("Attach files"));
  auto* attachSide = new QVBoxLayout;
  attachSide->addWidget(MlSendBtnAttachFiles);
  attachSide->addWidget(LabelAtchFileCount);
  attachSide->addStretch(1);
  fields->addWidget(new QLabel(QStringLiteral("Attach:"), GroupBox), row, 0, Qt::AlignTop);
  fields->addWidget(MlSendListBoxAttachedFiles, row, 1, 1, 2);
  fields->addLayout(attachSide, row++, 3);

  CkBxZipAtchs = Named<QCheckBox>("CkBxZipAtchs", QStringLiteral("Make Zip File"), GroupBox);
  LblZipPassword = Named<QLabel>("LblZipPassword", QStringLiteral("Zip Password"), GroupBox);
  EditZipPassword = Named<QLineEdit>("EditZipPassword", GroupBox);
  EditZipPassword->setEchoMode(QLineEdit::Password);
  // These wait for an attachment: attaching a file enables the box and the label, and ticking the
  // box enables the password field.
  for (QWidget* w : std::initializer_list<QWidget*>{CkBxZipAtchs, LblZipPassword, EditZipPassword}) w->setEnabled(false);
  auto* zipRow = new QHBoxLayout;
  zipRow->addWidget(CkBxZipAtchs);
  zipRow->addWidget(LblZipPassword);
  zipRow->addWidget(EditZipPassword, 1);
  fields->addLayout(zipRow, row++, 1, 1, 3);
  // Only the object name differs in spelling between the kinds; the member and its use are the
  // same.
  CmBxSigfile = Named<QComboBox>(kind_ == TKind::Plain ? "CmBxSigfile" : "CmBxSigFile", GroupBox);
  fields->addWidget(new QLabel(QStringLiteral("Signature File:"), GroupBox), row, 0);
  fields->addWidget(CmBxSigfile, row++, 1, 1, 3);
  // AddFieldRow goes on from here. The plain window has filled rows 0 to 7 by now, so the next
  // free row is 8; without the copy row it is 7.
  nextRow_ = row;
  fields->setColumnStretch(1, 1);
  layout->addWidget(GroupBox, 1);

  auto* buttons = new QHBoxLayout;
  MlSendBtnOk = Named<QPushButton>("MlSendBtnOk", QStringLiteral("Send"), this);
  MlSendBtnOk->setDefault(true);
  BtnOutBox = Named<QPushButton>("BtnOutBox", QStringLiteral("OutBox"), this);
  MlSendBtnCancel = Named<QPushButton>("MlSendBtnCancel", QStringLiteral("Cancel"), this);
  MlSendBtnExit = Named<QPushButton>("MlSendBtnExit", QStringLiteral("Exit"), this);
  MlSendBtnExit->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));
  // Send and OutBox follow the text of the To field through MlSendEditToChange. Cancel is switched
  // on only by SetBusy, while there is something to cancel.
  for (QPushButton* b : {MlSendBtnOk, BtnOutBox, MlSendBtnCancel}) b->setEnabled(false);
  for (QPushButton* b : {MlSendBtnOk, BtnOutBox, MlSendBtnCancel, MlSendBtnExit}) buttons->addWidget(b);
  layout->addLayout(buttons);
  auto* status = new QHBoxLayout;
  MlSendStatusBar = Named<QLabel>("MlSendStatusBar", this);
  MlSendStatusBar->setMinimumWidth(300);
  MlSendProgressBar = Named<QProgressBar>("MlSendProgressBar", this);
  MlSendProgressBar->setRange(0, 100);
  MlSendProgressBar->setValue(0);
  status->addWidget(MlSendStatusBar, 1);
  status->addWidget(MlSendProgressBar);
  layout->addLayout(status);

  connect(GridMlAcct, &QAbstractItemView::clicked, this, [this] { GridMlAcctCellClick(); });
  connect(BtnDelFrom, &QToolButton::clicked, this, [this] { BtnDelFromClick(); });
  // In an editable combo box the inner line edit has the keyboard focus, so the filter has to sit
  // there to see the focus leave.
  CmBxFrom->lineEdit()->installEventFilter(this);
  connect(MlSendEditTo, &QLineEdit::textChanged, this, [this] { MlSendEditToChange(); });
  connect(MlSendBtnSrchCb, &QToolButton::clicked, this, [this] { MlSendBtnSrchCbClick(); });
  if (MlSendListBoxCc) {
    connect(MlSendBtnSrchCb2, &QToolButton::clicked, this, [this] { MlSendBtnSrchCb2Click(); });
    connect(MlSendListBoxCc, &QListWidget::itemDoubleClicked, this, [this] { MlSendListBoxCcDblClick(); });
    MlSendListBoxCc->installEventFilter(this);
  }
  connect(MlSendBtnAttachFiles, &QToolButton::clicked, this, [this] { MlSendBtnAttachFilesClick(); });
  connect(MlSendListBoxAttachedFiles, &QListWidget::itemDoubleClicked, this,
          [this] { MlSendListBoxAttachedFilesDblClick(); });
  MlSendListBoxAttachedFiles->installEventFilter(this);
  connect(CkBxZipAtchs, &QCheckBox::toggled, this, [this] { CkBxZipAtchsClick(); });
  connect(MlSendBtnOk, &QPushButton::clicked, this, [this] { MlSendBtnOkClick(); });
  connect(BtnOutBox, &QPushButton::clicked, this, [this] { BtnOutBoxClick(); });
  connect(MlSendBtnCancel, &QPushButton::clicked, this, [this] { MlSendBtnCancelClick(); });
  connect(MlSendBtnExit, &QPushButton::clicked, this, [this] { SetModalResult(kw::ui::mrCancel); });
  BindClient();
  resize(440, 560);

  // Signature files: none, then every plain file of SigFiles.
  CmBxSigfile->addItem(QString());
  // The folder name is appended without a separator, so DataDir() has to end in a slash. The same
  // holds for FromListFile.
  const QString sigFolder = DataDir() + QLatin1String("SigFiles/");
  for (const QFileInfo& file : QDir(sigFolder).entryInfoList(QDir::Files, QDir::Name))
    CmBxSigfile->addItem(sigFolder + file.fileName());
  // If the saved signature is no longer in the folder, findText gives -1, which selects nothing,
  // and the message goes out without a signature. An empty setting matches the blank first entry.
  CmBxSigfile->setCurrentIndex(CmBxSigfile->findText(Setting(14)));
  // Reads what FormClose wrote, one UTF-8 address on each line. If the file cannot be opened, the
  // list just starts empty.
  QFile fromList(FromListFile());
  if (fromList.open(QIODevice::ReadOnly | QIODevice::Text))
    for (const QByteArray& line : fromList.readAll().split('\n'))
      if (!line.trimmed().isEmpty()) CmBxFrom->addItem(QString::fromUtf8(line.trimmed()));
  GridMlAcctCellClick();
}

// Connects the client to this window: it sends the form's own Message, and its events write to the
// status line and the progress bar. They only report; the outcome is decided by whether SendMail
// returns or throws in MlSendBtnOkClick.
void TMailSendForm::BindClient() {
  msSMTP1.DefaultPort = 25;
  msSMTP1.MailMessage = &Message;
  const auto status = [this](const QString& text) { MlSendStatusBar->setText(text); };
  msSMTP1.OnOpen = [this, status](QObject*) { status(QStringLiteral("Connecting to: ") + msSMTP1.Server); };
  msSMTP1.OnPrepare = [status](QObject*) { status(QStringLiteral("Preparing E-Mail...")); };
  msSMTP1.OnSending = [status](QObject*) { status(QStringLiteral("Sending message...")); };
  msSMTP1.OnProgress = [this](QObject*, int percent, int) { MlSendProgressBar->setValue(percent); };
  msSMTP1.OnClosing = [status](QObject*) { status(QStringLiteral("Closing connection")); };
  msSMTP1.OnError = [status](QObject*, QString& message) { status(message); };
  msSMTP1.OnMailSent = [this, status](QObject*) {
    status(QStringLiteral("E-Mail has been sent!"));
    // The client's last progress report is its reset to nought; a sent message shows as complete.
    MlSendProgressBar->setValue(100);
  };
}

// Lets a derived window put its own controls under the common fields. Each call takes the next
// grid row, so the order of the calls is the order on screen.
void TMailSendForm::AddFieldRow(QWidget* control) {
  fields_->addWidget(control, nextRow_++, 1, 1, 3);
  // Room to spare goes below the fields.
  fields_->setRowStretch(nextRow_, 1);
}

QString TMailSendForm::FromListFile() const { return DataDir() + QLatin1String("from.txt"); }

// Run once before the window is shown. It narrows the accounts, fills in the reply's address and
// subject, and puts the focus on the first of To and Subject that is still empty, or else on the
// lists.
void TMailSendForm::FormShow() {
  // Accounts without a server or a user name are filtered out, so an empty table later means that
  // no account can be used for sending.
  data_.MlAcctTbl.SetFilter(QStringLiteral("SmtpServer <> '' and SmtpUserName <> ''"));
  data_.MlAcctTbl.SetFiltered(true);
  // The filter can change which account is current, so From is filled again after the constructor
  // did it.
  GridMlAcctCellClick();
  if (ReplyToAddress().isEmpty()) MlSendEditTo->setFocus();
  else if (ReplySubject().isEmpty()) MlSendEditSubject->setFocus();
  else if (MlSendListBoxCc) MlSendListBoxCc->setFocus();
  else MlSendListBoxAttachedFiles->setFocus();
  // A line edit cuts longer text at its maximum length, which could fall in the middle of an
  // address. Shortening the list here first keeps the cut between addresses.
  MlSendEditTo->setText(WholeAddresses(ReplyToAddress(), MlSendEditTo->maxLength()));
  MlSendEditSubject->setText(ReplySubject());
  // The PGP send window leaves the status as it is.
  if (kind_ == TKind::Plain) MlSendStatusBar->clear();
  // Setting a text equal to the present one sends no change signal, so the button states are
  // brought up to date directly.
  MlSendEditToChange();
}

// Saves the From list for the next window. A failed write is only shown to the user, as the window
// has already done its work by then.
void TMailSendForm::FormClose() {
  QByteArray list;
  for (int i = 0; i < CmBxFrom->count(); ++i) list += CmBxFrom->itemText(i).toUtf8() + '\n';
  try {
    // The file is replaced as a whole, and mode 0600 lets only its owner read or write the
    // addresses.
    kw::files::WriteFileAtomically(FromListFile(), list, 0600);
  } catch (const kw::files::EFileWriteError& error) {
    kw::ui::ShowMessage(QString::fromUtf8(error.what()));
  }
}

void TMailSendForm::GridMlAcctCellClick() {
  kw::db::TTable& accounts = data_.MlAcctTbl;
  // With no account to read, From keeps what it holds.
  if (!accounts.Active() || accounts.IsEmpty()) return;
  if (accounts.FieldByName(QStringLiteral("ReturnAddress")).AsBoolean())
    CmBxFrom->setEditText(accounts.FieldByName(QStringLiteral("SmtpUserName")).AsString() + QLatin1Char('@') +
                          accounts.FieldByName(QStringLiteral("SmtpServer")).AsString());
  else
    CmBxFrom->setEditText(Setting(13));
}

void TMailSendForm::CmBxFromExit() {
  const QString text = CmBxFrom->currentText();
  if (!text.isEmpty() && CmBxFrom->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
    CmBxFrom->addItem(text);
}

void TMailSendForm::BtnDelFromClick() {
  const QString text = CmBxFrom->currentText();
  const int index = CmBxFrom->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (index >= 0) CmBxFrom->removeItem(index);
  // Removing the current entry makes the combo box show another one, so the text the user had is
  // put back.
  CmBxFrom->setEditText(text);
}

// Looks only for some text, even a blank. Whether it holds valid addresses is left to
// CheckAddresses when a button is pressed.
void TMailSendForm::MlSendEditToChange() {
  const bool any = !MlSendEditTo->text().isEmpty();
  MlSendBtnOk->setEnabled(any);
  BtnOutBox->setEnabled(any);
}

// A missing contact source, a cancelled picker and an empty choice all give an empty list, and the
// callers then leave their fields as they are.
QStringList TMailSendForm::PickRecipients(bool several) {
  if (!data_.CbContSrc) return {};
  TMlSendSelectForm picker(*data_.CbContSrc, several, this);
  if (kw::ui::ShowModal(picker) != kw::ui::mrOk) return {};
  return picker.Addresses();
}

void TMailSendForm::MlSendBtnSrchCbClick() {
  const QStringList picked = PickRecipients(false);
  if (!picked.isEmpty()) MlSendEditTo->setText(picked.first());
  if (!MlSendEditTo->text().isEmpty() && MlSendEditSubject->text().isEmpty()) MlSendEditSubject->setFocus();
}

void TMailSendForm::MlSendBtnSrchCb2Click() {
  for (const QString& address : PickRecipients(true)) {
    if (ListHas(*MlSendListBoxCc, address, Qt::CaseInsensitive))
      kw::ui::ShowMessage(QStringLiteral("The email address ") + address + QStringLiteral("\r\nis already in the CC list"));
    else
      MlSendListBoxCc->addItem(address);
  }
  LabelCcCount->setText(QString::number(MlSendListBoxCc->count()));
}

void TMailSendForm::RemoveCopy() {
  // Deleting a list item also takes it out of its list. With no current item the pointer is null
  // and the delete does nothing.
  delete MlSendListBoxCc->currentItem();
  LabelCcCount->setText(QString::number(MlSendListBoxCc->count()));
}

void TMailSendForm::MlSendListBoxCcDblClick() { RemoveCopy(); }

void TMailSendForm::RemoveAttachment() {
  delete MlSendListBoxAttachedFiles->currentItem();
  LabelAtchFileCount->setText(QString::number(MlSendListBoxAttachedFiles->count()));
  // Once the last file is gone there is nothing to zip, so the whole group returns to its first
  // state and no password is left behind for files attached later.
  if (MlSendListBoxAttachedFiles->count() == 0) {
    CkBxZipAtchs->setChecked(false);
    CkBxZipAtchs->setEnabled(false);
    LblZipPassword->setEnabled(false);
    EditZipPassword->clear();
    EditZipPassword->setEnabled(false);
  }
}

void TMailSendForm::MlSendListBoxAttachedFilesDblClick() { RemoveAttachment(); }

void TMailSendForm::MlSendBtnAttachFilesClick() {
  kw::ui::TFileDialog dialog;
  dialog.Filter = QStringLiteral("All Files (*.*)|*.*");
  dialog.MultiSelect = true;
  if (kw::ui::Dialogs().OpenFile(dialog)) {
    for (const QString& path : dialog.Files) {
      // File names compare with case: /x/report.pdf and /x/Report.pdf are two files.
      if (ListHas(*MlSendListBoxAttachedFiles, path, Qt::CaseSensitive))
        kw::ui::ShowMessage(path + QStringLiteral("\r\nis already in the attached file list!"));
      else
        MlSendListBoxAttachedFiles->addItem(path);
    }
    const bool any = MlSendListBoxAttachedFiles->count() > 0;
    CkBxZipAtchs->setEnabled(any);
    LblZipPassword->setEnabled(any);
    // The password field depends on the tick and not on the files, so its state is worked out
    // again from the box.
    CkBxZipAtchsClick();
  }
  LabelAtchFileCount->setText(QString::number(MlSendListBoxAttachedFiles->count()));
}

void TMailSendForm::CkBxZipAtchsClick() {
  EditZipPassword->setEnabled(CkBxZipAtchs->isChecked());
  // Clearing the field means that an archive made after the box is ticked again does not take over
  // a password typed earlier.
  if (!CkBxZipAtchs->isChecked()) EditZipPassword->clear();
}

void TMailSendForm::done(int result) {
  // A result is dropped while work is running, because FillMessage and SendMail are still using
  // this object further up the stack. The send and OutBox paths therefore call SetBusy(false)
  // before SetModalResult.
  if (busy_) return;
  TGradientForm::done(result);
}

void TMailSendForm::keyPressEvent(QKeyEvent* event) {
  // Escape is the Cancel button: it cancels a running transfer and never closes the window.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (MlSendBtnCancel->isEnabled()) MlSendBtnCancelClick();
    // The key is taken even when there is nothing to cancel; passed on, it would reach the
    // dialog's own Escape handling and close the window.
    event->accept();
    return;
  }
  TGradientForm::keyPressEvent(event);
}

bool TMailSendForm::eventFilter(QObject* watched, QEvent* event) {
  // Handled here and then still passed on, so the line edit also gets its normal focus handling.
  if (watched == CmBxFrom->lineEdit() && event->type() == QEvent::FocusOut) CmBxFromExit();
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    // In the window without a copy list the pointer is null, and the test keeps RemoveCopy from
    // being reached there.
    if (MlSendListBoxCc && watched == MlSendListBoxCc) RemoveCopy();
    else if (watched == MlSendListBoxAttachedFiles) RemoveAttachment();
  }
  return TGradientForm::eventFilter(watched, event);
}

bool TMailSendForm::CheckAddresses() {
  QStringList addresses = ToAddresses();
  // A To text such as " , " splits into no addresses at all. The raw text is then checked in their
  // place, so that it is tested and not passed over as an empty list.
  if (addresses.isEmpty()) addresses.append(MlSendEditTo->text());
  // From goes first so that a bad one is reported before the recipients. An empty From is not
  // checked here.
  if (!CmBxFrom->currentText().isEmpty()) addresses.prepend(CmBxFrom->currentText());
  for (int i = 0; MlSendListBoxCc && i < MlSendListBoxCc->count(); ++i) addresses.append(MlSendListBoxCc->item(i)->text());
  for (const QString& address : addresses) {
    if (kw::mail::IsMailbox(kw::mail::AceAddress(address))) continue;
    kw::ui::ShowMessage(QStringLiteral("\"%1\" is not a valid e-mail address").arg(address));
    return false;
  }
  return true;
}

QStringList TMailSendForm::AttachedFiles() const {
  QStringList files;
  for (int i = 0; i < MlSendListBoxAttachedFiles->count(); ++i) files.append(MlSendListBoxAttachedFiles->item(i)->text());
  return files;
}

// Stops at the first file that cannot be attached and names it with the reason. It runs before any
// work starts, so a refusal leaves the window as it was.
bool TMailSendForm::CheckAttachments() {
  const QStringList files = AttachedFiles();
  const bool zip = CkBxZipAtchs->isChecked();
  QHash<QString, QString> byName;  // the file of each name in the Zip file
  for (const QString& path : files) {
    const QFileInfo info(path);
    // A FIFO or device would be read without end; a file gone is refused, zipped or not.
    QString problem;
    // The tests go from general to particular, so the message gives the most basic reason: a
    // missing file is neither regular nor readable, but is reported as missing.
    if (!info.exists()) problem = QStringLiteral("The file does not exist");
    else if (!info.isFile()) problem = QStringLiteral("It is not a regular file");
    else if (!info.isReadable()) problem = QStringLiteral("It cannot be read");
    if (problem.isEmpty() && zip) {
      // Only the file name goes into the comparison: /a/r.pdf and /b/r.pdf clash when zipped, but
      // may both be attached unzipped. Names that differ in case count as different.
      if (const auto other = byName.constFind(info.fileName()); other != byName.constEnd())
        problem = QStringLiteral("\"%1\" has the same name; the Zip file can hold only one of them").arg(*other);
      byName.insert(info.fileName(), path);
    }
    if (problem.isEmpty()) continue;
    kw::ui::MessageDlg(QStringLiteral("Cannot attach \"%1\". %2").arg(path, problem), kw::ui::TMsgDlgType::mtError,
                       kw::ui::mbOK);
    return false;
  }
  return true;
}

bool TMailSendForm::CheckSubject() {
  const QString subject = MlSendEditSubject->text();
  // FillMessage puts the subject through the same function, so the text shown in the question is
  // the one that goes out.
  const QByteArray kept = FieldBytes(subject);
  // Compares bytes, not characters: an accented letter such as é takes two bytes in UTF-8, so a
  // subject can be too long with fewer characters than the limit.
  if (kept.size() == subject.toUtf8().size()) return true;
  return kw::ui::MessageDlg(QStringLiteral("The subject is longer than %1 bytes and goes out cut to\r\n\"%2\"\r\n\r\nSend it so?")
                                .arg(kw::mail::kMaxField)
                                .arg(QString::fromUtf8(kept)),
                            kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYes | kw::ui::mbNo) == kw::ui::mrYes;
}

// Wants at least one source for a return address: an account that forms its own, or the address in
// the settings. These are the two that GridMlAcctCellClick fills From with.
bool TMailSendForm::CheckReturnAddress() {
  kw::db::TTable& accounts = data_.MlAcctTbl;
  const bool own = accounts.Active() && !accounts.IsEmpty() &&
                   accounts.FieldByName(QStringLiteral("ReturnAddress")).AsBoolean();
  if (own || !Setting(13).isEmpty()) return true;
  kw::ui::ShowMessage(
      QStringLiteral("Must enter your return email address in Setup\r\nor define this email account to use loginname + "
                     "servername as your return address"));
  return false;
}

// Switches the window between editing and working. While it works, Cancel is the one button left
// on.
void TMailSendForm::SetBusy(bool busy) {
  busy_ = busy;
  // Cleared only at the start. A cancel asked for during the work has to stay set until
  // ThrowIfCanceled sees it.
  if (busy) cancelAsked_ = false;
  // Disabling the group box leaves the controls inside with their own settings, so the zip fields
  // come back just as they were.
  for (QWidget* w : std::initializer_list<QWidget*>{GroupBox, MlSendBtnOk, BtnOutBox, MlSendBtnExit})
    w->setEnabled(!busy);
  MlSendBtnCancel->setEnabled(busy);
  if (busy) setCursor(Qt::WaitCursor);
  else unsetCursor();
  // The loop above has just enabled Send and OutBox whatever the To field holds, so their state is
  // set again from its text.
  if (!busy) MlSendEditToChange();
}

namespace {

// Used both to name new folders and to find stale ones. The two uses must share one prefix, or
// leftovers would not be found.
constexpr char kZipFolderPrefix[] = "mailzip-";

// Clears old leftovers before making the new folder. Any failure is thrown again with a text that
// says which step failed, as the caller shows that text to the user.
kw::files::TWorkFolder MakeZipFolder() {
  try {
    const QString parent = kw::files::OwnWorkFolder();
    kw::files::RemoveStaleWorkFolders(parent, QLatin1String(kZipFolderPrefix));
    return kw::files::MakeWorkFolder(parent, QLatin1String(kZipFolderPrefix));
  } catch (const std::exception& error) {
    throw kw::Exception(QStringLiteral("Cannot make a temporary folder for the Zip file: %1").arg(QString::fromLocal8Bit(error.what())));
  }
}

}  // namespace

// Builds Message from the fields and writes it to `composed`. Filled means it is ready, Abandoned
// makes the caller close the window, and any other result leaves the window open. Errors and
// cancels leave by exception. The fields are not changed, so the user can try again after a
// failure.
TMailSendForm::TFill TMailSendForm::FillMessage(kw::mail::TComposedText& composed) {
  Message.Clear();
  // Internationalised domains go out in their ASCII form.
  using kw::mail::AceAddress;
  Message.Sender().SetAddress(FieldBytes(AceAddress(CmBxFrom->currentText())));
  // Kept in a member so that Store can file the row under the same moment, however long the
  // filling and sending take.
  stamped_ = kw::mail::MailNow();
  kw::mail::StampOutgoing(Message, stamped_);
  for (const QString& address : ToAddresses()) Message.Recipients().Add(FieldBytes(AceAddress(address)), {});
  for (int i = 0; MlSendListBoxCc && i < MlSendListBoxCc->count(); ++i) {
    const QByteArray address = FieldBytes(AceAddress(MlSendListBoxCc->item(i)->text()));
    // The choice is read once for each address while filling, but the window has only one pair of
    // buttons, so the list goes out all as CC or all as BCC.
    if (MlSendRdBtnCc->isChecked()) Message.CC().Add(address, {});
    else Message.BCC().Add(address, {});
  }
  Message.SetSubject(FieldBytes(MlSendEditSubject->text()));
  // The body is a copy of the document's lines; the signature follows it, the document stays as it is.
  for (int i = 0; i < document_.Lines().Count(); ++i) Message.Body().append(document_.Lines()[i].toUtf8());
  const QString signature = CmBxSigfile->currentText();
  // A signature file that has gone since the list was built is passed over, and the message is
  // made without it.
  if (!signature.isEmpty() && QFileInfo(signature).isFile()) {
    // The staging editor gives a signature saved as rich text as the text it shows.
    kw::richedit::TRichEdit RichEditLoad;
    RichEditLoad.Lines().LoadFromFile(signature);
    QString lines = RichEditLoad.toPlainText();
    // Without this, a text ending in a line break would split into one extra empty line: "Ann\n"
    // gives "Ann" and "".
    if (lines.endsWith(QLatin1Char('\n'))) lines.chop(1);
    // A blank line sets the signature apart from the document's text.
    Message.Body().append(QByteArray());
    for (const QString& line : lines.split(QLatin1Char('\n'))) Message.Body().append(line.toUtf8());
  }
  // Called after the recipients and the signature are in place, so an override works on the
  // complete body and can readdress the message. The attachments are added only afterwards.
  if (const TFill encrypted = EncryptBody(); encrypted != TFill::Filled) return encrypted;
  Message.Attachments().Clear();
  const QStringList files = AttachedFiles();
  if (!files.isEmpty() && CkBxZipAtchs->isChecked()) {
    QString name;
    // Cancelling the question or leaving the name blank gives up the whole message, not just the
    // archive.
    if (!PasswordInputQuery(QStringLiteral("Zip attachments into 1 file"), QStringLiteral("Enter name for the Zip file"),
                            name, QChar()) ||
        ZipFileName(name) == QLatin1String(".zip"))
      return TFill::Abandoned;
    // A folder of our own (0700), so no existing file of that name is sent or deleted, in the
    // user's own folder: the archive is written and read back by name, which in a temporary folder
    // another user controls could be made to lead elsewhere. It goes with the archive when this
    // scope ends, whatever happened; one a killed send left goes at the next.
    const kw::files::TWorkFolder held = MakeZipFolder();
    const QString& folder = held.Path();
    // Declared after `held`, so it runs before `held` is destroyed and the path it refers to is
    // still there. It also runs when zipping or attaching throws.
    const auto removeFolder = qScopeGuard([&folder] { QDir(folder).removeRecursively(); });
    kw::zip::TKwZip ZipAtchs;
    ZipAtchs.PackLevel = 9;
    ZipAtchs.FilesList() = files;
    ZipAtchs.SetZipName(QDir(folder).filePath(ZipFileName(name)));
    ZipAtchs.Password = EditZipPassword->text();
    // A file that went between the check and now is left out by the writer: refused here too.
    if (ZipAtchs.Zip() != files.size())
      throw kw::Exception(QStringLiteral("Not every attachment could be put into the Zip file"));
    // Has to be done inside this block: the guard removes the folder at its end, before Compose is
    // called below.
    Message.Attachments().AddFile(ZipAtchs.ZipName());
  } else {
    for (const QString& file : files) {
      Message.Attachments().AddFile(file);
      // Checked after each file, so with many attachments a cancel takes effect before the next
      // one is read.
      ThrowIfCanceled();
    }
  }
  ThrowIfCanceled();
  // Into a file, as it goes out and is stored: the attachments are never held a second time.
  composed.Compose(Message);
  // A cancel during composing would otherwise go unnoticed, and the message would still be sent or
  // stored.
  ThrowIfCanceled();
  return TFill::Filled;
}

QStringList TMailSendForm::ToAddresses() const {
  // A reply to a "Reply-To" list holds several addresses.
  // A comma inside a quoted local part ("a,b"@x.example) is part of that address.
  QStringList addresses;
  const QString text = MlSendEditTo->text();
  std::vector<qsizetype> ends = AddressCommas(text);
  // The end of the text closes the last address just as a comma closes the others, so the loop
  // needs no special case after it.
  ends.push_back(text.size());
  qsizetype start = 0;
  for (const qsizetype end : ends) {
    if (const QString address = text.sliced(start, end - start).trimmed(); !address.isEmpty()) addresses.append(address);
    // Steps over the comma. After a trailing comma, start equals the length of the text and the
    // last slice is empty, which is still within range.
    start = end + 1;
  }
  return addresses;
}

// With several recipients the stored row shows the first one. An empty To gives an empty string
// and not an error.
QString TMailSendForm::RowAddress() const { return ToAddresses().value(0); }

// Files the composed text with a row that describes it. Without the settings record it throws, and
// the calling button's handler shows the message.
void TMailSendForm::Store(const QString& folder, QIODevice& text) {
  if (!SettingsMemo) throw kw::Exception(QStringLiteral("The settings record is not open"));
  // The row tells the time the message's Date header does.
  kw::mail::StoreMessage(data_.EmailTbl, *SettingsMemo,
                         {folder, QString(), RowAddress(), stamped_.date(), stamped_.time(), MlSendEditSubject->text()},
                         text);
}

void TMailSendForm::MlSendBtnOkClick() {
  // Another mail transfer is using data_.MlmsMsg, so nothing is started. The user is told, and the
  // window closes.
  if (data_.MlmsMsg.Tag != 0) {
    kw::ui::ShowMessage(QStringLiteral("Ve Ruvevu is Getting New Mail\r\nor sending email from your OutBox"));
    SetModalResult(kw::ui::mrOk);
    return;
  }
  kw::db::TTable& accounts = data_.MlAcctTbl;
  if (!accounts.Active() || accounts.IsEmpty()) {
    kw::ui::ShowMessage(QStringLiteral("There are no mail accounts\r\n entered in Setup ..."));
    return;
  }
  // Applies only to accounts marked as dial-up; for others no connection test is made here.
  if (accounts.FieldByName(QStringLiteral("DialUp")).AsBoolean() && !data_.DialUpActive()) {
    kw::ui::ShowMessage(QStringLiteral("No dial up connection to Internet is active"));
    return;
  }
  // The checks stop at the first refusal, so the user gets one message at a time. The subject
  // comes last because it may ask a question, which is of use only if all else is in order.
  if (!CheckReturnAddress() || !CheckAddresses() || !CheckAttachments() || !CheckSubject()) return;
  SetBusy(true);
  msSMTP1.Server = accounts.FieldByName(QStringLiteral("SmtpServer")).AsString();
  // Filling (PGP, the zip) and sending let events in: no other window takes input meanwhile (this
  // one's busy state leaves only Cancel), and a close of the program asked meanwhile (Exit)
  // cancels the send.
  bool exitAsked = false;
  std::optional<kw::ui::TInputHold> hold(std::in_place, std::vector<QWidget*>{this}, [this, &exitAsked] {
    exitAsked = true;
    MlSendBtnCancelClick();
  });
  try {
    kw::mail::TComposedText composed;
    if (const TFill filled = FillMessage(composed); filled != TFill::Filled) {
      SetBusy(false);
      // Only giving up closes the window. The other unfilled results return to it with the fields
      // still filled in.
      if (filled == TFill::Abandoned) SetModalResult(kw::ui::mrCancel);
      return;
    }
    // What goes out is exactly what is stored.
    msSMTP1.StoredText = &composed.Text();
    msSMTP1.SendMail();
    msSMTP1.StoredText = nullptr;
    // Reached only when SendMail has returned without throwing, so a failed or cancelled transfer
    // leaves no row in "Sent".
    Store(QStringLiteral("Sent"), composed.Text());
    SetBusy(false);
    // The hold keeps input from windows other than this one, and the message box below is such a
    // window, so the hold has to end first.
    hold.reset();
    // The client reports the sending before it closes the connection; the panel tells the outcome.
    MlSendStatusBar->setText(QStringLiteral("E-Mail has been sent!"));
    MlSendProgressBar->setValue(100);
    kw::ui::MessageDlg(QStringLiteral("    Email sent!    "), kw::ui::TMsgDlgType::mtInformation, kw::ui::mbOK);
  } catch (const std::exception& error) {
    // Nothing is stored; the window stays open with everything typed, to try again or file in OutBox.
    msSMTP1.StoredText = nullptr;
    // Must come before the results set below, since a busy window drops them.
    SetBusy(false);
    MlSendProgressBar->setValue(0);
    hold.reset();
    if (exitAsked) {
      // The program is ending: the send it cancelled is no failure to show.
      SetModalResult(kw::ui::mrCancel);
      return;
    }
    const QString message = QString::fromUtf8(error.what());
    MlSendStatusBar->setText(message);
    kw::ui::MessageDlg(message, kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
    return;
  }
  SetModalResult(kw::ui::mrOk);
}

void TMailSendForm::BtnOutBoxClick() {
  // The account and dial-up tests of the Send button are left out, because nothing is transferred
  // now. The message is still filled completely, so what is stored is already encrypted and zipped
  // where that applies.
  if (!CheckReturnAddress() || !CheckAddresses() || !CheckAttachments() || !CheckSubject()) return;
  SetBusy(true);
  // Filling (PGP, the zip) lets events in: no other window takes input meanwhile.
  std::optional<kw::ui::TInputHold> hold(std::in_place, std::vector<QWidget*>{this});
  try {
    kw::mail::TComposedText composed;
    if (const TFill filled = FillMessage(composed); filled != TFill::Filled) {
      SetBusy(false);
      // As with Send, giving up closes the window, and any other unfilled result leaves it open.
      if (filled == TFill::Abandoned) SetModalResult(kw::ui::mrCancel);
      return;
    }
    Store(QStringLiteral("OutBox"), composed.Text());
  } catch (const std::exception& error) {
    SetBusy(false);
    // Ended before the message box for the same reason as in MlSendBtnOkClick: the box needs input
    // while the hold is on.
    hold.reset();
    kw::ui::MessageDlg(QString::fromUtf8(error.what()), kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
    return;
  }
  SetBusy(false);
  hold.reset();
  kw::ui::ShowMessage(QStringLiteral("Email created in OutBox!"));
  SetModalResult(kw::ui::mrOk);
}

void TMailSendForm::MlSendBtnCancelClick() {
  // Reading and encoding the attachments let events in before any connection: they stop at their
  // next step.
  if (busy_) cancelAsked_ = true;
  msSMTP1.Disconnect();
}

// Throwing, not returning a result, takes a cancel out of nested steps straight to the button's
// handler, and the zip folder is removed on the way.
void TMailSendForm::ThrowIfCanceled() const {
  if (cancelAsked_) throw kw::mail::ECanceledError();
}

void ShowMailSendForm(TDataModMail& data, kw::words::TkwRichEdit& document, QWidget* owner) {
  TMailSendForm form(data, document, owner);
  // Must run before the modal loop, since it sets the account filter, the reply fields and the
  // focus.
  form.FormShow();
  kw::ui::ShowModal(form);
  // Runs whatever the result was, so a new From address is remembered even when the user leaves
  // with Exit.
  form.FormClose();
}
