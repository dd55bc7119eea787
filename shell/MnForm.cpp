#include "shell/MnForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "controls/ExtPage.h"
#include "controls/SpeedButton.h"
#include "fax/ui/DataModFax.h"
#include "mail/DataModMail.h"
#include "mail/PgpProgram.h"
#include "mail/ui/DialUp.h"
#include "mail/ui/EmailTab.h"
#include "mail/ui/MailPgpSendFrm.h"
#include "mail/ui/MailSendFrm.h"
#include "pim/CalendarTab.h"
#include "pim/ContactsTab.h"
#include "pim/ReferenceTab.h"
#include "pim/WebmarksTab.h"
#include "platform/core/Exception.h"
#include "platform/db/SettingsLines.h"
#include "platform/files/PrivateFolder.h"
#include "platform/registry/Registry.h"
#include "platform/serial/ComPort.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/Placement.h"
#include "shell/AboutForm.h"
#include "shell/DataFolder.h"
#include "shell/DataMod.h"
#include "shell/Globals.h"
#include "shell/MainTexts.h"
#include "shell/MultiLang.h"
#include "shell/SetupForm.h"
#include "utilities/UtilitiesTab.h"
#include "words/WordsTab.h"
#include "words/kwRich.h"

using kw::words::TkwRichEdit;

TMnForm::TMnForm(const QString& programPath) {
  setObjectName(QStringLiteral("MnForm"));
  resize(591, 381);
  auto* layout = new QVBoxLayout(this);
  // The window keeps its designed size; wider texts of a language or font do not widen it.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildTopPanel();
  MnPageControl = new TExtPageControl(this);
  MnPageControl->setObjectName(QStringLiteral("MnPageControl"));
  UseSuiteTabLook(*MnPageControl);
  layout->addWidget(MnPageControl, 1);
  const auto sheet = [this](const char* name, const char* caption) {
    TTabSheet* page = MnPageControl->AddPage(QString::fromLatin1(caption));
    page->setObjectName(QString::fromLatin1(name));
    return page;
  };
  WpTabSheet = sheet("WpTabSheet", "Kw Words");
  CbTabSheet = sheet("CbTabSheet", "Contacts");
  ClTabSheet = sheet("ClTabSheet", "Calendar");
  MlTabSheet = sheet("MlTabSheet", "Email");
  WmTabSheet = sheet("WmTabSheet", "Webmarks");
  RfTabSheet = sheet("RfTabSheet", "Reference");
  TabUtils = sheet("TabUtils", "Utilities");
  Words = new TWordsTab(WpTabSheet, [] { return DataMod ? DataMod->Words.get() : nullptr; }, this);
  Words->LanguageIndex = [this] { return MnComboBoxLang->currentIndex(); };
  Words->Contacts = [] { return DataMod ? &DataMod->CbContSrc : nullptr; };
  Words->EmailDocument = [this] {
    if (DataMod && DataMod->Mail) ShowMailSendForm(*DataMod->Mail, *Words->RichEdit, this);
  };
  Words->PgpEmailDocument = [this] {
    if (DataMod && DataMod->Mail) ShowMailPgpSendForm(*DataMod->Mail, *Words->RichEdit, this);
  };
  Words->FaxDocument = [this] {
    if (DataMod && DataMod->Fax) DataMod->Fax->BtnFaxClick({Words->DocumentName(), Words->RichEdit, RichEditLoad});
  };

  RichEditLoad = new TkwRichEdit(this);
  RichEditLoad->setObjectName(QStringLiteral("RichEditLoad"));
  RichEditLoad->Margins().SetLeft(0);
  RichEditLoad->Margins().SetTop(0);
  RichEditLoad->Margins().SetRight(0);
  RichEditLoad->Margins().SetBottom(0);
  RichEditLoad->SetMaxLength(5000000);
  RichEditLoad->setEnabled(false);
  RichEditLoad->hide();

  MultiLang = new TMultiLang(this);
  MultiLang->setObjectName(QStringLiteral("MultiLang"));
  MultiLang->SetLanguages(7);
  MultiLang->SetWords(MainWindowTexts());
  MultiLang->SetDefaultLanguage(1);
  MultiLang->SetDefaultEnabled(true);
  // The start language; the stored one is applied at the first showing.
  MultiLang->SetActiveLanguage(0);

  // The tabs not shown at first come after the window's first drawing; whatever reaches them
  // before (a tab change, the tray, closing) completes the window first.
  MnPageControl->OnChanging = [this](bool&) { CompleteTabs(); };

  FormCreate(programPath);
}

