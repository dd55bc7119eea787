/*
 * Builds the windows the user meets during an installation: wizard pages for language, welcome,
 * licence, start-menu folder and destination, the two result pages, a small status window and the
 * copy window. Pages write the user's choices straight into the install object or the global
 * translator as they are made, so no later step collects them. PrepareForm fills a page from that
 * same state, and the updating_ flag keeps this filling from being taken for a choice. The dialog
 * components further down supply the factories that make the windows and copy the script's
 * settings into them.
 */
#include "installer/ui/InstallPages.h"

#include "installer/InstallWork.h"
#include "installer/cmp_PathBases.h"
#include "installer/cmp_TFileContainer.h"
#include "installer/cmp_TInstall.h"
#include "installer/cmp_TInstallFile.h"
#include "installer/routines_ExpandPaths.h"
#include "installer/routines_Strings.h"
#include "installer/ui/LanguageBitmaps.h"
#include "installer/ui/TranslateControls.h"
#include "platform/core/MainThread.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"
#include "platform/ui/Placement.h"
#include "platform/ui/WaitCursor.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QPushButton>
#include <algorithm>
#include <tuple>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QStorageInfo>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QTextEdit>
#include <cmath>

namespace kw::installer {
namespace {

// The label is made without a parent; adding it to a page's layout gives it one, and with that an
// owner that frees it.
TTranslateLabel* WrappedLabel(const char* name, int glid, const QString& text) {
  auto* label = new TTranslateLabel(glid, text);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  return label;
}

// A language cell shows only its picture, 2 pixels from the left edge and centred vertically.
class TLanguageCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base class is not called, so the item's text, which is the language name, stays in the
  // cell without being drawn. A selected cell shows by its background alone. In a 48 pixel high
  // cell a picture 32 high starts 24 - 16 = 8 pixels down.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    if (picture.isNull()) return;
    const int top = option.rect.top() + int(std::lround(option.rect.height() / 2.0 - picture.height() / 2.0));
    painter->drawPixmap(option.rect.left() + 2, top, picture);
  }
};

}  // namespace

// ---- language ----

TSelectLanguageForm::TSelectLanguageForm(QWidget* owner) : TBaseInstallForm(owner, dmBeforeInstall, 0) {
  setObjectName(QStringLiteral("SelectLanguageForm"));
  setWindowTitle(QStringLiteral("Select a language"));
  grid_ = ui::Named<QTableWidget>("LanguageGrid");
  grid_->setColumnCount(2);
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setDefaultSectionSize(140);
  grid_->verticalHeader()->setDefaultSectionSize(48);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setProperty(kGLIDProperty, -1);
  grid_->setItemDelegate(new TLanguageCellDelegate(grid_));
  TextArea()->addWidget(grid_);
  // Two signals are needed: the first follows the arrow keys, the second also catches a click on
  // the cell that is already current. A click on another cell can raise both, so the handler must
  // bear running twice for one choice.
  connect(grid_, &QTableWidget::currentCellChanged, this, [this] { LanguageListClick(); });
  connect(grid_, &QTableWidget::cellClicked, this, [this] { LanguageListClick(); });
}

// Without a translator there is nothing to choose from, and the wizard is told to pass over the
// page.
bool TSelectLanguageForm::SkipPage() const { return GlobalTranslator() == nullptr; }

