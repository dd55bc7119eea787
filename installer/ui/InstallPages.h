#pragma once
// The wizard pages before the installation (language, welcome, licence agreement, destination,
// start-menu folder),
// the windows during it (status line, copy progress) and the result pages after it.

#include "installer/ui/ElidedLabel.h"
#include "installer/ui/InstallForms.h"

#include <QStringList>

class QLineEdit;
class QListWidget;
class QGroupBox;
class QTableWidget;
class QTextEdit;
class QProgressBar;

namespace kw::installer {

class TSelectLanguageForm : public TBaseInstallForm {
 public:
  explicit TSelectLanguageForm(QWidget* owner);
  bool SkipPage() const override;
  void PrepareForm() override;
  QTableWidget* LanguageGrid() const { return grid_; }

 private:
  void LanguageListClick();
  QTableWidget* grid_;
  bool updating_ = false;
};

class TWelcomeForm : public TBaseInstallForm {
 public:
  explicit TWelcomeForm(QWidget* owner);
};

class TLicenseForm : public TBaseInstallForm {
 public:
  explicit TLicenseForm(QWidget* owner);
  QTextEdit* Agreement() const { return agreement_; }

 private:
  QTextEdit* agreement_;
};

class TSelectDestinationForm : public TBaseInstallForm {
 public:
  explicit TSelectDestinationForm(QWidget* owner);
  void PrepareForm() override;
  // Refuses (with a message) a destination the installation cannot use.
  void Proceed() override;
  QLineEdit* DestDir() const { return edDestDir_; }
  QGroupBox* Directory() const { return gbDirectory_; }
  TInstallContainer* InstallObject = nullptr;

 private:
  void BrowseBtnClick();
  void DestDirChange();
  QGroupBox* gbDirectory_;
  QLineEdit* edDestDir_;
  bool updating_ = false;
};

// The Programs-menu folder of the shortcuts: an existing program group or a new name. No dialog
// stands for it, so no phase shows it; it edits StartMenuFolderObject() and is passed over without one.
class TSelectFolderForm : public TBaseInstallForm {
 public:
  explicit TSelectFolderForm(QWidget* owner);
  bool SkipPage() const override { return !InstallObject; }
  // Lists the program groups and shows the object's group (the first listed when it names none).
  void PrepareForm() override;
  QLineEdit* FolderEdit() const { return folderEdit_; }
  QListWidget* FolderListBox() const { return folderListBox_; }
  TInstallContainer* InstallObject = nullptr;

 private:
  void FolderListBoxClick();
  void FolderEditChange();
  QLineEdit* folderEdit_;
  QListWidget* folderListBox_;
};

// The install object whose Programs-menu folder the folder page edits; none by default.
TInstallContainer*& StartMenuFolderObject();

class TSelectLanguageDlg : public TBaseInstallDlg {
 public:
  explicit TSelectLanguageDlg(QObject* owner);
  void ReceiveComponentCall(TInstallContainer*, int code, TObject*) override { ExecuteOnCall(code, -976); }
};

class TWelcomeDlg : public TBaseInstallDlg {
 public:
  explicit TWelcomeDlg(QObject* owner);
  void ReceiveComponentCall(TInstallContainer*, int code, TObject*) override { ExecuteOnCall(code, -982); }
};

class TLicenseDlg : public TBaseInstallDlg {
 public:
  explicit TLicenseDlg(QObject* owner);
  QStringList LicenseAgreement;
  void AssignDialogProperties() override;
  void ReceiveComponentCall(TInstallContainer*, int code, TObject*) override { ExecuteOnCall(code, -981); }
};

class TSelectDestinationDlg : public TBaseInstallDlg {
 public:
  explicit TSelectDestinationDlg(QObject* owner);
  void AssignDialogProperties() override;
  bool ShowDialog() override;
  void ReceiveComponentCall(TInstallContainer*, int code, TObject*) override { ExecuteOnCall(code, -966); }
};

// ---- result pages ----

class TResultForm : public TBaseInstallForm {
 public:
  TResultForm(QWidget* owner, TManagerType type, const QString& caption, const QString& text, int textId);
  void PrepareForm() override;
  QPushButton* FinishBtn() const { return finishBtn_; }

 private:
  QPushButton* finishBtn_;
};

class TGoodInstallForm : public TResultForm {
 public:
  explicit TGoodInstallForm(QWidget* owner);
};

class TBadInstallForm : public TResultForm {
 public:
  explicit TBadInstallForm(QWidget* owner);
};

class TResultDlg : public TBaseInstallDlg {
 public:
  using TBaseInstallDlg::TBaseInstallDlg;
  void AssignDialogProperties() override;
};

class TGoodInstallationDlg : public TResultDlg {
 public:
  explicit TGoodInstallationDlg(QObject* owner);
  void ReceiveComponentCall(TInstallContainer*, int code, TObject*) override { ExecuteOnCall(code, ccGoodInstall); }
};

class TBadInstallationDlg : public TResultDlg {
 public:
  explicit TBadInstallationDlg(QObject* owner);
  void ReceiveComponentCall(TInstallContainer*, int code, TObject*) override { ExecuteOnCall(code, ccBadInstall); }
};

// ---- status and copy windows ----

class TInstallStatusForm : public QDialog {
 public:
  explicit TInstallStatusForm(QWidget* owner);
  TElidedLabel* Message() const { return lblMessage_; }

 private:
  TElidedLabel* lblMessage_;
};

// The status line that install objects put up and take down; messages nest.
class TInstallStatusDlg : public TCustomBaseInstallDlg {
 public:
  explicit TInstallStatusDlg(QObject* owner);
  ~TInstallStatusDlg() override;
  QDialog* CreateForm(QWidget* owner) override { return new TInstallStatusForm(owner); }
  void ReceiveComponentCall(TInstallContainer* sender, int code, TObject* po) override;
  const QStringList& Messages() const { return stack_; }
  TInstallStatusForm* Window() const { return form_.get(); }

 private:
  void ShowStatus();
  std::unique_ptr<TInstallStatusForm> form_;
  QString message_;
  QStringList stack_;
};

class TCopyFileForm : public TBaseDuringCopyForm {
 public:
  explicit TCopyFileForm(QWidget* owner);
  void UpdateStatus(const TFileStatusParameter* file, const TDownloadStatusParameter* download) override;
  TElidedLabel* CopyingFile() const { return lblCopyingFile_; }
  QProgressBar* FileProgress() const { return progressBar1_; }
  QProgressBar* TotalProgress() const { return progressBar2_; }
  QLabel* TransferBitmap() const { return transferBitmap_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 private:
  TElidedLabel* lblCopyingFile_;
  QProgressBar* progressBar1_;
  QProgressBar* progressBar2_;
  QLabel* transferBitmap_;
  QPushButton* cancelBtn_;
};

class TCopyFileDlg : public TCustomBaseInstallDlg {
 public:
  explicit TCopyFileDlg(QObject* owner);
  ~TCopyFileDlg() override;
  int Height = 146;
  TBrackwellDialogPosition Position = brdpBottomCenter;
  int RelativeLeftOffset = 0;
  int RelativeTopOffset = 30;
  int Width = 474;
  QDialog* CreateForm(QWidget* owner) override { return new TCopyFileForm(owner); }

 private:
  TDCFEntry* entry_;
};

// The free space and the writable folder a destination needs: an empty answer when it may be used,
// else the message that says why not. `bytes` is what the installation will write.
QString CheckDestination(const QString& folder, qint64 bytes);

}  // namespace kw::installer
