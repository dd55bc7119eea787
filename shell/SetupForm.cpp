/*
 * Edits the user's settings as numbered lines of text, reached through memo_ on the data module's
 * RefDocSrc, and the mail accounts through controls bound to MlAcctSrc. The constructor makes the
 * tabs and buttons and sets the timers; CompletePages fills the tabs, at the latest on the first
 * show. From then on an ordinary setting is written to its line as soon as its control changes,
 * and LoadSettings copies the lines back into the controls at every show. The spam lists differ:
 * they are stored on losing focus, or by OK while focused. OK posts the settings record, Cancel
 * cancels it.
 */
#include "shell/SetupForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QStyle>
#include <QVBoxLayout>

#include "controls/ExtPage.h"
#include "platform/dbctrls/DBControls.h"
#include "platform/dbctrls/DBGrid.h"
#include <QKeyEvent>
#include "platform/files/FolderListing.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Icons.h"
#include "mail/PgpProgram.h"
#include "shell/DataMod.h"
#include "shell/Globals.h"
#include "shell/MnForm.h"
#include "words/ColorButton.h"
#include "words/Fontdlg.h"
#include "words/WordsTab.h"
#include "platform/ui/Named.h"

namespace {

// Timer intervals in milliseconds, indexed by the position chosen in CmBxBackup, whose items are
// none, 2, 5, 10, 15 and 20 minutes: index 2 gives 300000, which is 5 minutes. Items and table
// must keep the same order and length.
const int kBackupIntervals[] = {0, 120000, 300000, 600000, 900000, 1200000};
// The same for CmBxCkMail, which offers none, 5, 10, 15, 20 and 30 minutes; index 5 gives 1800000,
// half an hour. The bound 6 in SetTimers and in the change handlers is the length of both tables.
const int kMailIntervals[] = {0, 300000, 600000, 900000, 1200000, 1800000};

// One text per language, in the item order of CmBxLang: Dutch, English, French, German, Italian,
// Norwegian, Spanish. LoadSettings picks one by the index of the main window's language box and
// reads it as UTF-8; its limit of 7 is the length of this table.
const char* const kSpamWarnings[] = {
    "      Belangrijk!  Bevallen gelezen de informatie in de\r\n  Helpen bestand vóór maakt Spam Filter toevogingen.",
    "        Important!  Please read the information in the\r\n          Help file before making Spam Filter entries.",
    "           Important!  Plaire lire la information aux la\r\n       Aident fichier avant making Spam Filtre entrées.",
    "         Wichtig!  Erfreue gelesen das information im\r\n   Aufhelfe aktenheft bevor machend Spam Filter entries.",
    "   Importante!  Accontentano legemmo gli informazione\r\n   negli Aiutano file prima facendo Spam Filtrano entries.",
    "   Viktig! Behage lese informasjonen i hjelpen arkivere\r\n           foran gjøre Spam Filter innskrivningene.",
    "     Agradamos lea el información en el Auxiliamos \r\n    archivamos ante making Spam Colamos entradas!"};

kw::ui::TFileDialog FileDialog(const char* title, const QString& folder, const QString& filter) {
  kw::ui::TFileDialog dialog;
  dialog.Title = QString::fromLatin1(title);
  dialog.InitialDir = folder;
  dialog.Filter = filter;
  return dialog;
}

// Programs here have no ".exe": the dialog lists what may be run, from where programs live.
kw::ui::TFileDialog ProgramDialog(const char* title) {
  kw::ui::TFileDialog dialog = FileDialog(title, QStringLiteral("/usr/bin"), {});
  dialog.ExecutablesOnly = true;
  return dialog;
}

// Hands back two things: the box, and through `form` the layout inside it. Callers reuse one
// variable for several groups, so the rows of a group must be added before the next call
// overwrites it.
QGroupBox* Group(QWidget* parent, const QString& title, QFormLayout** form) {
  auto* box = new QGroupBox(title, parent);
  *form = new QFormLayout(box);
  return box;
}

}  // namespace

