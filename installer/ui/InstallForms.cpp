/*
 * Shows the installer's dialogs, either singly or as pages of a wizard, and the windows that
 * report a running copy or download. Dialog components register form factories in shared lists;
 * TDialogManager::Execute makes itself the current manager, and its container builds the matching
 * pages from the list, sorts them and moves between them. Buttons and keys end in Proceed, GoBack
 * or CancelSetup, and the result code of the window becomes a normal return or an EAIUserAbort.
 * Status calls reach ReceiveComponentCall, which opens and updates the copy windows. Events
 * processed during installer work run under an input hold that leaves those windows' Cancel
 * usable.
 */
#include "installer/ui/InstallForms.h"

#include <QKeyEvent>

#include "installer/InstallWork.h"
#include "installer/cmp_TFileContainer.h"
#include "installer/cmp_TInstall.h"
#include "installer/cmp_TNetInstallLocation.h"
#include "installer/exceptions_Brackwell.h"
#include "installer/ui/TranslateControls.h"
#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/Named.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <algorithm>
#include <list>
#include <memory>

namespace kw::installer {
namespace {

// Holds each living TBaseBrackwellForm: the constructor adds it and the destructor removes it.
// HoldInstallWindows searches it for visible copy windows. The static inside the function is built
// at first use, whatever the order of static initialization.
std::vector<TBaseBrackwellForm*>& Forms() {
  static std::vector<TBaseBrackwellForm*> forms;
  return forms;
}

// std::list keeps entries where they are while others come and go.
std::list<TBIFEntry>& BIFList() {
  // Registration hands out the address of an entry as its handle, so entries must not move until
  // they are unregistered.
  static std::list<TBIFEntry> list;
  return list;
}

std::list<TDCFEntry>& DCFList() {
  static std::list<TDCFEntry> list;
  return list;
}

// Set while TDialogManager::Execute runs and null otherwise; LoadForms throws without it.
TDialogManager* gCurrentManager = nullptr;

// Compares addresses, not contents, so two registrations of the same form and dialog stay
// separate.
template <typename List, typename Entry>
void RemoveEntry(List& list, Entry* entry) {
  list.remove_if([entry](const Entry& e) { return &e == entry; });
}

// Cancels the running copy or download unless the script's abort handler refuses.
bool CancelTheRun() {
  // The abort handler is asked first, because the two flags below are not taken back here. Without
  // a root component nobody can refuse. Both flags are set since either a copy or a download may
  // be under way.
  if (RootInstall() && !RootInstall()->DoUserAbort()) return false;
  SharedCompressor().Abort = true;
  NetDownloadAborted = true;
  return true;
}

// The holds of installer work under way, so a copy window shown meanwhile keeps its Cancel live.
std::vector<ui::TInputHold*>& LiveHolds() {
  // Holds may overlap, so each has its own entry. CreateDuringCopyForms goes through them when it
  // opens a window.
  static std::vector<ui::TInputHold*> holds;
  return holds;
}

// A copy window takes its input and its close as usual; its Cancel is what Escape presses elsewhere.
void AllowCopyWindow(ui::TInputHold& hold, TBaseDuringCopyForm& form) {
  // The button is found by its object name, so a copy window has to call its cancel button
  // "CancelBtn" for it to stay usable during a hold.
  hold.Allow(&form);
  hold.Allow(form.findChild<QAbstractButton*>(QStringLiteral("CancelBtn")));
}

// While installer work lets events in, the windows showing take no input but the copy windows'
// Cancel; a close of one cancels the run and closes it afterwards.
std::shared_ptr<void> HoldInstallWindows() {
  // Without a QApplication there are no widgets to hold, so a plain long action scope is returned
  // instead.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::make_shared<core::TLongActionScope>();
  auto* hold = new ui::TInputHold({}, [] { CancelTheRun(); });
  // Covers the copy windows already on screen; one opened later is allowed by
  // CreateDuringCopyForms.
  for (TBaseBrackwellForm* form : Forms())
    if (auto* copy = dynamic_cast<TBaseDuringCopyForm*>(form); copy && copy->isVisible()) AllowCopyWindow(*hold, *copy);
  LiveHolds().push_back(hold);
  // The deleter takes the hold out of LiveHolds before deleting it, so a copy window created
  // afterwards never meets a dead pointer. The caller sees a shared_ptr<void> and ends the hold by
  // dropping its last reference.
  return std::shared_ptr<ui::TInputHold>(hold, [](ui::TInputHold* ended) {
    LiveHolds().erase(std::remove(LiveHolds().begin(), LiveHolds().end(), ended), LiveHolds().end());
    delete ended;
  });
}

// The comma expression installs the factory during static initialization, and the constant exists
// for that side effect. From then on a TInstallWork gets its hold from HoldInstallWindows.
const bool kHoldsInstallWindows = (TInstallWork::SetHoldFactory(HoldInstallWindows), true);

}  // namespace

// ---- registries ----

TBIFEntry* RegisterBaseInstallForm(TFormFactory formClass, TCustomBaseInstallDlg* dialog) {
  // A null dialog is allowed: LoadForms then builds the form first and asks the form itself which
  // manager it belongs to. The returned pointer is the handle for UnregisterBaseInstallForm.
  BIFList().push_back({std::move(formClass), dialog});
  return &BIFList().back();
}

void UnregisterBaseInstallForm(TBIFEntry* entry) { RemoveEntry(BIFList(), entry); }

int RegisteredFormCount() { return int(BIFList().size()); }

// Valid indexes run from 0 to RegisteredFormCount() - 1. Each call walks the list from its
// beginning, and an index changes its meaning when an earlier entry is unregistered.
TBIFEntry& RegisteredForm(int index) {
  if (index < 0 || index >= RegisteredFormCount())
    throw kw::Exception(TranslateEnglishText(QStringLiteral("%1 is an invalid index in the BIFList")).arg(index));
  return *std::next(BIFList().begin(), index);
}

// Works as RegisterBaseInstallForm does, for windows that CreateDuringCopyForms builds at the
// first status call.
TDCFEntry* RegisterDuringCopyForm(TDuringCopyFactory formClass, TCustomBaseInstallDlg* dialog) {
  DCFList().push_back({std::move(formClass), dialog});
  return &DCFList().back();
}

void UnregisterDuringCopyForm(TDCFEntry* entry) { RemoveEntry(DCFList(), entry); }

TDialogManager* CurrentDialogManager() { return gCurrentManager; }

// Gives the first manager of the type that sits directly in the root component. Managers in other
// containers are passed over, and without a root the answer is null, so dialogs made then start
// without a manager.
TDialogManager* FindDialogManager(TManagerType type) {
  for (TInstallContainer* container : InstallContainers()) {
    auto* manager = dynamic_cast<TDialogManager*>(container);
    if (manager && manager->ManagerType == type && RootInstall() && manager->Container() == RootInstall()) return manager;
  }
  return nullptr;
}

QPoint DialogPosition(TBrackwellDialogPosition position, QSize size, int leftOffset, int topOffset) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
  const int sw = screenSize.width(), sh = screenSize.height(), w = size.width(), h = size.height();
  // Half of the space left over on each axis. A 478 x 395 window on a 1024 x 768 screen gets mx =
  // 512 - 239 = 273 and my = 384 - 197.5, cut to 186.
  const int mx = int(float(sw) / 2 - float(w) / 2), my = int(float(sh) / 2 - float(h) / 2);
  // The window's height does not include its title bar, so the bottom positions subtract this too;
  // otherwise the lower edge would fall below the screen.
  const int caption = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) : 24;
  switch (position) {
    case brdpCenterLeft: return {leftOffset, my + topOffset};
    case brdpCenter: return {mx + leftOffset, my + topOffset};
    // At the right and bottom edges the offsets are subtracted, so a positive offset moves the
    // window inward from whichever edge it is tied to. With the sizes above and an offset of 10, x
    // is 1024 - 478 - 10 = 536.
    case brdpCenterRight: return {sw - w - leftOffset, my + topOffset};
    case brdpBottomLeft: return {leftOffset, sh - caption - h - topOffset};
    case brdpBottomCenter: return {mx + leftOffset, sh - caption - h - topOffset};
    case brdpBottomRight: return {sw - w - leftOffset, sh - caption - h - topOffset};
    case brdpTopLeft: return {leftOffset, topOffset};
    case brdpTopCenter: return {mx + leftOffset, topOffset};
    case brdpTopRight: return {sw - w - leftOffset, topOffset};
  }
  return {mx, my};
}