void TSelectLanguageForm::PrepareForm() {
  if (TTranslator* translator = GlobalTranslator()) {
    // Clearing the grid and setting the current cell raise the selection signals. With the flag up
    // LanguageListClick ignores them, so filling the page does not retranslate the program.
    const QScopedValueRollback<bool> updating(updating_, true);
    // Languages with fewer than two strings are left out of the choice.
    std::vector<TLanguage*> offered;
    for (int i = 0; i < translator->LanguageCount(); ++i)
      if (translator->Languages(i).Strings().Count() >= 2) offered.push_back(&translator->Languages(i));
    grid_->clear();
    // Rounds up to whole rows for two columns: 3 languages give 1.5 + 0.1 = 1.6, so 2 rows, and 4
    // give 2.1, also 2. The 0.1 suits two columns; with three, one language would give 0.43 and no
    // row.
    grid_->setRowCount(int(std::lround(double(offered.size()) / grid_->columnCount() + 0.1)));
    for (size_t k = 0; k < offered.size(); ++k) {
      const QString name = LangIdToString(offered[k]->LanguageIdent());
      auto* cell = new QTableWidgetItem(name);
      // The identifier travels with the cell, so LanguageListClick needs neither the displayed
      // name nor the position in the translator's list.
      cell->setData(Qt::UserRole, int(offered[k]->LanguageIdent()));
      cell->setData(Qt::DecorationRole, LanguageBitmap(offered[k]->BitmapResourceName(), name));
      const int row = int(k) / grid_->columnCount(), column = int(k) % grid_->columnCount();
      grid_->setItem(row, column, cell);
      // The grid opens on the language in use now; when that one is not offered, no cell is chosen
      // here.
      if (offered[k] == translator->TargetLanguage()) grid_->setCurrentCell(row, column);
    }
  }
  TBaseInstallForm::PrepareForm();
}

// Switches the whole program to the chosen language while the wizard is open: first the
// translator's target, then the open windows, then the dialog components.
void TSelectLanguageForm::LanguageListClick() {
  // With an odd number of languages the last cell has no item, so a click there gives null and
  // changes nothing.
  const QTableWidgetItem* cell = grid_->currentItem();
  if (updating_ || !cell || !GlobalTranslator()) return;
  try {
    const ui::TWaitCursor wait;
    // Disabling the grid hands its focus on; it takes it back, so the arrow keys go on choosing.
    const bool focused = window()->focusWidget() == grid_;
    grid_->setEnabled(false);
    // A window that fails to follow the language must not leave the grid dead for the next choice.
    const auto enable = qScopeGuard([this, focused] {
      // The guard is left before the catch block is entered, so after a failure the grid is live
      // again by the time the error is shown.
      grid_->setEnabled(true);
      if (focused) grid_->setFocus();
    });
    // Must come before the two loops, because the windows translate themselves through this
    // translator.
    GlobalTranslator()->TranslateIntoLanguage = TBrkwLanguage(cell->data(Qt::UserRole).toInt());
    // Walks a copy of the list, so a window that opens or closes while another follows the
    // language does not upset the loop.
    for (TBaseBrackwellForm* form : std::vector<TBaseBrackwellForm*>(BrackwellForms())) form->LanguageChanged();
    for (TInstallContainer* container : InstallContainers())
      if (auto* dialog = dynamic_cast<TCustomBaseInstallDlg*>(container)) dialog->Translate();
  } catch (const std::exception& error) {
    // Shown here, on the grid's own signal: an exception must not unwind through Qt's delivery.
    ui::TApplication* application = ui::Application();
    if (!application) throw;
    application->HandleException(error);
  }
}

// ---- welcome ----

TWelcomeForm::TWelcomeForm(QWidget* owner) : TBaseInstallForm(owner, dmBeforeInstall, 5) {
  setObjectName(QStringLiteral("WelcomeForm"));
  setWindowTitle(QStringLiteral("Welcome"));
  TextArea()->addWidget(WrappedLabel("Label1", 10, QStringLiteral("This program will install the software on your computer.")));
  TextArea()->addSpacing(12);
  TextArea()->addWidget(WrappedLabel(
      "Label2", 11,
      QStringLiteral("It is strongly recommended that you exit all Windows programs before running this setup. If you need to "
                     "close any programs, click Cancel to quit the setup and then close the programs.")));
  TextArea()->addSpacing(12);
  TextArea()->addWidget(WrappedLabel("Label3", 12, QStringLiteral("Click Next to continue with the installation.")));
  TextArea()->addStretch(1);
}

// ---- licence ----

TLicenseForm::TLicenseForm(QWidget* owner) : TBaseInstallForm(owner, dmBeforeInstall, 20) {
  setObjectName(QStringLiteral("LicenseForm"));
  setWindowTitle(QStringLiteral("Software license agreement"));
  TextArea()->addWidget(WrappedLabel("Label1", 2, QString()));
  agreement_ = ui::Named<QTextEdit>("Agreement");
  agreement_->setReadOnly(true);
  agreement_->setProperty(kGLIDProperty, -1);
  // The stretch factor gives the agreement the height the two labels leave over. Its text comes
  // from TLicenseDlg::AssignDialogProperties.
  TextArea()->addWidget(agreement_, 1);
  TextArea()->addWidget(WrappedLabel("Label2", 3, QString()));
}