// Needs DataMod to exist, since memo_ is bound to its RefDocSrc and FormCreate sets its timers.
// Only empty tabs are made here; the controls on them do not exist until CompletePages has run, so
// code that reaches into a page must not run earlier.
TSetupForm::TSetupForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("SetupForm"));
  setWindowTitle(QStringLiteral("  Ve Ruvevu Setup"));
  resize(429, 330);
  memo_ = std::make_unique<TSettingsLines>(&DataMod->RefDocSrc);

  auto* layout = new QVBoxLayout(this);
  SetupPageControl = new TExtPageControl(this);
  SetupPageControl->setObjectName(QStringLiteral("SetupPageControl"));
  UseSuiteTabLook(*SetupPageControl);
  layout->addWidget(SetupPageControl, 1);
  // The order matters: CompletePages fills the pages by index 0 to 4, so a caption added or moved
  // here needs the matching Build call changed too.
  for (const char* caption : {"User", "Email", "Email -2", "Spam Filter", "Security"})
    SetupPageControl->AddPage(QString::fromLatin1(caption));

  auto* buttons = new QHBoxLayout;
  SetupOkBtn = new QPushButton(kw::ui::StandardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  SetupOkBtn->setObjectName(QStringLiteral("SetupOkBtn"));
  SetupCancelBtn = new QPushButton(kw::ui::StandardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
  SetupCancelBtn->setObjectName(QStringLiteral("SetupCancelBtn"));
  buttons->addStretch(1);
  buttons->addWidget(SetupOkBtn);
  buttons->addWidget(SetupCancelBtn);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(SetupOkBtn, &QPushButton::clicked, this, &TSetupForm::SetupOkBtnClick);
  connect(SetupCancelBtn, &QPushButton::clicked, this, &TSetupForm::SetupCancelBtnClick);

  FormCreate();
}

TSetupForm::~TSetupForm() = default;

// Returns the path unchanged when it exists and an empty string when it does not; nothing is
// shortened.
QString TSetupForm::GetShortName(const QString& path) { return QFileInfo::exists(path) ? path : QString(); }

// Ties an edit to settings line `line`: a change of text is stored at once through memo_. The
// setText calls in LoadSettings fire the same signal, so loading a text that differs from the one
// shown also writes it back to its line.
QLineEdit* TSetupForm::LineEdit(QWidget* parent, const char* name, int line, bool readOnly) {
  auto* edit = kw::ui::Named<QLineEdit>(name, parent);
  edit->setReadOnly(readOnly);
  connect(edit, &QLineEdit::textChanged, this, [this, edit, line](const QString& text) {
    // A pasted or chosen text with line breaks comes back here as one line.
    if (const QString single = TSettingsLines::SingleLine(text); single != text) return edit->setText(single);
    // Reached only with a text that SingleLine leaves unchanged; otherwise setText has emitted
    // textChanged again and the nested call has stored the reduced text.
    memo_->SetLine(line, text);
  });
  return edit;
}

// The index of the item is stored, not its caption, so items can be reworded but not reordered
// without changing what saved settings mean. A `line` of -1 leaves the storing to the caller, as
// for CmBxBackup and CmBxCkMail, whose handlers also set a timer.
QComboBox* TSetupForm::LineCombo(QWidget* parent, const char* name, int line, const QStringList& items) {
  auto* combo = kw::ui::Named<QComboBox>(name, parent);
  combo->addItems(items);
  if (line >= 0)
    connect(combo, &QComboBox::currentIndexChanged, this, [this, line](int index) {
      // The index is -1 when the box has no selection; skipping it keeps the last stored choice.
      if (index >= 0) memo_->SetLine(line, QString::number(index));
    });
  return combo;
}

// `on` and `off` are the texts stored for the two states. They differ from box to box, "Yes" and
// "No" or "1" and "0", and LoadSettings has to compare and write with the same pair.
QCheckBox* TSetupForm::LineCheck(QWidget* parent, const char* name, const QString& caption, int line,
                                 const QString& on, const QString& off) {
  auto* box = kw::ui::Named<QCheckBox>(name, caption, parent);
  connect(box, &QCheckBox::toggled, this, [this, line, on, off](bool checked) { memo_->SetLine(line, checked ? on : off); });
  return box;
}

// Fills page 0. The number given to a control here must be the line LoadSettings reads into it,
// for instance 10 for EditFaxSender in both places.
void TSetupForm::BuildUserPage(TTabSheet* page) {
  auto* layout = new QGridLayout(page);
  QFormLayout* form;
  QGroupBox* address = Group(page, QStringLiteral("Return Address"), &form);
  form->addRow(QStringLiteral("Name"), EditName = LineEdit(address, "EditName", 0));
  form->addRow(QStringLiteral("Address 1"), EditAdd1 = LineEdit(address, "EditAdd1", 1));
  form->addRow(QStringLiteral("Address 2"), EditAdd2 = LineEdit(address, "EditAdd2", 2));
  form->addRow(QStringLiteral("Address 3"), EditAdd3 = LineEdit(address, "EditAdd3", 3));
  layout->addWidget(address, 0, 0);

  QGroupBox* fax = Group(page, QStringLiteral("Fax Station"), &form);
  form->addRow(QStringLiteral("Sender"), EditFaxSender = LineEdit(fax, "EditFaxSender", 10));
  form->addRow(QStringLiteral("Fax Number"), EditFaxNumber = LineEdit(fax, "EditFaxNumber", 11));
  form->addRow(QStringLiteral("Cover Page"), EditFaxCoverPage = LineEdit(fax, "EditFaxCoverPage", 12, true));
  EditFaxCoverPage->installEventFilter(this);
  layout->addWidget(fax, 0, 1);

  QGroupBox* modem = Group(page, QStringLiteral("Modem"), &form);
  form->addRow(QStringLiteral("Port"), SetupComboBoxComPort = LineCombo(modem, "SetupComboBoxComPort", 6,
                                                                         {"COM 1", "COM 2", "COM 3", "COM 4"}));
  form->addRow(QStringLiteral("Type"), SetupComboBoxTone = LineCombo(modem, "SetupComboBoxTone", 7, {"Tone", "Pulse"}));
  layout->addWidget(modem, 1, 0);

  QGroupBox* words = Group(page, QStringLiteral("Kw Words"), &form);
  BtnFont = new QPushButton(words);
  BtnFont->setObjectName(QStringLiteral("BtnFont"));
  // The font button of the Words tab lends its glyph.
  if (MnForm) BtnFont->setIcon(MnForm->Words->WpBtnFont->icon());
  connect(BtnFont, &QPushButton::clicked, this, &TSetupForm::BtnFontClick);
  LblFontName = new QLabel(words);
  LblFontName->setObjectName(QStringLiteral("LblFontName"));
  RtnAddFontSize = new QLabel(words);
  RtnAddFontSize->setObjectName(QStringLiteral("RtnAddFontSize"));
  form->addRow(BtnFont, LblFontName);
  form->addRow(QStringLiteral("Size"), RtnAddFontSize);
  form->addRow(QStringLiteral("Backup\nMinutes"),
               CmBxBackup = LineCombo(words, "CmBxBackup", -1, {"none", "2", "5", "10", "15", "20"}));
  connect(CmBxBackup, &QComboBox::currentIndexChanged, this, &TSetupForm::CmBxBackupChange);
  form->addRow(CmBxLang = LineCombo(words, "CmBxLang", 9,
                                    {" Dutch", " English", " French", " German", " Italian", " Norwegian", " Spanish"}));
  layout->addWidget(words, 1, 1);
}

// These controls are bound to MlAcctSrc, so what is typed goes to the current account and not
// through memo_. The buttons drive the table: Add or Edit opens an edit, OK posts it, Cancel drops
// it. The page starts in the browsing state.
void TSetupForm::BuildEmailPage(TTabSheet* page) {
  auto* layout = new QVBoxLayout(page);
  auto* panel = new QHBoxLayout;
  panel->addWidget(new QLabel(QStringLiteral("Email Accounts:"), page));
  LblNumEmlAccts = new QLabel(page);
  LblNumEmlAccts->setObjectName(QStringLiteral("LblNumEmlAccts"));
  panel->addWidget(LblNumEmlAccts);
  panel->addStretch(1);
  const auto button = [&](const char* name, const char* caption) {
    auto* b = kw::ui::Named<QPushButton>(name, QString::fromLatin1(caption), page);
    b->setFlat(true);
    // In a dialog a push button is otherwise a candidate for the default button that Enter
    // presses, and Enter in an account field could then trigger Add or Delete.
    b->setAutoDefault(false);
    panel->addWidget(b);
    return b;
  };
  BtnAdd = button("BtnAdd", "Add");
  BtnDelete = button("BtnDelete", "Delete");
  BtnEdit = button("BtnEdit", "Edit");
  BtnOK = button("BtnOK", "OK");
  BtnCancel = button("BtnCancel", "Cancel");
  layout->addLayout(panel);

  // The accounts as a list, and the fields of the current one below it.
  DBCtrlGrid1 = new kw::dbctrls::TDBGrid(page);
  DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
  DBCtrlGrid1->SetDataSource(&DataMod->MlAcctSrc);
  // The list serves for choosing an account; its values are changed in the fields below, which are
  // bound to the same source.
  DBCtrlGrid1->SetReadOnly(true);
  DBCtrlGrid1->SetColumns({{QStringLiteral("SmtpServer"), QStringLiteral("SMTP Server"), 0},
                           {QStringLiteral("PopServer"), QStringLiteral("POP Server"), 0},
                           {QStringLiteral("PopUserName"), QStringLiteral("POP User Name"), 0}});
  DBCtrlGrid1->installEventFilter(this);
  layout->addWidget(DBCtrlGrid1, 1);
  auto* fields = new QFormLayout;
  const auto edit = [&](const char* name, const char* field) {
    auto* e = kw::ui::Named<kw::dbctrls::TDBEdit>(name, page);
    e->SetDataSource(&DataMod->MlAcctSrc);
    e->SetDataField(QString::fromLatin1(field));
    return e;
  };
  fields->addRow(QStringLiteral("SMTP Server"), DBEditSmtpServer = edit("DBEditSmtpServer", "SmtpServer"));
  fields->addRow(QStringLiteral("SMTP User Name"), DBEditSmtpUserName = edit("DBEditSmtpUserName", "SmtpUserName"));
  fields->addRow(QStringLiteral("POP Server"), DBEditPopServer = edit("DBEditPopServer", "PopServer"));
  fields->addRow(QStringLiteral("POP User Name"), DBEditPopUserName = edit("DBEditPopUserName", "PopUserName"));
  fields->addRow(QStringLiteral("POP Password"), DBEditPopPassword = edit("DBEditPopPassword", "PopPassword"));
  DBEditPopPassword->setEchoMode(QLineEdit::Password);
  const auto check = [&](const char* name, const char* caption, const char* field) {
    auto* c = kw::ui::Named<kw::dbctrls::TDBCheckBox>(name, page);
    c->setText(QString::fromLatin1(caption));
    c->SetDataSource(&DataMod->MlAcctSrc);
    c->SetDataField(QString::fromLatin1(field));
    return c;
  };
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(DBCkBxDialUp = check("DBCkBxDialUp", "Dial Up Account        ", "DialUp"));
  boxes->addWidget(DBCkBxRtnAdd = check("DBCkBxRtnAdd", "Use Address", "ReturnAddress"));
  fields->addRow(boxes);
  layout->addLayout(fields);

  connect(BtnAdd, &QPushButton::clicked, this, &TSetupForm::BtnAddClick);
  connect(BtnEdit, &QPushButton::clicked, this, &TSetupForm::BtnEditClick);
  connect(BtnOK, &QPushButton::clicked, this, &TSetupForm::BtnOKClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TSetupForm::BtnCancelClick);
  connect(BtnDelete, &QPushButton::clicked, this, &TSetupForm::BtnDeleteClick);
  // An enabled BtnOK means an account edit is open. A click in the list ends it by way of
  // BtnCancelClick, so the buttons do not stay in the editing state.
  connect(DBCtrlGrid1, &QAbstractItemView::clicked, this, [this] {
    if (BtnOK->isEnabled()) BtnCancelClick();
  });
  SetAccountEditing(false);
}

// The two groups are opposites, and their state doubles as the form's flag for an open account
// edit: the list click and the Delete key both ask BtnOK->isEnabled(). Code that ends an edit must
// therefore call this with false.
void TSetupForm::SetAccountEditing(bool editing) {
  for (QPushButton* b : {BtnAdd, BtnDelete, BtnEdit}) b->setEnabled(!editing);
  for (QPushButton* b : {BtnOK, BtnCancel}) b->setEnabled(editing);
}

void TSetupForm::BtnAddClick() {
  SetAccountEditing(true);
  DataMod->MlAcctTbl.Append();
  DBEditSmtpServer->setFocus();
}

void TSetupForm::BtnEditClick() {
  // Comes before the buttons change, so that if it throws they stay as they are for browsing.
  DataMod->MlAcctTbl.Edit();
  SetAccountEditing(true);
  DBEditSmtpServer->setFocus();
}

void TSetupForm::BtnOKClick() {
  // If Post throws, the rest is skipped and the buttons stay in the editing state, so the account
  // can still be corrected or cancelled.
  DataMod->MlAcctTbl.Post();
  DataMod->MlAcctTbl.Refresh();
  SetAccountEditing(false);
}

// Also called by the window's Cancel and by a click in the list, so it can run with no edit open;
// hence the check of the state before Cancel. The refresh and the button reset happen either way.
void TSetupForm::BtnCancelClick() {
  kw::db::TTable& accounts = DataMod->MlAcctTbl;
  if (accounts.State() == kw::db::TDataSetState::dsEdit || accounts.State() == kw::db::TDataSetState::dsInsert)
    accounts.Cancel();
  accounts.Refresh();
  SetAccountEditing(false);
}

// Asks first, naming the servers and user names of the current account. An answer other than Yes
// leaves the table alone.
void TSetupForm::BtnDeleteClick() {
  kw::db::TTable& accounts = DataMod->MlAcctTbl;
  // Gives an empty text for an unknown field or an empty table, so the question can be put
  // together even without a current account.
  const auto text = [&](const char* field) {
    kw::db::TField* f = accounts.FindField(QString::fromLatin1(field));
    return f && !accounts.IsEmpty() ? f->AsString() : QString();
  };
  const QString question = "Are you sure you want to delete\r\n" + text("SmtpServer") + "  " + text("PopServer") +
                           "\r\n" + text("SmtpUserName") + "   " + text("PopUserName") + " ?";
  if (kw::ui::MessageDlg(question, kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYes | kw::ui::mbCancel) !=
      kw::ui::mrYes)
    return;
  accounts.Delete();
  accounts.Refresh();
}

void TSetupForm::BuildEmail2Page(TTabSheet* page) {
  auto* layout = new QVBoxLayout(page);
  QFormLayout* form;
  QGroupBox* getting = Group(page, QStringLiteral(" Getting Email "), &form);
  form->addRow(CkBxLvOnServer = LineCheck(getting, "CkBxLvOnServer", "Leave On Server", 26, "Yes", "No"));
  form->addRow(CkBoxQuoteReply = LineCheck(getting, "CkBoxQuoteReply", "Quote message in reply", 28, "Yes", "No"));
  form->addRow(CkBoxFullHeaders = LineCheck(getting, "CkBoxFullHeaders", "Show Full Headers", 27, "Yes", "No"));
  form->addRow(QStringLiteral("Check Mail Minutes"),
               CmBxCkMail = LineCombo(getting, "CmBxCkMail", -1, {"none", "5", "10", "15", "20", "30"}));
  connect(CmBxCkMail, &QComboBox::currentIndexChanged, this, &TSetupForm::CmBxCkMailChange);
  layout->addWidget(getting);
  QGroupBox* sending = Group(page, QStringLiteral(" Sending Email "), &form);
  form->addRow(QStringLiteral("Your email address"), EditYourEmailAdd = LineEdit(sending, "EditYourEmailAdd", 13));
  EditSigFile = new QComboBox(sending);
  EditSigFile->setObjectName(QStringLiteral("EditSigFile"));
  EditSigFile->setEditable(true);
  connect(EditSigFile, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (const QString single = TSettingsLines::SingleLine(text); single != text) return EditSigFile->setEditText(single);
    memo_->SetLine(14, text);
  });
  form->addRow(QStringLiteral("Default Signature File"), EditSigFile);
  layout->addWidget(sending);
}