QPixmap DefaultThemePicture() {
  QPixmap picture(117, 290);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 0, 290);
  gradient.setColorAt(0, QColor(0, 0, 255));
  gradient.setColorAt(1, QColor(0, 0, 0));
  painter.fillRect(picture.rect(), gradient);
  return picture;
}

QPixmap InstallThemePicture() {
  QPixmap picture;
  // Bytes that do not decode as a picture are treated like a missing root: the drawn gradient is
  // used.
  if (const TCustomInstall* root = RootInstall(); root && picture.loadFromData(root->DialogThemeBitmap)) return picture;
  return DefaultThemePicture();
}

// ---- TBaseBrackwellForm ----

TBaseBrackwellForm::TBaseBrackwellForm(QWidget* owner) : QDialog(owner) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(11);
  setFont(font);
  Forms().push_back(this);
}

TBaseBrackwellForm::~TBaseBrackwellForm() { Forms().erase(std::remove(Forms().begin(), Forms().end(), this), Forms().end()); }

const std::vector<TBaseBrackwellForm*>& BrackwellForms() { return Forms(); }

// Does nothing without a global translator. CurrentLanguage is the source of the translation and
// then takes its result, so a repeated call starts from the language the texts are in now.
// OverrideMainTranslator selects the form's own target language for both font and texts.
void TBaseBrackwellForm::TranslateForm() {
  if (!GlobalTranslator()) return;
  if (AutoSetFont)
    OverrideMainTranslator ? SetFormFontIn(TranslateIntoLanguage, this, false) : SetFormFont(this, false);
  if (AutoTranslate)
    CurrentLanguage = OverrideMainTranslator ? TranslateFormFromInto(CurrentLanguage, TranslateIntoLanguage, this)
                                             : TranslateFormFrom(CurrentLanguage, this);
  // Lives to the end of the method, so the events processed next run under the input hold.
  const TInstallWork work;
  core::ProcessMessages();
}