TMnForm::~TMnForm() = default;

QList<TFeatureTab*> TMnForm::FeatureTabs() const {
  QList<TFeatureTab*> tabs{Words};
  if (otherTabsBuilt_) tabs << Contacts << Calendar << Email << Webmarks << Reference << Utilities;
  return tabs;
}

void TMnForm::BuildOtherTabs() {
  Contacts = new TContactsTab(
      CbTabSheet,
      [this] {
        return TContactsData{&DataMod->CbContTbl,  &DataMod->CbContSrc, &DataMod->CbNotesTbl,
                             &DataMod->CbNotesSrc, &DataMod->Dialer1,   MnComboBoxLang->currentIndex()};
      },
      this);
  Calendar = new TCalendarTab(
      ClTabSheet,
      [] {
        return TCalendarData{&DataMod->ClApptsTbl, &DataMod->ClApptsSrc, &DataMod->ClTasksTbl, &DataMod->ClTasksSrc,
                             &DataMod->ClQuery,    &DataMod->CbContSrc,  &DataMod->CbNotesTbl};
      },
      this);
  Email = new TEmailTab(MlTabSheet,
                        {[] { return DataMod ? DataMod->Mail.get() : nullptr; },
                         [] { return DataMod ? &DataMod->EmailSrc : nullptr; },
                         [this] {
                           replyBefore_ = {MnPageControl->ActivePage(), Words->TabSheet};
                           MnPageControl->SetActivePage(WpTabSheet);
                           Words->WpBtnFileNewClick();
                           return Words->RichEdit;
                         },
                         [this] {
                           if (Words->TabSheet != replyBefore_.document) Words->DropCurrentTab(replyBefore_.document);
                           MnPageControl->SetActivePage(replyBefore_.page);
                         },
                         [this](const QString& address) { Contacts->AddContactWithEMail(address); }},
                        this);
  Webmarks = new TWebmarksTab(
      WmTabSheet,
      [this] { return TWebmarksData{&DataMod->WebMarksTbl, &DataMod->WebMarksSrc, &DataMod->WmQuery, RichEditLoad}; },
      this);
  Reference = new TReferenceTab(
      RfTabSheet,
      [this] {
        return TReferenceLinks{&DataMod->RefDocTbl, &DataMod->RefDocSrc,
                               [this] { MnPageControl->SetActivePage(WpTabSheet); },
                               [this] { Words->WpBtnFileNewClick(); },
                               [this] { Words->RichEdit->PasteFromClipboard(); }};
      },
      this);
  Utilities = new TUtilitiesTab(TabUtils, this);
  Utilities->ReceiveFax = FaxHandler(&kw::fax::TDataModFax::BtnRecvFaxClick);
  Reference->SentFaxLog = FaxHandler(&kw::fax::TDataModFax::BtnSentFaxLogClick);
  Reference->ViewSentFaxes = FaxHandler(&kw::fax::TDataModFax::BtnViewSentFaxesClick);
  Reference->RecvFaxLog = FaxHandler(&kw::fax::TDataModFax::BtnRecvFaxLogClick);
  Reference->ViewRecvFaxes = FaxHandler(&kw::fax::TDataModFax::BtnViewRecvFaxesClick);

}