// Makes one spam list, one entry per row; without wrapping, a long entry still looks like the
// single row it is stored as. Changes are only marked by SpamMemoChange, and the event filter does
// the storing when the focus leaves.
QPlainTextEdit* TSetupForm::SpamMemo(QWidget* parent, const char* name, int firstLine) {
  auto* memo = kw::ui::Named<QPlainTextEdit>(name, parent);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] { SpamMemoChange(memo); });
  memo->installEventFilter(this);
  memo->setProperty("firstLine", firstLine);
  return memo;
}

void TSetupForm::BuildSpamPage(TTabSheet* page) {
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("Delete mail if Subject contains:"), page));
  layout->addWidget(MemoSpamSubject = SpamMemo(page, "MemoSpamSubject", 50));
  layout->addWidget(new QLabel(QStringLiteral("Delete mail from these Addresses:"), page));
  layout->addWidget(MemoSpamAddresses = SpamMemo(page, "MemoSpamAddresses", 100));
  LabelSpamWarning = new QLabel(page);
  LabelSpamWarning->setObjectName(QStringLiteral("LabelSpamWarning"));
  LabelSpamWarning->setAutoFillBackground(true);
  QPalette p = LabelSpamWarning->palette();
  p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
  LabelSpamWarning->setPalette(p);
  layout->addWidget(LabelSpamWarning);
}