// ---- TBaseInstallForm ----

TBaseInstallForm::TBaseInstallForm(QWidget* owner, TManagerType managerType, int order, bool withCancel)
    : TBaseBrackwellForm(owner), DialogManager(FindDialogManager(managerType)), Order(order) {
  resize(470, 368);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QHBoxLayout;
  themeBitmap_ = ui::Named<QLabel>("ThemeBitmap");
  // Leaves about 9 pixels on each side of the 117 pixel wide default picture.
  themeBitmap_->setFixedWidth(136);
  themeBitmap_->setAlignment(Qt::AlignCenter);
  body->addWidget(themeBitmap_);
  auto* text = ui::Named<QFrame>("TextPanel");
  text->setFrameShape(QFrame::StyledPanel);
  textArea_ = new QVBoxLayout(text);
  body->addWidget(text, 1);
  outer->addLayout(body, 1);
  auto* bevel = new QFrame;
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  outer->addWidget(bevel);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 9, 8, 9);
  buttons->addStretch(1);
  backBtn_ = new TTranslateBitBtn(4, QStringLiteral("< Previous"));
  backBtn_->setObjectName(QStringLiteral("BackBtn"));
  proceedBtn_ = new TTranslateBitBtn(5, QStringLiteral("Next >"));
  proceedBtn_->setObjectName(QStringLiteral("ProceedBtn"));
  for (QPushButton* button : {backBtn_, proceedBtn_}) {
    button->setMinimumSize(75, 33);
    buttons->addWidget(button);
  }
  connect(backBtn_, &QPushButton::clicked, this, [this] { GoBack(); });
  connect(proceedBtn_, &QPushButton::clicked, this, [this] { Proceed(); });
  // reject tests cancelBtn_ to tell a form with a Cancel from one without.
  if (withCancel) {
    cancelBtn_ = new TTranslateBitBtn(6, QStringLiteral("Cancel"));
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn_->setMinimumSize(89, 33);
    buttons->addSpacing(5);
    buttons->addWidget(cancelBtn_);
    connect(cancelBtn_, &QPushButton::clicked, this, [this] { CancelSetup(); });
  }
  buttonRow_ = buttons;
  outer->addLayout(buttons);
  // A null picture selects the installation's theme, so the label is filled even if no dialog
  // assigns a picture of its own.
  AssignThemeBitmap(QPixmap());
}

