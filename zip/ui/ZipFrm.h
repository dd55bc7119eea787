#pragma once
// The archiver window: creates, opens and lists zip archives, adds files, extracts, views and
// deletes entries and edits the archive and file comments, all through its writer component.

#include <QHash>
#include <functional>
#include <optional>

#include "platform/ui/GradientForm.h"
#include "zip/KwZip.h"
#include "zip/ui/ZipPrompts.h"
#include "zip/ui/ZipView.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;
class THeaderControl;

namespace kw::zip {

class TZipAddFilesForm;

class TZipForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TZipForm(QWidget* owner = nullptr);
  ~TZipForm() override;

  TKwZip* Zipper;
  // Opens a viewed copy with the desktop's handler; false when nothing could open it.
  std::function<bool(const QString& path)> OpenDocument;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  friend class TZipListDelegate;
  class TRunning;

  // ---- buttons and list
  void NewZipBtnClick();
  void OpenZipBtnClick();
  void BtnExtractFilesClick();
  void BtnCancelClick();
  void BtnAddFileToZipClick();
  void BtnDeleteClick();
  void ZipCommentBtnClick();
  void FileCommentBtnClick();
  void FilesListClick();
  void FilesListDblClick();
  void Header1SectionClick(int section);

  // ---- the component's events
  void ZipperStartUnzipInfo(int numFiles, qint64 totalBytes);
  void ZipperStartUnZip(int fileIndex, const QString& fName, bool& skip);
  void ZipperPromptForOverwrite(bool& overWriteIt, QString& fName);
  void ZipperSkippingFile(TSkipReason reason, int fileIndex);
  void ZipperBadPassword(int fileIndex, QString& newPassword);
  void ZipperBadCRC(int calcCrc, int storedCrc, int fileIndex);
  void ZipperInCompleteZip(TIncompleteZipMode& incompleteMode);
  void ZipperGetNextDisk(int nextDisk, QString& fName);
  void ZipperStartZipInfo(int numFiles, qint64 totalBytes);
  void ZipperStartZip(const QString& fName);
  void ZipperEndZip(const QString& fName, qint64 uncompressedSize, qint64 compressedSize, qint64 currentZipSize);

  // ---- helpers
  void RefreshList();
  // The list, its counts and the picks as the component's directory now is.
  void ShowDirectory();
  void ShowNoEntries();
  void FillList();
  void Report(const QString& line);
  void PresetAddDialog(TZipAddFilesForm& dialog);
  // Takes the dialog's choices and zips; `newArchive` replaces a file of that name.
  void RunZip(TZipAddFilesForm& dialog, bool newArchive);
  void EndOperation();
  QList<int> SelectedRows() const;
  QString ZipFolder() const;
  void ViewEntry(int index);
  // Shows a comment for editing; the new text when the user changed it.
  // `entry`: the full name of the entry whose comment is edited; empty for the archive's.
  std::optional<QString> EditComment(const QString& caption, const QString& old, const QString& entry);
  // Writes the edited comment; a cancelled save keeps `text` for the next edit of `entry`.
  void SaveComments(const QString& entry, const QString& text);
  void ShowArchiveChanged(const QString& message);
  // At an action's start: false, after telling the user and showing the archive anew, when
  // another program changed it since it was read.
  bool ArchiveStillShown();

  TZipDialogPrompts prompts_;
  TZipViewFolder viewFolder_;
  // Another program's change made an operation read the archive again: the list's rows are of the
  // old directory until it is shown anew.
  bool directoryReplaced_ = false;
  // Told apart the copies viewed of each directory read; a copy of an older one is never reused.
  int directoryRead_ = 0;
  // While an entry is extracted for viewing: its name, and the copy's name once written.
  QString viewEntry_;
  QString viewCopy_;
  // A comment typed but not saved (the save was cancelled): shown again at the next edit of it.
  struct TUnsavedComment {
    QString archive;
    QString entry;
    QString text;
  };
  std::optional<TUnsavedComment> unsavedComment_;
  int unzipped_ = 0;
  int skippedNames_ = 0;  // entries whose names this file system cannot hold

  QToolButton* NewZipBtn;
  QToolButton* OpenZipBtn;
  QToolButton* BtnExtractFiles;
  QToolButton* BtnCancel;
  QToolButton* BtnAddFileToZip;
  QToolButton* BtnDelete;
  QToolButton* ZipCommentBtn;
  QToolButton* FileCommentBtn;
  QToolButton* BtnExit;
  THeaderControl* Header1;
  QListWidget* FilesList;
  QLabel* LblZipName;
  QLabel* ZipSizeLabel;
  QLabel* LblNumOfFiles;
  QLabel* CurrentFileLabel;
  QProgressBar* Gauge1;
  QLabel* LblTotalDone;
  QProgressBar* Gauge2;
  QPlainTextEdit* Infowin;
};

// The archiver, shown modally (the Utilities tab's Kw Zip button).
void ShowZipForm(QWidget* owner = nullptr);

}  // namespace kw::zip