void TSetupForm::BuildSecurityPage(TTabSheet* page) {
  auto* layout = new QVBoxLayout(page);
  QFormLayout* form;
  QGroupBox* pgp = Group(page, QStringLiteral("PGP Information"), &form);
  form->addRow(QStringLiteral("PGP .exe file"), EditPgpExe = LineEdit(pgp, "EditPgpExe", 32, true));
  form->addRow(QStringLiteral("PGP Public Key Ring"), EditPgpPubring = LineEdit(pgp, "EditPgpPubring", 33, true));
  form->addRow(QStringLiteral("PGP Secret Key Ring"), EditPgpSecring = LineEdit(pgp, "EditPgpSecring", 34, true));
  form->addRow(QStringLiteral("Your PGP ID"), EditPgpID = LineEdit(pgp, "EditPgpID", 36));
  form->addRow(CkBxShowDos = LineCheck(pgp, "CkBxShowDos", "Show DOS box", 37, "1", "0"));
  CkBxKeepPwd = new QCheckBox(QStringLiteral("Remember Passphrase"), pgp);
  CkBxKeepPwd->setObjectName(QStringLiteral("CkBxKeepPwd"));
  connect(CkBxKeepPwd, &QCheckBox::toggled, this, &TSetupForm::CkBxKeepPwdClick);
  form->addRow(CkBxKeepPwd);
  form->addRow(CkBxHidePwd = LineCheck(pgp, "CkBxHidePwd", "Hide Passphrase Entry", 39, "Yes", "No"));
  layout->addWidget(pgp);
  auto* rest = new QFormLayout;
  rest->addRow(QStringLiteral("Temp Files Directory"), EditPgpTmp = LineEdit(page, "EditPgpTmp", 35, true));
  rest->addRow(QStringLiteral("MixMaster .exe file"), EditMixExe = LineEdit(page, "EditMixExe", 40));
  layout->addLayout(rest);
  for (QLineEdit* edit : {EditPgpExe, EditPgpPubring, EditPgpSecring, EditPgpTmp, EditMixExe}) edit->installEventFilter(this);
}