// A page in the wizard has the container as its window, while a form shown alone is its own window
// and gets null. Proceed, GoBack, AbortDialog and reject choose their behaviour by this.
TBaseFormContainer* TBaseInstallForm::FormContainer() const {
  return dynamic_cast<TBaseFormContainer*>(window() == this ? nullptr : window());
}

void TBaseInstallForm::AssignThemeBitmap(const QPixmap& own) {
  QPixmap picture = own;
  if (picture.isNull()) picture = InstallThemePicture();
  themeBitmap_->setPixmap(picture);
}

// True when every page before the current one would be skipped: at index 2 with pages 0 and 1
// skipping there is nothing to go back to. It reads the container's current index, so ShowPage
// updates that index before it activates the page.
bool TBaseInstallForm::IsFirstPage() const {
  const TBaseFormContainer* container = FormContainer();
  if (!container) return false;
  for (int i = 0; i < container->TabIndex(); ++i)
    if (!container->Pages[size_t(i)]->SkipPage()) return false;
  return true;
}

// Goes by position alone: a page followed by nothing but skipped pages does not count as the last,
// although Next finishes the wizard from there.
bool TBaseInstallForm::IsLastPage() const {
  const TBaseFormContainer* container = FormContainer();
  return container && !container->Pages.empty() && container->Pages.back() == this;
}

void TBaseInstallForm::PrepareForm() {
  backBtn_->setVisible(!IsFirstPage());
  // A button on a hidden page is not visible either, so this takes effect once ActivatePage has
  // brought the page to the front. A page that has hidden its Next button keeps its own focus.
  if (proceedBtn_->isVisible()) MakeOnward(proceedBtn_);
}

void TBaseInstallForm::MakeOnward(QPushButton* button) {
  // Remembered for keyPressEvent, which cannot rely on Qt's default button inside the container.
  onward_ = button;
  button->setFocus();
  button->setDefault(true);
}

// A page inside the container is no window of its own, so Qt's default button is lost once the
// focus has left a button: Enter from a field or the language grid presses the onward button here.
void TBaseInstallForm::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad flag is masked out so that the keypad's Enter counts as well. Enter with Shift,
  // Ctrl or Alt goes to the base class, as does Escape, which QDialog turns into reject().
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && onward_ && onward_->isVisible() &&
      onward_->isEnabled()) {
    onward_->click();
    return;
  }
  TBaseBrackwellForm::keyPressEvent(event);
}

// Escape is the Cancel button; a page inside the container must never hide itself.
void TBaseInstallForm::reject() {
  if (cancelBtn_) {
    // With Cancel hidden or disabled, Escape does nothing at all.
    if (cancelBtn_->isVisible() && cancelBtn_->isEnabled()) cancelBtn_->click();
    return;
  }
  // Closes a form shown alone with a result other than mrOk, which ShowDialog reports as
  // EAIUserAbort.
  if (!FormContainer()) TBaseBrackwellForm::reject();
}

void TBaseInstallForm::ActivatePage() {
  // Shown first: focus given to a button of a hidden page is lost, and the keyboard would go back.
  if (TBaseFormContainer* container = FormContainer()) container->DisplayPanel()->setCurrentWidget(this);
  PrepareForm();
}

// kAbortResult ends whichever window is modal; TDialogManager::Execute and ShowDialog both answer
// it with EAIUserAbort.
void TBaseInstallForm::AbortDialog() {
  if (TBaseFormContainer* container = FormContainer())
    container->done(kAbortResult);
  else
    done(kAbortResult);
}

// Alone, a form has no next page, so mrOk ends it and ShowDialog returns true.
void TBaseInstallForm::Proceed() {
  if (TBaseFormContainer* container = FormContainer())
    container->NextPage();
  else
    done(ui::mrOk);
}

void TBaseInstallForm::GoBack() {
  if (TBaseFormContainer* container = FormContainer()) container->PreviousPage();
}

void TBaseInstallForm::CancelSetup() {
  // A refusal by the abort handler leaves the page as it was; without a root component the dialog
  // ends at once.
  if (RootInstall() && !RootInstall()->DoUserAbort()) return;
  AbortDialog();
}

// ---- TBaseFormContainer ----

TBaseFormContainer::TBaseFormContainer(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("BaseFormContainer"));
  // Asks for a title bar without a close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(11);
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  displayPanel_ = ui::Named<QStackedWidget>("DisplayPanel");
  layout->addWidget(displayPanel_);
  resize(478, 395);
}

