#pragma once
// The fax viewing window: the fax files of Fax-Sent or Fax-Recv in a list, the chosen one in a fax
// viewer that pages, zooms and turns it, a print button and deletion with the Delete key. The
// caption chooses the folder.

#include <QString>

#include "platform/ui/GradientForm.h"

class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kw::fax {

class TFxFaxViewer;
class TFxFaxPrinter;

// The caption that lists Fax-Sent; any other lists Fax-Recv.
inline const char* const kViewSentFaxesCaption = "  View Sent Faxes";
inline const char* const kViewRecvFaxesCaption = "  View Received Faxes";

class TViewFaxForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TViewFaxForm(QWidget* owner = nullptr);
  ~TViewFaxForm() override;

  // Lists the folder the caption names.
  void FormShow();
  void FaxFilesClick();
  void FaxViewerPageChange();
  void FaxViewerViewerError(int errorCode);
  // +1 the next page, -1 the previous one.
  void UpDown1Click(int direction);
  void ZoomClick(int percent);
  void RotateClick(int rotation);
  void BtnPrintClick();
  void FaxFilesColumnClick(int column);
  // Deletes the selected fax file after a confirmation.
  void FaxFilesDeleteKey();

  QString Folder() const { return folder_; }

  QWidget* Panel1;
  QTreeWidget* FaxFiles;
  QGroupBox *GpBxZoom, *GpBxRotate;
  QRadioButton *Rb25, *Rb50, *Rb75, *Rb100, *Rb200, *Rb400;
  QRadioButton *RbNone, *Rb90, *Rb180, *Rb270;
  QToolButton *BtnExit, *BtnPrint;
  TFxFaxViewer* FaxViewer;
  QLabel* PnlStatus;
  QToolButton *UpDownPrev, *UpDownNext;
  TFxFaxPrinter* FaxPrinter;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetStatus(const QString& text);
  // Selects the row of the file the viewer shows (none when it shows no listed file).
  void SelectShownFile();

  QString folder_;
  bool ascending_ = false;
  int sortedColumn_ = 0;
  int zoom_ = 0;
  bool shown_ = false;
};

// Opens the viewing window modally on the sent faxes (`sent`) or the received ones.
void ShowViewFaxForm(bool sent, QWidget* owner = nullptr);

}  // namespace kw::fax