// Starts the timers from the saved settings while the pages do not exist yet. A standard exception
// goes to the application object, if there is one, and does not leave the constructor, so the
// window is still created.
void TSetupForm::FormCreate() {
  try {
    SetTimers();
  } catch (const std::exception& error) {
    if (auto* app = kw::ui::Application()) app->HandleException(error);
  }
}

// Builds once: later calls return at the flag. The Build calls must all come before LoadSettings,
// which sets controls on all five pages. If loading fails, the error is handed to the application
// and the controls not yet reached keep their initial state.
void TSetupForm::CompletePages() {
  if (pagesBuilt_) return;
  pagesBuilt_ = true;
  BuildUserPage(SetupPageControl->Pages(0));
  BuildEmailPage(SetupPageControl->Pages(1));
  BuildEmail2Page(SetupPageControl->Pages(2));
  BuildSpamPage(SetupPageControl->Pages(3));
  BuildSecurityPage(SetupPageControl->Pages(4));
  try {
    LoadSettings();
  } catch (const std::exception& error) {
    if (auto* app = kw::ui::Application()) app->HandleException(error);
  }
}

// The first show builds and loads through CompletePages, unless that has been called before; other
// shows only load again, so that the controls follow the lines and not what was left in them when
// the window last closed.
void TSetupForm::showEvent(QShowEvent* event) {
  TGradientForm::showEvent(event);
  if (!pagesBuilt_) return CompletePages();
  try {
    LoadSettings();
  } catch (const std::exception& error) {
    if (auto* app = kw::ui::Application()) app->HandleException(error);
  }
}