// ---- start-menu folder ----

TInstallContainer*& StartMenuFolderObject() {
  // Null until it is set through the returned reference. The folder page takes the object when it
  // is constructed, so it has to be set before that.
  static TInstallContainer* object = nullptr;
  return object;
}

TSelectFolderForm::TSelectFolderForm(QWidget* owner)
    : TBaseInstallForm(owner, dmBeforeInstall, 60), InstallObject(StartMenuFolderObject()) {
  setObjectName(QStringLiteral("SelectFolderForm"));
  setWindowTitle(QStringLiteral("Select folder in start menu"));
  TextArea()->addWidget(WrappedLabel(
      "TopDescriptionLabel", 41,
      QStringLiteral("Setup will add program icons to the Program Folder listed below. You may type a new folder name, or "
                     "select from the E&xisting Folders list.")));
  TextArea()->addSpacing(18);
  TextArea()->addWidget(WrappedLabel("ProgramFolders", 42, QStringLiteral("&Program Folder")));
  folderEdit_ = ui::Named<QLineEdit>("FolderEdit");
  folderEdit_->setFixedWidth(305);
  TextArea()->addWidget(folderEdit_);
  TextArea()->addSpacing(8);
  TextArea()->addWidget(WrappedLabel("ExistingFolders", 43, QStringLiteral("E&xisting Folders")));
  folderListBox_ = ui::Named<QListWidget>("FolderListBox");
  // Sorting also settles the default: PrepareForm proposes item 0, the first name in sorted order.
  folderListBox_->setSortingEnabled(true);
  folderListBox_->setSelectionMode(QAbstractItemView::SingleSelection);
  TextArea()->addWidget(folderListBox_, 1);
  connect(folderListBox_, &QListWidget::itemClicked, this, [this] { FolderListBoxClick(); });
  // textChanged also fires for setText, and the page relies on it: a name picked in the list or
  // proposed by PrepareForm reaches the install object by the same way as a typed one.
  connect(folderEdit_, &QLineEdit::textChanged, this, [this] { FolderEditChange(); });
}

void TSelectFolderForm::PrepareForm() {
  folderListBox_->clear();
  folderListBox_->addItems(QDir(GetProgramsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot));
  // An object that already goes to the program menu keeps its folder: the last part of its path is
  // proposed, and empty parts are skipped, so "/Tools/" gives "Tools".
  QString folder;
  if (InstallObject && dynamic_cast<TpsProgramMenu*>(InstallObject->DestDirType()))
    folder = QDir::fromNativeSeparators(InstallObject->DestDir()).section(u'/', -1, -1, QString::SectionSkipEmpty);
  // With no name so far the first existing folder is proposed; when there are none either, the box
  // stays empty.
  if (folder.isEmpty() && folderListBox_->count() > 0) folder = folderListBox_->item(0)->text();
  // This writes the proposal into the install object through FolderEditChange, unless the box
  // already holds the same text, as then no signal is raised.
  folderEdit_->setText(folder);
  TBaseInstallForm::PrepareForm();
}

void TSelectFolderForm::FolderListBoxClick() {
  if (const QListWidgetItem* item = folderListBox_->currentItem()) folderEdit_->setText(item->text());
}

// Runs at each change of the text, so the object follows the box without waiting for Next. "Tools"
// becomes "/Tools" below the program menu, from which PrepareForm takes the name back when the
// page is prepared again.
void TSelectFolderForm::FolderEditChange() {
  if (!InstallObject) return;
  InstallObject->SetDestDirType(FindStandardSpecifier<TpsProgramMenu>());
  InstallObject->SetDestDir(QStringLiteral("/") + folderEdit_->text());
}

// ---- destination ----

