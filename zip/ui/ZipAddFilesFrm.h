#pragma once
// The archiver's add-files dialog: the files and wildcards to add and how to store them.

#include "platform/ui/GradientForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace kw::zip {

class TZipAddFilesForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TZipAddFilesForm(QWidget* owner = nullptr);

  QLineEdit* RootDir;
  QToolButton* RootDirBtn;
  QCheckBox* RelativeDir;
  QToolButton* SelectFilesBtn;
  QLineEdit* Wildcards;
  QToolButton* AddWildCardBtn;
  QListWidget* SelectedFiles;
  QLineEdit* Password;
  QComboBox* ZipAction;
  QCheckBox* RecurseChk;
  QCheckBox* SaveDirInfoChk;
  QCheckBox* Store83Format;
  QCheckBox* MultiMode;

  // The lines of SelectedFiles.
  QStringList SelectedNames() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void SelectFilesBtnClick();
  void AddWildCardBtnClick();
  void RootDirBtnClick();
  // RelativeDir only makes sense with a root folder and stored folders.
  void RootDirChange();
  void SaveDirInfoChkClick();
  void SelectedFilesDblClick();
  void OKBtnClick();
  // `typed`: written in the wildcard box, not picked in the file chooser.
  void AddSelected(const QString& name, bool typed);
  static constexpr int TypedRole = Qt::UserRole + 1;
};

}  // namespace kw::zip