// Copies the settings lines into the controls and fills in defaults. The controls store on change,
// so loading can itself write lines, and a changed interval box also sets its timer. Must not run
// before the pages are built.
void TSetupForm::LoadSettings() {
  TSettingsLines& lines = *memo_;
  EditName->setText(lines.Line(0));
  EditAdd1->setText(lines.Line(1));
  EditAdd2->setText(lines.Line(2));
  EditAdd3->setText(lines.Line(3));
  // A number line that is empty or no number takes its default and is written back, so one
  // damaged line never keeps the rest of the settings (and the timers) from loading.
  const auto number = [&lines](int line, int defaultValue) {
    bool ok = false;
    // A line holding " 3 " gives 3; an empty line or "abc" leaves `ok` false and takes the
    // default.
    const int value = lines.Line(line).trimmed().toInt(&ok);
    if (ok) return value;
    lines.SetLine(line, QString::number(defaultValue));
    return defaultValue;
  };
  if (lines.Line(4).isEmpty()) lines.SetLine(4, QStringLiteral("Times New Roman"));
  LblFontName->setText(lines.Line(4));
  if (lines.Line(5).isEmpty()) lines.SetLine(5, QStringLiteral("12"));
  RtnAddFontSize->setText(lines.Line(5));
  SetupComboBoxComPort->setCurrentIndex(number(6, 0));
  SetupComboBoxTone->setCurrentIndex(number(7, 0));
  CmBxLang->setCurrentIndex(number(9, 1));
  EditFaxSender->setText(lines.Line(10));
  EditFaxNumber->setText(lines.Line(11));
  EditFaxCoverPage->setText(lines.Line(12));
  EditYourEmailAdd->setText(lines.Line(13));
  const QString signature = lines.Line(14);
  EditSigFile->clear();
  EditSigFile->addItem(QString());
  for (const QString& name : kw::files::ListFolder(DataDir() + "SigFiles"))
    EditSigFile->addItem(DataDir() + "SigFiles/" + name);
  // The box is editable, so a saved path that is no longer in the folder is still shown and kept.
  EditSigFile->setCurrentText(signature);
  CmBxBackup->setCurrentIndex(number(15, 0));
  CmBxCkMail->setCurrentIndex(number(25, 0));
  // Setting a box writes its line back, so "yes" comes back as "No".
  const auto load = [](QCheckBox* box, bool checked, const std::function<void(bool)>& write) {
    const bool changed = box->isChecked() != checked;
    box->setChecked(checked);
    if (!changed) write(checked);
  };
  load(CkBxLvOnServer, lines.Line(26) == "Yes", [&](bool c) { lines.SetLine(26, c ? "Yes" : "No"); });
  load(CkBoxFullHeaders, lines.Line(27) == "Yes", [&](bool c) { lines.SetLine(27, c ? "Yes" : "No"); });
  load(CkBoxQuoteReply, lines.Line(28) == "Yes", [&](bool c) { lines.SetLine(28, c ? "Yes" : "No"); });
  if (lines.Line(32).isEmpty()) lines.SetLine(32, kw::mail::TPgpSettings::DefaultProgram());
  EditPgpExe->setText(lines.Line(32));
  EditPgpPubring->setText(lines.Line(33));
  EditPgpSecring->setText(lines.Line(34));
  EditPgpTmp->setText(lines.Line(35));
  EditPgpID->setText(lines.Line(36));
  load(CkBxShowDos, lines.Line(37) == "1", [&](bool c) { lines.SetLine(37, c ? "1" : "0"); });
  load(CkBxKeepPwd, lines.Line(38) == "1", [&](bool c) { lines.SetLine(38, c ? "1" : "0"); });
  // Pass phrases are masked unless the user chose otherwise.
  load(CkBxHidePwd, lines.Line(39) != "No", [&](bool c) { lines.SetLine(39, c ? "Yes" : "No"); });
  EditMixExe->setText(lines.Line(40));
  QStringList subjects, addresses;
  for (int i = 0; i < 50; ++i) {
    if (!lines.Line(50 + i).isEmpty()) subjects.append(lines.Line(50 + i));
    if (!lines.Line(100 + i).isEmpty()) addresses.append(lines.Line(100 + i));
  }
  MemoSpamSubject->setPlainText(subjects.join('\n'));
  MemoSpamAddresses->setPlainText(addresses.join('\n'));
  // Setting the texts above can raise both flags through SpamMemoChange. Lowered here, they again
  // mean changed since loading.
  spamSubjectModified_ = spamAddressesModified_ = false;
  SetupPageControl->SetActivePage(SetupPageControl->Pages(0));
  DataMod->MlAcctTbl.SetFiltered(false);
  // Counted once the send and fetch windows' filter is off: every account, not those they showed.
  LblNumEmlAccts->setText(QString::number(DataMod->MlAcctTbl.RecordCount()));
  const int language = MnForm ? MnForm->MnComboBoxLang->currentIndex() : -1;
  if (language >= 0 && language < 7) LabelSpamWarning->setText(QString::fromUtf8(kSpamWarnings[language]).replace("\r\n", "\n"));
}

