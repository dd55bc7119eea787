#pragma once
// The install dialog framework: dialog components on the script stand for one window class each;
// dialog managers collect the dialogs of one phase (before the installation, after it, during the
// copy ...) and show them as the pages of one wizard window, the form container. Every window is
// translated through the global translator. Modal windows go through the suite's dialog service,
// so tests drive them.

#include "installer/cmp_TInstallContainer.h"
#include "installer/cmp_TTranslator.h"

#include <QDialog>
#include <QPointer>
#include <QPixmap>
#include <functional>
#include <vector>

class QPushButton;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace kw::installer {

class TCustomBaseInstallDlg;
class TDialogManager;
class TFileStatusParameter;
class TDownloadStatusParameter;

enum TManagerType { dmBeforeInstall, dmAfterGoodInstall, dmAfterBadInstall, dmDuringCopyFiles, dmChangeDisk, dmReboot };
enum TBrackwellDialogPosition {
  brdpCenterLeft, brdpCenter, brdpCenterRight, brdpBottomLeft, brdpBottomCenter, brdpBottomRight, brdpTopLeft,
  brdpTopCenter, brdpTopRight
};

// The modal result of a cancelled wizard.
inline constexpr int kAbortResult = 3;

// Base of every window of the installer.
class TBaseBrackwellForm : public QDialog {
 public:
  explicit TBaseBrackwellForm(QWidget* owner);
  ~TBaseBrackwellForm() override;

  bool AutoSetFont = true;
  bool AutoTranslate = true;
  TInstallContainer* Container = nullptr;
  TBrkwLanguage CurrentLanguage = brlEnglish;
  bool OverrideMainTranslator = false;
  TBrkwLanguage TranslateIntoLanguage = brlUser;

  virtual void LanguageChanged() { TranslateForm(); }
  virtual void PrepareForm() {}
  virtual void TranslateForm();
};

// Every open installer window.
const std::vector<TBaseBrackwellForm*>& BrackwellForms();

class TBaseFormContainer;

// A wizard page: the picture at the left, the text area, and Back, Next and Cancel at the bottom.
class TBaseInstallForm : public TBaseBrackwellForm {
 public:
  TBaseInstallForm(QWidget* owner, TManagerType managerType, int order, bool withCancel = true);

  TCustomBaseInstallDlg* Dialog = nullptr;
  TDialogManager* DialogManager = nullptr;
  int Order = 0;

  virtual bool IsFirstPage() const;
  virtual bool IsLastPage() const;
  virtual void LeavePage() {}
  virtual void AbortDialog();
  virtual void Proceed();
  virtual void GoBack();
  virtual void ActivatePage();
  virtual bool SkipPage() const { return false; }
  virtual void CancelSetup();
  // Escape: the Cancel button's work, when the page has one.
  void reject() override;
  // Shows Back unless this is the first page and makes Next the onward button.
  void PrepareForm() override;
  void AssignThemeBitmap(const QPixmap& own);

  QPushButton* BackBtn() const { return backBtn_; }
  QPushButton* ProceedBtn() const { return proceedBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }
  QLabel* ThemeBitmap() const { return themeBitmap_; }
  TBaseFormContainer* FormContainer() const;

 protected:
  // The button Enter presses where no button has the focus; it takes the focus now.
  void MakeOnward(QPushButton* button);
  void keyPressEvent(QKeyEvent* event) override;
  QVBoxLayout* TextArea() const { return textArea_; }
  QLayout* ButtonRow() const { return buttonRow_; }

 private:
  QPushButton* backBtn_;
  QPushButton* proceedBtn_;
  QPushButton* cancelBtn_ = nullptr;
  QPushButton* onward_ = nullptr;
  QLabel* themeBitmap_;
  QVBoxLayout* textArea_;
  QLayout* buttonRow_;
};

// The wizard window of one phase.
class TBaseFormContainer : public QDialog {
 public:
  explicit TBaseFormContainer(QWidget* owner);

  std::vector<TBaseInstallForm*> Pages;
  bool CanClose = false;

  int LoadForms();
  bool ShowPage(int index, bool backwards);
  void NextPage();
  void PreviousPage();
  void SetDialogPosition(TBrackwellDialogPosition position, int leftOffset, int topOffset);
  int TabIndex() const { return tabIndex_; }
  QStackedWidget* DisplayPanel() const { return displayPanel_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QStackedWidget* displayPanel_;
  int tabIndex_ = -1;
};

using TFormFactory = std::function<TBaseInstallForm*(QWidget* owner)>;

struct TBIFEntry {
  TFormFactory FormClass;
  TCustomBaseInstallDlg* Dialog = nullptr;
};

TBIFEntry* RegisterBaseInstallForm(TFormFactory formClass, TCustomBaseInstallDlg* dialog);
void UnregisterBaseInstallForm(TBIFEntry* entry);
int RegisteredFormCount();
// Throws kw::Exception "%d is an invalid index in the BIFList" outside the list.
TBIFEntry& RegisteredForm(int index);

// The manager whose phase is shown now, or null.
TDialogManager* CurrentDialogManager();
// The first manager of that type attached to the root install component, or null.
TDialogManager* FindDialogManager(TManagerType type);

class TBaseDuringCopyForm;

// A dialog component: the settings of one window class, which exists only while it is shown.
class TCustomBaseInstallDlg : public TInstallObject {
 public:
  TCustomBaseInstallDlg(QObject* owner, TManagerType managerType, int order);
  ~TCustomBaseInstallDlg() override;