void TMnForm::CompleteTabs() {
  if (completing_) return;
  completing_ = true;
  BuildOtherTabs();
  otherTabsBuilt_ = true;
  const QList<TFeatureTab*> added = FeatureTabs().mid(1);
  if (formCreated_)
    for (TFeatureTab* tab : added) tab->FormCreate();
  // A tab's controls sit on its sheet, its menus and actions under the tab itself.
  for (TFeatureTab* tab : added) MultiLang->ApplyActiveLanguageTo({tab->Sheet(), tab});
  if (SetupForm) {
    SetupForm->CompletePages();
    MultiLang->ApplyActiveLanguageTo({SetupForm});
  }
  if (!shown_) return;
  try {
    for (TFeatureTab* tab : added) tab->FormShow();
  } catch (const std::exception& error) {
    // As in the first showing: the error is shown and the rest skipped.
    if (auto* app = kw::ui::Application()) app->HandleException(error);
  }
}

TkwRichEdit* TMnForm::CurrentEditor() const { return Words->RichEdit; }

void TMnForm::BuildTopPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("MnPanel"));
  panel->setFixedHeight(30);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(4, 2, 4, 2);
  BtnNetConnect = SpeedButton(panel, "BtnNetConnect", QStringLiteral("Connect to Internet"), "network-transmit-receive");
  MnBtnSetup = SpeedButton(panel, "MnBtnSetup", QStringLiteral("Setup"), "preferences-system");
  MnBtnHelp = SpeedButton(panel, "MnBtnHelp", QStringLiteral("Help"), "help-contents");
  MnBtnAbout = SpeedButton(panel, "MnBtnAbout", QStringLiteral("About Ve Ruvevu..."), "help-about");
  MnBtnExit = SpeedButton(panel, "MnBtnExit", QStringLiteral("Exit Ve Ruvevu "), "application-exit");
  MnComboBoxLang = new QComboBox(panel);
  MnComboBoxLang->setObjectName(QStringLiteral("MnComboBoxLang"));
  MnComboBoxLang->addItems({QStringLiteral("Dutch"), QStringLiteral("English"), QStringLiteral("French"),
                            QStringLiteral("German"), QStringLiteral("Italian"), QStringLiteral("Norwegian"),
                            QStringLiteral("Spanish")});
  for (QWidget* w : {static_cast<QWidget*>(BtnNetConnect), static_cast<QWidget*>(MnBtnSetup),
                     static_cast<QWidget*>(MnBtnHelp), static_cast<QWidget*>(MnBtnAbout),
                     static_cast<QWidget*>(MnBtnExit)})
    row->addWidget(w);
  row->addStretch(1);
  row->addWidget(MnComboBoxLang);
  static_cast<QVBoxLayout*>(layout())->addWidget(panel);

  connect(BtnNetConnect, &QToolButton::clicked, this, &TMnForm::BtnNetConnectClick);
  connect(MnBtnSetup, &QToolButton::clicked, this, &TMnForm::MnBtnSetupClick);
  connect(MnBtnHelp, &QToolButton::clicked, this, &TMnForm::MnBtnHelpClick);
  // F1 anywhere in the main window opens the help's contents, as the Help button does.
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, &TMnForm::MnBtnHelpClick);
  connect(MnBtnAbout, &QToolButton::clicked, this, &TMnForm::MnBtnAboutClick);
  connect(MnBtnExit, &QToolButton::clicked, this, &TMnForm::MnBtnExitClick);
  // Exit stays live during long actions: the close it asks cancels the action and follows it.
  kw::ui::TInputHold::AllowAlways(MnBtnExit);
  connect(MnComboBoxLang, &QComboBox::activated, this, &TMnForm::MnComboBoxLangChange);
}