void TSetupForm::SetTimers() {
  const int backup = memo_->IntegerLine(15, 0);
  if (backup >= 0 && backup < 6) DataMod->TimerBackup->SetInterval(kBackupIntervals[backup]);
  const int mail = memo_->IntegerLine(25, 0);
  if (mail >= 0 && mail < 6) DataMod->TimerCkMail->SetInterval(kMailIntervals[mail]);
}

void TSetupForm::CmBxBackupChange() {
  const int index = CmBxBackup->currentIndex();
  if (index < 0) return;
  memo_->SetLine(15, QString::number(index));
  if (index < 6) DataMod->TimerBackup->SetInterval(kBackupIntervals[index]);
}

void TSetupForm::CmBxCkMailChange() {
  const int index = CmBxCkMail->currentIndex();
  if (index < 0) return;
  memo_->SetLine(25, QString::number(index));
  if (index < 6) DataMod->TimerCkMail->SetInterval(kMailIntervals[index]);
}

void TSetupForm::BtnFontClick() {
  // Only the name and size of new documents' font are settings; style and colours are not asked.
  kw::words::TFontForm dialog(this);
  dialog.FontName->setText(LblFontName->text());
  dialog.FontSize->setText(RtnAddFontSize->text());
  dialog.FontStyle->setText(QStringLiteral("Regular"));
  for (QWidget* off : std::initializer_list<QWidget*>{dialog.FontStyle, dialog.FontStyleList, dialog.FontColor,
                                                       dialog.BackgroundColor})
    off->setEnabled(false);
  if (kw::ui::ShowModal(dialog) != kw::ui::mrOk) return;
  int points = 0;
  dialog.SizeValue(points);
  LblFontName->setText(dialog.FontName->text());
  memo_->SetLine(4, dialog.FontName->text());
  RtnAddFontSize->setText(QString::number(points));
  memo_->SetLine(5, QString::number(points));
}

