#pragma once
// The fax status display: a modeless "Fax Status" window with the figures of the call in progress,
// the engine's status text, a page meter and a Cancel button that aborts the transfer.

#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <memory>

#include "fax/FaxComponents.h"

class QLabel;
class QPushButton;

namespace kw::fax {

// The bar meter of the status window.
class TFxMeter : public QProgressBar {
 public:
  explicit TFxMeter(QWidget* parent = nullptr);
  int Step = 10;
};

// Minutes and seconds as the window shows them: two digits each at least, "mm:ss".
QString MinutesSeconds(int64_t seconds);
// A file name part cut to 20 characters followed by "..." when longer.
QString ShortFileName(const QString& path);

class TStandardFaxDisplay : public QDialog {
 public:
  explicit TStandardFaxDisplay(QWidget* parent = nullptr);
  void UpdateValues(TFxAbstractFax* fax);
  // A new call: no elapsed time or redial countdown is carried over from the last one.
  void StartCall();

  TFxAbstractFax* Fax = nullptr;

  // Escape hides the window, except while a long action holds the other windows' input: it then
  // holds the only Cancel.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CancelClick();
  QLabel* Value(const char* name, const QString& design);

  QLabel* fsPhoneNumber;
  QLabel* fsFaxFileName;
  QLabel* fsCoverFileName;
  QLabel* fsTotalPages;
  QLabel* fsDialAttempt;
  QLabel* fsRemoteID;
  QLabel* fsConnectBPS;
  QLabel* fsResolution;
  QLabel* fsWidth;
  QLabel* fsErrorControl;
  QLabel* fsCurrentPage;
  QLabel* fsPageLength;
  QLabel* fsBytesTransferred;
  QLabel* fsElapsedTime;
  QLabel* fsStatusMsg;
  QLabel* fsLabel19;
  TFxMeter* pageMeter_;
  QElapsedTimer elapsed_;
  bool timing_ = false;
  QElapsedTimer redial_;
  int redialSeconds_ = 0;
  bool redialling_ = false;
};

class TFxFaxStatus : public QObject, public TFxAbstractFaxStatus {
 public:
  explicit TFxFaxStatus(QObject* parent = nullptr);
  ~TFxFaxStatus() override;

  // First shows the window for the linked fax, Last hides it; every call refreshes the values.
  void UpdateDisplay(bool first, bool last) override;
  TStandardFaxDisplay* Display() const { return display_.get(); }
  // The window the display stays above while it shows (the main window).
  void SetOwnerWindow(QWidget* window) { ownerWindow_ = window; }

  void CreateDisplay() override;
  void DestroyDisplay() override;

 private:
  std::unique_ptr<TStandardFaxDisplay> display_;
  QPointer<QWidget> ownerWindow_;
};

}  // namespace kw::fax