// Builds the pages of the current manager, which Execute must have set. The pages become children
// of this container, and the returned count lets Execute skip an empty wizard.
int TBaseFormContainer::LoadForms() {
  TDialogManager* manager = CurrentDialogManager();
  if (!manager) throw kw::Exception(TranslateEnglishText(QStringLiteral("The current dialog manager is not defined")));
  // Iterates over a copy, so a form that registers or unregisters entries while it is built cannot
  // disturb the loop.
  for (const TBIFEntry& entry : std::list<TBIFEntry>(BIFList())) {
    // An entry with a dialog is rejected before its form is built. One without a dialog has to be
    // built first, because its manager is known to the form alone; the unique_ptr then deletes a
    // page that belongs elsewhere.
    if (entry.Dialog && (entry.Dialog->DialogManager() != manager || !entry.Dialog->CanShow())) continue;
    std::unique_ptr<TBaseInstallForm> page(entry.FormClass(this));
    if (!entry.Dialog && page->DialogManager != manager) continue;
    // A QDialog is a window even when it has a parent. Clearing that makes it an embedded page,
    // and FormContainer depends on window() then finding the container.
    page->setWindowFlags(Qt::Widget);
    page->Dialog = entry.Dialog;
    if (entry.Dialog) {
      page->Container = entry.Dialog->Container();
      page->Order = entry.Dialog->Order;
      // Form has to be set before the next call, which throws without it. That call also copies
      // the language settings which TranslateForm uses below.
      entry.Dialog->Form = page.get();
      entry.Dialog->AssignDialogProperties();
    }
    page->TranslateForm();
    displayPanel_->addWidget(page.get());
    Pages.push_back(page.release());
  }
  // Sorts by Order through exchanges: 30, 10, 20 becomes 10, 30, 20 and then 10, 20, 30. Pages of
  // equal Order may change places, as 2a, 2b, 1 ends as 1, 2b, 2a. The stacked widget keeps its
  // own order, which does not matter because pages are selected by pointer.
  for (size_t i = 0; i < Pages.size(); ++i)
    for (size_t j = i + 1; j < Pages.size(); ++j)
      if (Pages[j]->Order < Pages[i]->Order) std::swap(Pages[i], Pages[j]);
  return int(Pages.size());
}

// Walks past skipped pages in the given direction and returns false, with the current page
// untouched, when it runs off either end.
bool TBaseFormContainer::ShowPage(int index, bool backwards) {
  if (index < 0 || index >= int(Pages.size())) return false;
  TBaseInstallForm* page = Pages[size_t(index)];
  if (page->SkipPage()) return ShowPage(backwards ? index - 1 : index + 1, backwards);
  // The old page is told it is being left only when another replaces it; showing the same page
  // again activates it without LeavePage.
  if (tabIndex_ >= 0 && tabIndex_ < int(Pages.size()) && tabIndex_ != index) Pages[size_t(tabIndex_)]->LeavePage();
  // Set before ActivatePage, because the page's Back button is shown or hidden from this index.
  tabIndex_ = index;
  setWindowTitle(page->windowTitle());
  page->ActivatePage();
  return true;
}

void TBaseFormContainer::NextPage() {
  const int current = tabIndex_;
  // With page 1 current and pages 2 and 3 skipped, the forward search fails and the backward one
  // from 2 lands on page 1 again. The unchanged index then means that no page is left and the
  // wizard finishes with mrOk. From the very last page both searches fail, with the same outcome.
  if (!ShowPage(current + 1, false)) ShowPage(current + 1, true);
  if (tabIndex_ != current) return;
  CanClose = true;
  done(ui::mrOk);
}

void TBaseFormContainer::PreviousPage() {
  const int current = tabIndex_;
  // If every earlier page is skipped, the second search goes forward and arrives at the current
  // page again, so the wizard stays where it is.
  if (!ShowPage(current - 1, true)) ShowPage(current - 1, false);
}

void TBaseFormContainer::SetDialogPosition(TBrackwellDialogPosition position, int leftOffset, int topOffset) {
  move(DialogPosition(position, size(), leftOffset, topOffset));
}