// Unticking also empties the passphrase held by PgpPassPhrase(), so a remembered one does not
// outlast the option.
void TSetupForm::CkBxKeepPwdClick() {
  memo_->SetLine(38, CkBxKeepPwd->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
  if (!CkBxKeepPwd->isChecked()) PgpPassPhrase().clear();
}

// Dismissing the dialog empties the edit and, through textChanged, its settings line. For the
// read-only edits this is the way to remove a path.
void TSetupForm::ChooseFile(QLineEdit* edit, kw::ui::TFileDialog dialog) {
  edit->setText(kw::ui::Dialogs().OpenFile(dialog) ? dialog.FileName : QString());
}

// Browsing starts at the root folder, whatever the edit holds, and dismissing the dialog clears
// the setting as in ChooseFile.
void TSetupForm::ChooseFolder(QLineEdit* edit) {
  QString folder = QDir::rootPath();
  if (!kw::ui::Dialogs().SelectDirectory(folder, kw::ui::DialogService::TCreateFolder::AfterPrompt)) {
    edit->clear();
    return;
  }
  folder = GetShortName(folder);
  // The stored folder ends in a slash, so a file name can be appended directly: "/var/work"
  // becomes "/var/work/", while "/" stays as it is.
  if (!folder.endsWith('/')) folder += '/';
  edit->setText(folder);
}

// Receives the events of the path edits, the account list and the two spam lists. Mouse presses
// and focus changes are acted on and still passed to the base class; only the Delete key that
// removes an account is consumed.
bool TSetupForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const QString root = QDir::rootPath();
    const QString rings = QStringLiteral(".pgp files (*.pgp)|*.pgp");
    if (watched == EditFaxCoverPage) ChooseFile(EditFaxCoverPage, FileDialog("Select Fax Cover Page File", DataDir() + "Docs", {}));
    if (watched == EditPgpExe) ChooseFile(EditPgpExe, ProgramDialog("Select PGP .exe file"));
    if (watched == EditPgpPubring) ChooseFile(EditPgpPubring, FileDialog("Select PGP public key ring", root, rings));
    if (watched == EditPgpSecring) ChooseFile(EditPgpSecring, FileDialog("Select PGP secret key ring", root, rings));
    if (watched == EditMixExe) ChooseFile(EditMixExe, ProgramDialog("Select MixMaster .exe file"));
    if (watched == EditPgpTmp) ChooseFolder(EditPgpTmp);
  }
  // Delete removes an account only while none is being edited; during an edit the key goes on to
  // the base class.
  if (watched == DBCtrlGrid1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !BtnOK->isEnabled()) {
    BtnDeleteClick();
    return true;
  }
  if (event->type() == QEvent::FocusOut) {
    if (watched == MemoSpamSubject && spamSubjectModified_) StoreSpamMemo(MemoSpamSubject, 50);
    if (watched == MemoSpamAddresses && spamAddressesModified_) StoreSpamMemo(MemoSpamAddresses, 100);
  }
  return TGradientForm::eventFilter(watched, event);
}

// A list has room for 50 entries, so a change that makes a 51st row is undone: with 49 rows,
// pasting three more takes back the whole paste. Emptying the undo history after each change
// leaves just the newest one for undo() to revert, which also means the user has no undo of
// earlier typing here.
void TSetupForm::SpamMemoChange(QPlainTextEdit* memo) {
  (memo == MemoSpamSubject ? spamSubjectModified_ : spamAddressesModified_) = true;
  if (memo->document()->blockCount() > 50) memo->undo();
  memo->document()->clearUndoRedoStacks();
}

void TSetupForm::StoreSpamMemo(QPlainTextEdit* memo, int firstLine) {
  const QStringList lines = memo->toPlainText().split('\n');
  for (int i = 0; i < 50; ++i) memo_->SetLine(firstLine + i, i < lines.size() ? TSettingsLines::SingleLine(lines[i]) : QString());
}

// A list that still has the focus has had no FocusOut yet, so its changes are stored here first.
// This must come before the record is posted, or the last entries typed would miss it.
void TSetupForm::SetupOkBtnClick() {
  if (MemoSpamSubject->hasFocus() && spamSubjectModified_) StoreSpamMemo(MemoSpamSubject, 50);
  if (MemoSpamAddresses->hasFocus() && spamAddressesModified_) StoreSpamMemo(MemoSpamAddresses, 100);
  // An account typed in but not yet confirmed with its own OK is kept, not thrown away.
  kw::db::TTable& accounts = DataMod->MlAcctTbl;
  accounts.CheckBrowseMode();
  accounts.Refresh();
  SetAccountEditing(false);
  // If this throws, SetModalResult is not reached and the window stays open with the entries in
  // place.
  DataMod->RefDocTbl.Post();
  SetModalResult(kw::ui::mrOk);
}

// Cancelling the record drops the pending settings, and BtnCancelClick ends an account edit still
// open. Accounts already confirmed with their own OK, or deleted, are not brought back.
void TSetupForm::SetupCancelBtnClick() {
  DataMod->RefDocTbl.Cancel();
  BtnCancelClick();
  SetModalResult(kw::ui::mrCancel);
}

void TSetupForm::reject() {
  // The close box and Escape cancel as the Cancel button does, so the record never stays in edit.
  SetupCancelBtnClick();
}