void TMnForm::FormCreate(const QString& programPath) {
  MainCaption() = QStringLiteral(" Ze Ruzava 1.5");
  setWindowTitle(MainCaption());
  AppDir() = QFileInfo(programPath).absolutePath() + '/';
  SetProgramIcon(AppDir());
  if (!QDir(AppDir() + "Data").exists()) {
    kw::ui::ShowMessage(QStringLiteral("Data files are missing!"));
    dataFolderFound_ = false;
    if (auto* app = kw::ui::Application()) app->Terminate();
  }
  // The shipped folder of an installation for every user is never written: each user has his own.
  UserDataDir().clear();
  try {
    if (dataFolderFound_)
      if (const QString own = kw::shell::PrepareDataFolder(AppDir()); own != AppDir()) UserDataDir() = own;
  } catch (const kw::Exception& error) {
    kw::ui::ShowMessage(error.Message());
    dataFolderFound_ = false;
    if (auto* app = kw::ui::Application()) app->Terminate();
    return;
  }
  // Every folder holds the user's own data (contacts, letters, mail, faxes): only the owner may read it.
  if (dataFolderFound_) kw::files::KeepPrivate(DataDir() + "Data");
  for (const char* folder : kw::shell::kUserFolders) {
    const QString path = DataDir() + QString::fromLatin1(folder);
    if (!kw::files::KeepPrivate(path)) {
      kw::ui::ShowMessage(QStringLiteral("I/O error: cannot create %1").arg(path));
      return;
    }
  }
  MnPageControl->SetActivePage(WpTabSheet);
  formCreated_ = true;
  for (TFeatureTab* tab : FeatureTabs()) tab->FormCreate();
}

void TMnForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  try {
    FormShow();
  } catch (const std::exception& error) {
    // As a window's first-showing handler: the error is shown and the rest skipped.
    if (auto* app = kw::ui::Application()) app->HandleException(error);
  }
  QTimer::singleShot(kCompleteTabsLatestMs, this, &TMnForm::CompleteTabs);
}

void TMnForm::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // Once this drawing is on the screen.
  if (!completing_) QMetaObject::invokeMethod(this, &TMnForm::CompleteTabs, Qt::QueuedConnection);
}

void TMnForm::FormShow() {
  TSettingsLines& lines = SetupForm->DBMemoHide();
  RepairSettings(lines);
  CheckLeftovers(lines);
  // A bad line takes its default: nothing may keep the backups from coming back.
  MnComboBoxLang->setCurrentIndex(lines.IntegerLine(9, 1));
  MnComboBoxLangChange();
  for (TFeatureTab* tab : FeatureTabs()) tab->FormShow();
  Words->ReopenBackups();
  ApplyWindowState();
}

void TMnForm::RepairSettings(TSettingsLines& lines) {
  // Told once: the repaired record is whole at the next start.
  try {
    if (lines.Repair())
      kw::ui::ShowMessage(QStringLiteral("The settings record was damaged: the missing settings were given their "
                                         "first values and stored again."));
  } catch (const std::exception& error) {
    kw::ui::ShowMessage(QStringLiteral("The settings record is damaged and cannot be repaired: %1")
                            .arg(QString::fromUtf8(error.what())));
  }
}

void TMnForm::CheckLeftovers(const TSettingsLines& lines) {
  // Work folders of a run killed in the middle of a decryption hold the clear text.
  kw::mail::TPgpWorkFolder::RemoveStale(lines.Line(35));
  // The registry holds the scrambler's key and passwords, whatever mode a copy of it came with.
  kw::registry::KeepRegistryPrivate();
  readOnlyData_ = DataMod->RefDocTbl.Database().ReadOnly();
  if (readOnlyData_)
    kw::ui::ShowMessage(QStringLiteral("The suite's database cannot be written: the file or its disk is read-only. "
                                       "What it holds can be read, but no change can be stored."));
}

void TMnForm::ApplyWindowState() {
  TSettingsLines& lines = SetupForm->DBMemoHide();
  const QString state = lines.Line(47);
  bool hasTop = false, hasLeft = false;
  const int top = lines.Line(48).trimmed().toInt(&hasTop);
  const int left = lines.Line(49).trimmed().toInt(&hasLeft);
  // The window's own top-left (without the frame the desktop draws), as it was stored.
  const bool normal = state == QLatin1String("Norm") || (state == QLatin1String("Min") && hasTop && hasLeft);
  if (normal) {
    setWindowState(Qt::WindowNoState);
    setGeometry(QRect(QPoint(hasLeft ? left : x(), hasTop ? top : y()), size()));
    kw::ui::KeepOnScreen(*this);  // stored on a screen that may be gone or smaller now
  } else {
    setWindowState(Qt::WindowMaximized);
  }
  // Minimised over the state it had, which restoring brings back.
  if (state == QLatin1String("Min"))
    QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMinimized); });
}