void TBaseFormContainer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs for the first show alone, since a later one finds an index already set. The backward
  // attempt accepts just page 0; if that is skipped, the forward one looks for the first page that
  // is not.
  if (tabIndex_ < 0 && !ShowPage(0, true)) ShowPage(0, false);
  activateWindow();
}

// The wizard ends only by Next on the last page or by Cancel.
void TBaseFormContainer::closeEvent(QCloseEvent* event) {
  // NextPage sets CanClose when it finishes, and AbortDialog leaves kAbortResult.
  if (CanClose || result() == kAbortResult)
    event->accept();
  else
    event->ignore();
}

void TBaseFormContainer::reject() {
  // Escape goes to the page's CancelSetup, so the abort handler is asked before the wizard ends.
  if (tabIndex_ >= 0 && tabIndex_ < int(Pages.size())) Pages[size_t(tabIndex_)]->CancelSetup();
}

// ---- dialog components ----

TCustomBaseInstallDlg::TCustomBaseInstallDlg(QObject* owner, TManagerType managerType, int order)
    : TInstallObject(owner) {
  InstallWithContainer = false;
  Order = order;
  SetInstallTypes({itFull, itDefault, itCompact, itCustom});
  SetDialogManager(FindDialogManager(managerType));
}

TCustomBaseInstallDlg::~TCustomBaseInstallDlg() {
  // Leaves the manager's list first, so the manager keeps no pointer to a destroyed dialog.
  SetDialogManager(nullptr);
  Release();
}

// Keeps both sides in step: the manager's list holds the dialog exactly while dialogManager_
// points to that manager. Null detaches the dialog, and setting the same manager again changes
// nothing.
void TCustomBaseInstallDlg::SetDialogManager(TDialogManager* manager) {
  if (manager == dialogManager_) return;
  if (manager) manager->AddDialog(this);
  if (dialogManager_) dialogManager_->RemoveDialog(this);
  dialogManager_ = manager;
}

void TCustomBaseInstallDlg::ContainerFreed(TInstallContainer* container) {
  TInstallObject::ContainerFreed(container);
  // The manager is already going away, so the pointer is just cleared; calling RemoveDialog on it
  // later would touch a dead object.
  if (container == dialogManager_) dialogManager_ = nullptr;
}

void TCustomBaseInstallDlg::Translate() {
  if (!Form || !GlobalTranslator()) return;
  if (AutoSetFont) OverrideMainTranslator ? SetFormFontIn(TranslateIntoLanguage, Form, false) : SetFormFont(Form, false);
  if (AutoTranslate)
    CurrentLanguage = OverrideMainTranslator ? TranslateFormFromInto(CurrentLanguage, TranslateIntoLanguage, Form)
                                             : TranslateFormFrom(CurrentLanguage, Form);
}

// Form must be set by the caller beforehand. The settings are copied to the form so that its own
// TranslateForm follows the dialog; a form of another class is merely translated.
void TCustomBaseInstallDlg::AssignDialogProperties() {
  if (!Form)
    throw kw::Exception(
        TranslateEnglishText(QStringLiteral("Cannot AssignDialogProperties for %1 because the Dialog is Nil")).arg(Name()));
  if (auto* form = dynamic_cast<TBaseBrackwellForm*>(Form.data())) {
    form->AutoSetFont = AutoSetFont;
    form->AutoTranslate = AutoTranslate;
    form->Container = Container();
    form->OverrideMainTranslator = OverrideMainTranslator;
    form->TranslateIntoLanguage = TranslateIntoLanguage;
  }
  if (auto* page = dynamic_cast<TBaseInstallForm*>(Form.data())) page->Dialog = this;
  Translate();
}

void TCustomBaseInstallDlg::AssignThemeBitmap(QLabel& picture) const {
  picture.setPixmap(ThemeBitmap.isNull() ? InstallThemePicture() : ThemeBitmap);
}

// An EAbort from a handler or from the dialog gives false and skips OnAfterExecute; other
// exceptions reach the caller.
bool TCustomBaseInstallDlg::Execute() {
  try {
    if (OnBeforeExecute) OnBeforeExecute(*this);
    const bool result = ShowDialog();
    {
      // The inner block ends the hold before OnAfterExecute runs, so a window opened by that
      // handler can take input.
      const TInstallWork work;
      core::ProcessMessages();
    }
    if (OnAfterExecute) OnAfterExecute(*this);
    return result;
  } catch (const kw::EAbort&) {
    return false;
  }
}