TSelectDestinationForm::TSelectDestinationForm(QWidget* owner)
    : TBaseInstallForm(owner, dmBeforeInstall, 45), InstallObject(RootInstall()) {
  setObjectName(QStringLiteral("SelectDestinationForm"));
  setWindowTitle(QStringLiteral("Choose Destination Location"));
  TextArea()->addWidget(WrappedLabel("lblText1", 85, QStringLiteral("Which directory do you want to install this program into?")));
  TextArea()->addSpacing(4);
  TextArea()->addWidget(WrappedLabel("lblText2", 86, QStringLiteral("To install to the directory displayed below, click Next.")));
  TextArea()->addSpacing(4);
  TextArea()->addWidget(WrappedLabel(
      "lblText3", 87, QStringLiteral("To install to a different directory, click Browse and select another directory.")));
  TextArea()->addStretch(1);
  gbDirectory_ = ui::Named<QGroupBox>("gbDirectory", QStringLiteral("Destination Directory"));
  auto* row = new QHBoxLayout(gbDirectory_);
  edDestDir_ = ui::Named<QLineEdit>("edDestDir");
  edDestDir_->setMinimumWidth(209);
  row->addWidget(edDestDir_, 1);
  auto* browse = new TTranslateBitBtn(26, QStringLiteral("&Browse"));
  browse->setObjectName(QStringLiteral("BrowseBtn"));
  browse->setMinimumSize(89, 25);
  row->addWidget(browse);
  TextArea()->addWidget(gbDirectory_);
  connect(browse, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
  connect(edDestDir_, &QLineEdit::textChanged, this, [this] { DestDirChange(); });
}

// Filling the box must not count as an edit: DestDirChange would replace a destination made of a
// base folder and a relative part by its expanded path merely because the page was shown. With no
// destination the whole group is hidden.
void TSelectDestinationForm::PrepareForm() {
  {
    const QScopedValueRollback<bool> updating(updating_, true);
    const QString full = InstallObject ? InstallObject->GetFullDestDir() : QString();
    gbDirectory_->setVisible(!full.isEmpty());
    edDestDir_->setText(full);
  }
  TBaseInstallForm::PrepareForm();
}

void TSelectDestinationForm::DestDirChange() {
  if (updating_ || !InstallObject) return;
  // The box holds a full path, so the base folder type is dropped and the text alone states the
  // destination.
  InstallObject->SetDestDirType(nullptr);
  InstallObject->SetDestDir(edDestDir_->text());
}

// Lets the user pick the destination in the folder dialog. Cancelling leaves the install object as
// it was, but the folders made for the dialog are removed in both cases.
void TSelectDestinationForm::BrowseBtnClick() {
  if (!InstallObject) return;
  const QString full = InstallObject->GetFullDestDir();
  // The browser starts on the destination: made for it, with its parents, and gone again after
  // (whatever was picked: the installation makes the folder it needs), but for what the user put in.
  const QStringList made = full.trimmed().isEmpty() ? QStringList() : MissingFolders(full);
  // The missing folders were listed before this call, since afterwards they could not be told from
  // those the user already had.
  if (!made.isEmpty()) QDir().mkpath(full);
  // Serves both ways: it carries the starting folder into the dialog and the picked folder out of
  // it.
  QString chosen = full;
  if (ui::Dialogs().SelectDirectory(chosen)) {
    InstallObject->SetDestDirType(nullptr);
    InstallObject->SetDestDir(RemoveBackslash(chosen));
    // The object already has the new path, so the box is updated without DestDirChange writing it
    // back.
    const QScopedValueRollback<bool> updating(updating_, true);
    edDestDir_->setText(InstallObject->DestDir());
  }
  // Goes backwards so that inner folders go before the outer ones: if Tools and Tools/Demo were
  // made, Demo is removed first. rmdir refuses a folder that is not empty, and its parents then
  // cannot be empty either, so the loop stops there.
  for (auto folder = made.crbegin(); folder != made.crend(); ++folder)
    if (!QDir().rmdir(*folder)) break;
}

// Next leaves the page only when the destination passes CheckDestination; otherwise the message is
// shown and the page stays for another choice. Without an install object there is nothing to
// check.
void TSelectDestinationForm::Proceed() {
  const QString folder = InstallObject ? InstallObject->GetFullDestDir() : QString();
  if (InstallObject) {
    // An object that is no file container has no size to ask for; 0 bytes lets the free space test
    // pass.
    const qint64 bytes = dynamic_cast<TFileContainer*>(InstallObject)
                             ? dynamic_cast<TFileContainer*>(InstallObject)->GetTotalSize(false)
                             : 0;
    const QString problem = CheckDestination(folder, bytes);
    if (!problem.isEmpty()) {
      ui::MessageDlg(problem, ui::TMsgDlgType::mtError, ui::mbOK);
      return;
    }
  }
  TBaseInstallForm::Proceed();
}

// Returns an empty string when the folder will do, otherwise a translated message for the user.
// The form of the name is tested first, then writing, then space, and the first failure is the one
// reported.
QString CheckDestination(const QString& folder, qint64 bytes) {
  const QString name = folder.trimmed();
  // The folder goes into shortcuts, the alias and the uninstall record as it stands.
  const bool badCharacter = name.isEmpty() || !QDir::isAbsolutePath(name) ||
                            std::any_of(name.begin(), name.end(), [](QChar c) {
                              return c.category() == QChar::Other_Control || c == u';';
                            });
  if (badCharacter)
    return TranslateEnglishText(QStringLiteral("The folder %1 cannot be used for the installation. Choose a folder "
                                               "whose name holds no control characters and no \";\"."))
        .arg(folder);
  // The destination need not exist yet, so the tests use its nearest existing ancestor: for
  // /opt/tools/demo with only /opt present, the loop climbs two steps to /opt. At a root the
  // parent equals the path itself, which ends the climb.
  QString existing = QDir::cleanPath(name);
  while (!QFileInfo(existing).exists() && QFileInfo(existing).path() != existing) existing = QFileInfo(existing).path();
  // Creating a real file shows whether writing works here. Qt fills in the X's with a free name
  // and deletes the file when probe goes out of scope.
  QTemporaryFile probe(existing + QStringLiteral("/.kwinstall-XXXXXX"));
  // An ancestor that is a plain file is refused before the probe is opened.
  if (!QFileInfo(existing).isDir() || !probe.open())
    return TranslateEnglishText(QStringLiteral("Setup cannot write to the folder %1. Choose another folder.")).arg(folder);
  probe.close();
  const QStorageInfo storage(existing);
  // A volume that gives no information is let through. In the message the need is rounded up and
  // the free space down, so the figures cannot look equal: 1025 bytes needed and 1024 free read as
  // 2 KB and 1 KB.
  if (storage.isValid() && storage.bytesAvailable() < bytes)
    return TranslateEnglishText(QStringLiteral("There is not enough free space in %1: the installation needs %2 KB, "
                                               "%3 KB are free."))
        .arg(folder)
        .arg((bytes + 1023) / 1024)
        .arg(storage.bytesAvailable() / 1024);
  return {};
}

TSelectLanguageDlg::TSelectLanguageDlg(QObject* owner)
    : TBaseInstallDlg(owner, dmBeforeInstall, 0, [](QWidget* w) { return new TSelectLanguageForm(w); }) {}

TWelcomeDlg::TWelcomeDlg(QObject* owner)
    : TBaseInstallDlg(owner, dmBeforeInstall, 10, [](QWidget* w) { return new TWelcomeForm(w); }) {}

TLicenseDlg::TLicenseDlg(QObject* owner)
    : TBaseInstallDlg(owner, dmBeforeInstall, 20, [](QWidget* w) { return new TLicenseForm(w); }) {}

// The base call comes first, as it throws when there is no window to fill. The lines are set as
// plain text, so markup in an agreement is shown as written.
void TLicenseDlg::AssignDialogProperties() {
  TBaseInstallDlg::AssignDialogProperties();
  if (auto* form = dynamic_cast<TLicenseForm*>(Form.data())) form->Agreement()->setPlainText(LicenseAgreement.join(u'\n'));
}

TSelectDestinationDlg::TSelectDestinationDlg(QObject* owner)
    : TBaseInstallDlg(owner, dmBeforeInstall, 45, [](QWidget* w) { return new TSelectDestinationForm(w); }) {}

void TSelectDestinationDlg::AssignDialogProperties() {
  TBaseInstallDlg::AssignDialogProperties();
  auto* form = dynamic_cast<TSelectDestinationForm*>(Form.data());
  if (!form) return;
  // The page starts out with the root install component; a Container set on the dialog takes its
  // place, and PrepareForm has to run again to show that object's path.
  if (Container()) form->InstallObject = Container();
  form->PrepareForm();
  // Comes after PrepareForm, which can show Back again.
  form->BackBtn()->hide();
}

// Here a missing Container is an error, although AssignDialogProperties would leave the page on
// the root install component.
bool TSelectDestinationDlg::ShowDialog() {
  if (!Container())
    throw kw::Exception(TranslateEnglishText(QStringLiteral("Cannot run this dialog %1 with a blank Container property")).arg(Name()));
  return TBaseInstallDlg::ShowDialog();
}

// ---- result pages ----

TResultForm::TResultForm(QWidget* owner, TManagerType type, const QString& caption, const QString& text, int textId)
    : TBaseInstallForm(owner, type, 10, false) {
  // Window captions are translated by their wording.
  setWindowTitle(caption);
  TextArea()->addWidget(WrappedLabel(textId == 38 ? "Label1" : "TopLabel", textId, text));
  TextArea()->addStretch(1);
  finishBtn_ = new TTranslateBitBtn(72, QStringLiteral("Finish"));
  finishBtn_->setObjectName(QStringLiteral("FinishBtn"));
  finishBtn_->setMinimumSize(75, 33);
  ButtonRow()->addWidget(finishBtn_);
  // Finish takes the same way out as Next, so leaving the page is handled in one place, Proceed.
  connect(finishBtn_, &QPushButton::clicked, this, [this] { Proceed(); });
}

// Offers either Next or Finish, depending on whether another page follows. The base runs first
// because it makes Next the onward button, which is decided anew here.
void TResultForm::PrepareForm() {
  TBaseInstallForm::PrepareForm();
  ProceedBtn()->setVisible(!IsLastPage());
  // isHidden tells whether the button itself was hidden, even while the window is not on screen
  // yet; isVisible would be false for both buttons then.
  finishBtn_->setVisible(ProceedBtn()->isHidden());
  MakeOnward(ProceedBtn()->isVisible() ? ProceedBtn() : finishBtn_);
}

TGoodInstallForm::TGoodInstallForm(QWidget* owner)
    : TResultForm(owner, dmAfterGoodInstall, QStringLiteral("Setup complete"),
                  QStringLiteral("The software has been properly installed. You may start the software by clicking on the icon."),
                  38) {
  setObjectName(QStringLiteral("GoodInstallForm"));
}

TBadInstallForm::TBadInstallForm(QWidget* owner)
    : TResultForm(owner, dmAfterBadInstall, QStringLiteral("Setup incomplete"),
                  QStringLiteral("This software has not been properly installed and will not work correctly if you try to use it."),
                  60) {
  setObjectName(QStringLiteral("BadInstallForm"));
}

// Inside a wizard PrepareForm chooses between Next and Finish; a page without a form container
// gets Finish here.
void TResultDlg::AssignDialogProperties() {
  TBaseInstallDlg::AssignDialogProperties();
  auto* form = dynamic_cast<TResultForm*>(Form.data());
  if (!form) return;
  // Shown on its own the one page is also the last.
  if (!form->FormContainer()) {
    form->ProceedBtn()->hide();
    form->FinishBtn()->show();
  }
}

TGoodInstallationDlg::TGoodInstallationDlg(QObject* owner)
    : TResultDlg(owner, dmAfterGoodInstall, 10, [](QWidget* w) { return new TGoodInstallForm(w); }) {}

TBadInstallationDlg::TBadInstallationDlg(QObject* owner)
    : TResultDlg(owner, dmAfterBadInstall, 10, [](QWidget* w) { return new TBadInstallForm(w); }) {}

// ---- status window ----

TInstallStatusForm::TInstallStatusForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("InstallStatusForm"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(11);
  setFont(font);
  resize(428, 58);
  auto* row = new QHBoxLayout(this);
  auto* picture = ui::Named<QLabel>("Image1");
  // ShowStatus counts these 49 pixels in the window's width, so the two numbers must change
  // together.
  picture->setFixedWidth(49);
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  row->addWidget(picture);
  lblMessage_ = ui::Named<TElidedLabel>("lblMessage");
  row->addWidget(lblMessage_, 1);
}

TInstallStatusDlg::TInstallStatusDlg(QObject* owner) : TCustomBaseInstallDlg(owner, dmBeforeInstall, 0) {
  // Takes the component out of its manager, so that it is not shown as a wizard page; the push and
  // pop calls show it instead.
  SetDialogManager(nullptr);
}

// form_ owns the window and frees it; Form merely points to it and is let go first.
TInstallStatusDlg::~TInstallStatusDlg() { Form = nullptr; }

// Status messages nest: after pushing A and then B, a pop shows A again, and the next pop hides
// the window. Each push therefore needs its own pop. A pop with nothing on the stack is ignored.
void TInstallStatusDlg::ReceiveComponentCall(TInstallContainer*, int code, TObject* po) {
  if (code == ccPushStatus) {
    if (!po) throw IException(QStringLiteral("%1 got a nil PO parameter"), {Name()});
    auto* message = dynamic_cast<TMessageParameter*>(po);
    if (!message) throw IException(QStringLiteral("The PO object passed to %1 is not a TMessageParameter object"), {Name()});
    message_ = message->Text;
    stack_.append(message_);
    return ShowStatus();
  }
  if (code != ccPopStatus || stack_.isEmpty()) return;
  stack_.removeLast();
  if (!stack_.isEmpty()) {
    message_ = stack_.last();
    return ShowStatus();
  }
  // The window is hidden but kept, and the next push uses it again.
  if (form_) form_->hide();
  const TInstallWork work;
  core::ProcessMessages();
}

void TInstallStatusDlg::ShowStatus() {
  if (!form_) {
    form_ = std::make_unique<TInstallStatusForm>(nullptr);
    // Must be set before AssignDialogProperties, which throws when Form is empty.
    Form = form_.get();
    AssignDialogProperties();
  }
  form_->Message()->setText(message_);
  // Every message arrives in English, whatever language the window was last translated into.
  CurrentLanguage = brlEnglish;
  Translate();
  // Read back after the translation, as the width has to fit the translated wording.
  const QString text = form_->Message()->text();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // As wide as the message, up to the screen's width; a longer one is shortened in the middle.
  const int width = form_->fontMetrics().horizontalAdvance(text) + 49 + 25 + 20;
  const int room = screen ? screen->availableGeometry().width() : width;
  // Text 300 pixels wide gives 394, and 50 gives 144, raised to 200. The inner min keeps the lower
  // bound from passing the upper one, which std::clamp requires, on a screen narrower than 200 or
  // when there is no screen.
  form_->resize(std::clamp(width, std::min(200, room), room), 58);
  // Gives the label its final width first, since SetFullText shortens the text to fit.
  form_->layout()->activate();
  form_->Message()->SetFullText(text);
  // Centred on the screen: the window is made centred and keeps that height.
  if (screen)
    form_->move(int(std::lround(screen->size().width() / 2.0 - form_->width() / 2.0)),
                int(std::lround(screen->size().height() / 2.0 - form_->height() / 2.0)));
  ui::KeepOnScreen(*form_);
  form_->show();
  // Draws at once, because the work that pushed the message goes on without returning to the event
  // loop in between.
  form_->repaint();
  const TInstallWork work;
  core::ProcessMessages();
}

// ---- copy window ----

TCopyFileForm::TCopyFileForm(QWidget* owner) : TBaseDuringCopyForm(owner) {
  setObjectName(QStringLiteral("CopyFileForm"));
  setWindowTitle(QStringLiteral("Copying installation files"));
  // The title bar is asked for without a close button, which leaves Cancel as the visible way to
  // stop.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  DialogManager = FindDialogManager(dmDuringCopyFiles);
  resize(466, 119);
  auto* row = new QHBoxLayout(this);
  auto* pictures = new QVBoxLayout;
  auto* unzip = ui::Named<QLabel>("UnZipImage");
  unzip->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(36, 36));
  transferBitmap_ = ui::Named<QLabel>("TransferBitmap");
  transferBitmap_->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(36, 36));
  transferBitmap_->hide();
  pictures->addWidget(unzip);
  pictures->addWidget(transferBitmap_);
  pictures->addStretch(1);
  row->addLayout(pictures);
  auto* centre = new QVBoxLayout;
  centre->addWidget(new TTranslateLabel(14, QStringLiteral("Processing")));
  lblCopyingFile_ = ui::Named<TElidedLabel>("lblCopyingFile");
  lblCopyingFile_->SetFullText(QStringLiteral("---"));
  lblCopyingFile_->setFrameShape(QFrame::Panel);
  lblCopyingFile_->setFrameShadow(QFrame::Sunken);
  lblCopyingFile_->setProperty(kGLIDProperty, -1);
  centre->addWidget(lblCopyingFile_);
  // Adds one captioned bar to the centre column and returns it. The common minimum width of the
  // captions lines the bars up.
  const auto progressRow = [&](int glid, const QString& caption, const char* name) {
    auto* line = new QHBoxLayout;
    auto* label = new TTranslateLabel(glid, caption);
    label->setMinimumWidth(105);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(label);
    auto* bar = ui::Named<QProgressBar>(name);
    bar->setRange(0, 100);
    line->addWidget(bar, 1);
    centre->addLayout(line);
    return bar;
  };
  progressBar1_ = progressRow(15, QStringLiteral("File progress"), "ProgressBar1");
  progressBar2_ = progressRow(16, QStringLiteral("Total progress"), "ProgressBar2");
  row->addLayout(centre, 1);
  cancelBtn_ = new TTranslateBitBtn(6, QStringLiteral("Cancel"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  cancelBtn_->setMinimumSize(89, 25);
  auto* right = new QVBoxLayout;
  right->addSpacing(20);
  right->addWidget(cancelBtn_);
  right->addStretch(1);
  row->addLayout(right);
  connect(cancelBtn_, &QPushButton::clicked, this, [this] { CancelCopy(); });
  for (const TInstallContainer* c : InstallContainers())
    if (auto* dialog = dynamic_cast<const TCopyFileDlg*>(c); dialog && dialog->DialogManager() == DialogManager) {
      // The size is set before the position, which is computed from it. The first copy dialog with
      // the same manager decides, and the loop ends there.
      resize(dialog->Width, dialog->Height);
      move(DialogPosition(dialog->Position, size(), dialog->RelativeLeftOffset, dialog->RelativeTopOffset));
      ui::KeepOnScreen(*this);
      break;
    }
}

// A file report moves both bars; a download report moves the upper one and leaves the total as it
// stands. When both are passed, the file counts.
void TCopyFileForm::UpdateStatus(const TFileStatusParameter* file, const TDownloadStatusParameter* download) {
  // Called for every block: the window is drawn again only when what it shows has changed.
  const auto shown = [this] {
    // Compares the full name, since two long names can look the same once shortened.
    return std::tuple(progressBar1_->value(), progressBar2_->value(), lblCopyingFile_->FullText(), transferBitmap_->isVisible());
  };
  const auto before = shown();
  if (file) {
    transferBitmap_->hide();
    // QProgressBar ignores a value outside its range, so an unclamped 101 would leave the bar at
    // its old position instead of at 100.
    progressBar2_->setValue(std::clamp(file->TotalPercent, 0, 100));
    progressBar1_->setValue(std::clamp(file->FilePercent, 0, 100));
    lblCopyingFile_->SetFullText(file->FileName);
  } else if (download) {
    transferBitmap_->show();
    progressBar1_->setValue(std::clamp(download->Percent, 0, 100));
    lblCopyingFile_->SetFullText(download->FileName);
  }
  if (shown() != before) repaint();
}

TCopyFileDlg::TCopyFileDlg(QObject* owner)
    : TCustomBaseInstallDlg(owner, dmDuringCopyFiles, 0),
      entry_(RegisterDuringCopyForm([](QWidget* w) { return new TCopyFileForm(w); }, this)) {}

// The registry entry holds a pointer to this dialog and must go with it.
TCopyFileDlg::~TCopyFileDlg() { UnregisterDuringCopyForm(entry_); }

}  // namespace kw::installer