void TMnForm::closeEvent(QCloseEvent* event) {
  bool closing = false;
  try {
    closing = FormClose();
  } catch (const kw::EAbort&) {
    closing = false;
  } catch (const std::exception& error) {
    if (auto* app = kw::ui::Application()) app->HandleException(error);
  }
  if (closing)
    event->accept();
  else
    event->ignore();
}

bool TMnForm::FormClose() {
  // A fax still running is ended first (when the user agrees); the window closes once it has.
  const auto closeAgain = [form = QPointer<TMnForm>(this)] {
    if (form) form->close();
  };
  CompleteTabs();
  // The documents are asked about first: a Cancel there leaves a running fax alone.
  if (!std::exchange(exitAnswered_, false)) {
    MnPageControl->SetActivePage(WpTabSheet);
    for (TFeatureTab* tab : FeatureTabs()) tab->FormCloseQuery();
  }
  if (DataMod && DataMod->Fax && !DataMod->Fax->EndFaxBeforeExit(closeAgain)) {
    exitAnswered_ = DataMod->Fax->ExitPending();
    return false;
  }
  MnPageControl->SetActivePage(WpTabSheet);
  for (TFeatureTab* tab : FeatureTabs()) tab->FormClose();
  try {
    if (!readOnlyData_) StoreWindowState();  // said at start already
  } catch (const std::exception& error) {
    // A window state that cannot be stored must not keep the program from ending.
    kw::ui::ShowMessage(QStringLiteral("The window's state cannot be stored.\r\n%1").arg(QString::fromUtf8(error.what())));
  }
  return true;
}

void TMnForm::StoreWindowState() {
  SetupForm->DBMemoHide().Update([this](TSettingsLines& lines) {
    if (isMaximized()) {
      lines.SetLine(47, QStringLiteral("Max"));
      // A window minimised from maximised has no position of its own to come back to.
      if (isMinimized()) lines.SetLine(48, QString()), lines.SetLine(49, QString());
    } else {
      lines.SetLine(47, QStringLiteral("Norm"));
      lines.SetLine(48, QString::number(geometry().y()));
      lines.SetLine(49, QString::number(geometry().x()));
    }
    if (isMinimized()) lines.SetLine(47, QStringLiteral("Min"));
  });
}

void TMnForm::MnBtnExitClick() { close(); }

void TMnForm::MnBtnHelpClick() { OpenHelpIndex(); }

void TMnForm::BringToFront() {
  // showNormal() would drop a maximised state too, which closing then stores for every later start.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TMnForm::MnBtnAboutClick() {
  TAboutForm about(this);
  kw::ui::ShowModal(about);
}

void TMnForm::MnBtnSetupClick() {
  CompleteTabs();
  // The accounts may change: a running check ends, and the next one reads them anew.
  if (DataMod->Mail) DataMod->Mail->MailCheck.Cancel();
  DataMod->FilterToSetupRecord();
  DataMod->RefDocTbl.Edit();
  kw::ui::ShowModal(*SetupForm);
}

void TMnForm::BtnNetConnectClick() {
  if (DataMod && DataMod->Mail) ::BtnNetConnectClick(*DataMod->Mail, this, [this] { return ComPortBusy(); });
}

bool TMnForm::ComPortBusy() const {
  kw::serial::TFxComPort port;
  port.SetComNumber(SetupForm->DBMemoHide().IntegerLine(6, 0) + 1);
  try {
    port.Open();
  } catch (const kw::serial::EComPortError&) {
    return true;
  }
  port.Close();
  return false;
}

void TMnForm::MnComboBoxLangChange() { MultiLang->SetActiveLanguage(MnComboBoxLang->currentIndex()); }