  bool AutoSetFont = true;
  bool AutoTranslate = true;
  TBrkwLanguage CurrentLanguage = brlEnglish;
  // The live window only: cleared when the window is freed, whoever frees it.
  QPointer<QDialog> Form;
  bool OverrideMainTranslator = false;
  TBrkwLanguage TranslateIntoLanguage = brlUser;
  QPixmap ThemeBitmap;
  std::function<void(TCustomBaseInstallDlg&)> OnAfterExecute, OnBeforeExecute;

  TDialogManager* DialogManager() const { return dialogManager_; }
  virtual void SetDialogManager(TDialogManager* manager);
  int RegisteredType() const override { return rtDialog; }
  void ContainerFreed(TInstallContainer* container) override;

  virtual void Translate();
  // Copies the settings into Form (throws when there is none), then translates it.
  virtual void AssignDialogProperties();
  // Shown on its own: False when a silent abort ended it; the user's Cancel throws EAIUserAbort.
  virtual bool Execute();
  virtual bool ShowDialog();
  virtual QDialog* CreateForm(QWidget* owner) = 0;
  virtual bool CanShow() const { return true; }
  void AssignThemeBitmap(QLabel& picture) const;

 protected:
  // The component call that shows this dialog on its own when it has no manager (0: none).
  void ExecuteOnCall(int code, int call);

 private:
  TDialogManager* dialogManager_ = nullptr;
};

// A dialog whose window is a wizard page of the registry.
class TBaseInstallDlg : public TCustomBaseInstallDlg {
 public:
  TBaseInstallDlg(QObject* owner, TManagerType managerType, int order, TFormFactory formClass);
  ~TBaseInstallDlg() override;
  QDialog* CreateForm(QWidget* owner) override { return formClass_(owner); }
  void AssignDialogProperties() override;

 private:
  TFormFactory formClass_;
  TBIFEntry* entry_;
};

// A window shown during the copy, beside the work.
class TBaseDuringCopyForm : public TBaseBrackwellForm {
 public:
  explicit TBaseDuringCopyForm(QWidget* owner);
  TDialogManager* DialogManager = nullptr;
  virtual void CancelCopy();
  void reject() override;
  virtual void UpdateStatus(const TFileStatusParameter* file, const TDownloadStatusParameter* download) {
    Q_UNUSED(file);
    Q_UNUSED(download);
  }
};

using TDuringCopyFactory = std::function<TBaseDuringCopyForm*(QWidget* owner)>;
struct TDCFEntry {
  TDuringCopyFactory FormClass;
  TCustomBaseInstallDlg* Dialog = nullptr;
};
TDCFEntry* RegisterDuringCopyForm(TDuringCopyFactory formClass, TCustomBaseInstallDlg* dialog);
void UnregisterDuringCopyForm(TDCFEntry* entry);

class TDialogManager : public TInstallObject {
 public:
  explicit TDialogManager(QObject* owner);
  ~TDialogManager() override;

  int Height = 395;
  TManagerType ManagerType = dmBeforeInstall;
  TBrackwellDialogPosition Position = brdpCenter;
  int RelativeLeftOffset = 0;
  int RelativeTopOffset = 0;
  int Width = 478;

  int RegisteredType() const override { return rtDialog; }
  void ReceiveComponentCall(TInstallContainer* sender, int code, TObject* po) override;
  void ContainerFreed(TInstallContainer* container) override;

  // Shows the phase's pages in a form container; Cancel throws EAIUserAbort.
  virtual void Execute();
  virtual void ChangeDisk(TObject* parameter) { Q_UNUSED(parameter); }
  virtual void AddDialog(TCustomBaseInstallDlg* dialog);
  virtual void RemoveDialog(TCustomBaseInstallDlg* dialog);
  void UpdateDuringCopyForms(const TFileStatusParameter* file, const TDownloadStatusParameter* download);
  void CloseDuringCopyForms();
  const std::vector<TCustomBaseInstallDlg*>& Dialogs() const { return dialogs_; }
  const std::vector<TBaseDuringCopyForm*>& DuringCopyForms() const { return copyForms_; }

 private:
  void CreateDuringCopyForms();

  std::vector<TCustomBaseInstallDlg*> dialogs_;
  std::vector<TBaseDuringCopyForm*> copyForms_;
};

// The side picture of the pages when the script gives none: blue fading to black, 117 by 290.
QPixmap DefaultThemePicture();
// The root install component's DialogThemeBitmap; DefaultThemePicture when there is no root, it
// holds none or its data are no picture.
QPixmap InstallThemePicture();

// The top-left corner of a window of `size` at `position` on the primary screen.
QPoint DialogPosition(TBrackwellDialogPosition position, QSize size, int leftOffset, int topOffset);

}  // namespace kw::installer