bool TCustomBaseInstallDlg::ShowDialog() {
  // A dialog that may not be shown counts as confirmed, so the caller carries on.
  if (!CanShow()) return true;
  const std::unique_ptr<QDialog> form(CreateForm(nullptr));
  Form = form.get();
  int result = 0;
  try {
    AssignDialogProperties();
    result = ui::ShowModal(*form);
  } catch (...) {
    Form = nullptr;
    throw;
  }
  // Cleared on both paths before the unique_ptr deletes the window at the end of the method.
  Form = nullptr;
  if (result != ui::mrOk) throw EAIUserAbort();
  return true;
}

void TCustomBaseInstallDlg::ExecuteOnCall(int code, int call) {
  // A dialog with a manager is shown as a page of its wizard, so a call runs just those without
  // one.
  if (code == call && !dialogManager_) Execute();
}

// The entry is registered with a copy of formClass_, so that member has to be initialized before
// entry_.
TBaseInstallDlg::TBaseInstallDlg(QObject* owner, TManagerType managerType, int order, TFormFactory formClass)
    : TCustomBaseInstallDlg(owner, managerType, order), formClass_(std::move(formClass)),
      entry_(RegisterBaseInstallForm(formClass_, this)) {}

TBaseInstallDlg::~TBaseInstallDlg() { UnregisterBaseInstallForm(entry_); }

void TBaseInstallDlg::AssignDialogProperties() {
  TCustomBaseInstallDlg::AssignDialogProperties();
  auto* page = dynamic_cast<TBaseInstallForm*>(Form.data());
  if (!page) return;
  // Hidden for a dialog shown alone. In the wizard, PrepareForm decides anew at each activation
  // and shows it when there is an earlier page to return to.
  page->BackBtn()->hide();
  AssignThemeBitmap(*page->ThemeBitmap());
}

// ---- during-copy windows ----

TBaseDuringCopyForm::TBaseDuringCopyForm(QWidget* owner) : TBaseBrackwellForm(owner) {}

void TBaseDuringCopyForm::CancelCopy() {
  // A refused abort leaves the window up, with its Cancel, for the rest of the copy.
  if (CancelTheRun()) done(kAbortResult);
}

// Escape and a close are the Cancel: the window never just hides while the copy goes on.
void TBaseDuringCopyForm::reject() { CancelCopy(); }

// ---- TDialogManager ----

TDialogManager::TDialogManager(QObject* owner) : TInstallObject(owner) { InstallWithContainer = false; }

TDialogManager::~TDialogManager() {
  CloseDuringCopyForms();
  // Iterates over a copy because SetDialogManager(nullptr) calls RemoveDialog, which erases from
  // dialogs_.
  for (TCustomBaseInstallDlg* dialog : std::vector<TCustomBaseInstallDlg*>(dialogs_)) dialog->SetDialogManager(nullptr);
  Release();
}

void TDialogManager::AddDialog(TCustomBaseInstallDlg* dialog) {
  if (!dialog)
    throw kw::Exception(TranslateEnglishText(QStringLiteral("Cannot add a NIL Dialog to the Dialog Manager %1")).arg(Name()));
  // Adding a dialog twice leaves one entry. The list does not own its dialogs.
  if (std::find(dialogs_.begin(), dialogs_.end(), dialog) == dialogs_.end()) dialogs_.push_back(dialog);
}

void TDialogManager::RemoveDialog(TCustomBaseInstallDlg* dialog) {
  dialogs_.erase(std::remove(dialogs_.begin(), dialogs_.end(), dialog), dialogs_.end());
}

void TDialogManager::ContainerFreed(TInstallContainer* container) {
  TInstallObject::ContainerFreed(container);
  dialogs_.erase(std::remove_if(dialogs_.begin(), dialogs_.end(),
                                [container](TCustomBaseInstallDlg* d) { return d == container; }),
                 dialogs_.end());
}

// Runs this manager's wizard modally. An abort leaves as EAIUserAbort, and having no pages counts
// as a normal end.
void TDialogManager::Execute() {
  gCurrentManager = this;
  // Called on the normal path and on an exception, so no later LoadForms takes a manager whose run
  // has ended.
  const auto done = [] { gCurrentManager = nullptr; };
  try {
    TBaseFormContainer container(nullptr);
    // Sized before it is positioned, because SetDialogPosition computes the place from the current
    // size.
    container.resize(Width, Height);
    container.SetDialogPosition(Position, RelativeLeftOffset, RelativeTopOffset);
    if (container.LoadForms() > 0) {
      const int result = ui::ShowModal(container);
      if (result == kAbortResult) throw EAIUserAbort();
      const TInstallWork work;
      core::ProcessMessages();
    }
  } catch (...) {
    done();
    throw;
  }
  done();
}

// Turns installation calls into actions. A call takes effect only if ManagerType fits its code:
// -980, for example, starts the wizard of a dmBeforeInstall manager and is ignored by the others.
void TDialogManager::ReceiveComponentCall(TInstallContainer*, int code, TObject* po) {
  const auto run = [&](TManagerType type) {
    if (ManagerType == type) Execute();
  };
  switch (code) {
    case -980: return run(dmBeforeInstall);
    case -979: return run(dmAfterGoodInstall);
    case -978: return run(dmAfterBadInstall);
    case -987: return run(dmReboot);
    case ccDone:
      if (ManagerType == dmDuringCopyFiles) CloseDuringCopyForms();
      return;
    case ccNewDisk:
      if (ManagerType == dmChangeDisk) ChangeDisk(po);
      return;
    case ccFileStatus:
    case ccDownloadStatus: {
      if (ManagerType != dmDuringCopyFiles) return;
      // Status calls must carry an object of the class that belongs to the code; a null or a wrong
      // class throws with this manager's name. The type test above comes first, so other managers
      // never look at the object.
      if (!po) throw IException(QStringLiteral("%1 got a nil PO parameter"), {Name()});
      if (code == ccFileStatus) {
        auto* status = dynamic_cast<TFileStatusParameter*>(po);
        if (!status)
          throw IException(QStringLiteral("The PO object passed to %1 is not a TFileStatusParameter object"), {Name()});
        return UpdateDuringCopyForms(status, nullptr);
      }
      auto* status = dynamic_cast<TDownloadStatusParameter*>(po);
      if (!status)
        throw IException(QStringLiteral("The PO object passed to %1 is not a TDownloadStatusParameter object"), {Name()});
      return UpdateDuringCopyForms(nullptr, status);
    }
    default: return;
  }
}

void TDialogManager::CreateDuringCopyForms() {
  for (const TDCFEntry& entry : DCFList()) {
    std::unique_ptr<TBaseDuringCopyForm> form(entry.FormClass(nullptr));
    // The manager is known once the form exists; one that belongs to another manager is deleted
    // here by the unique_ptr.
    if (form->DialogManager != this) continue;
    if (entry.Dialog) entry.Dialog->Form = form.get();
    form->PrepareForm();
    form->TranslateForm();
    form->show();
    // Holds already in force were made before this window existed, so each must be told to let its
    // Cancel through.
    for (ui::TInputHold* hold : LiveHolds()) AllowCopyWindow(*hold, *form);
    // From here copyForms_ owns the window, until CloseDuringCopyForms deletes it.
    copyForms_.push_back(form.release());
  }
}

void TDialogManager::UpdateDuringCopyForms(const TFileStatusParameter* file, const TDownloadStatusParameter* download) {
  // The windows open with the first status, so an installation that reports none never shows them.
  // One of the two parameters is null, depending on the call.
  if (copyForms_.empty()) CreateDuringCopyForms();
  for (TBaseDuringCopyForm* form : copyForms_) form->UpdateStatus(file, download);
  // Processing events here lets the windows repaint and a click on Cancel arrive in the middle of
  // a copy, while other windows stay held.
  const TInstallWork work;
  core::ProcessMessages();
}

void TDialogManager::CloseDuringCopyForms() {
  // Dialogs that point to one of these windows are cleared before the windows are deleted; those
  // showing another manager's form are left alone. The emptied list makes a second call harmless,
  // as when the destructor follows ccDone.
  for (const TDCFEntry& entry : DCFList())
    if (entry.Dialog && std::find(copyForms_.begin(), copyForms_.end(), entry.Dialog->Form) != copyForms_.end())
      entry.Dialog->Form = nullptr;
  for (TBaseDuringCopyForm* form : copyForms_) delete form;
  copyForms_.clear();
}

}  // namespace kw::installer
