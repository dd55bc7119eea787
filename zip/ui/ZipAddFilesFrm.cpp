/*
 * Builds the add-files dialog and keeps its controls in step while the user edits. Names enter the
 * SelectedFiles list from the file chooser or from the wildcard box, both through AddSelected,
 * which drops repeats and marks each row as typed or picked. SelectedNames reads the rows back and
 * uses that mark to decide which ones get a switch in front. The root folder and the folder-info
 * box together decide whether RelativeDir can be used. The dialog accepts OK only while the list
 * has at least one row.
 */
#include "zip/ui/ZipAddFilesFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"
#include "zip/KzLib.h"

namespace kw::zip {

using ui::Named;

TZipAddFilesForm::TZipAddFilesForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("ZipAddFilesForm"));
  setWindowTitle(QStringLiteral("  Kw Zip - Add Files"));
  resize(452, 240);

  auto* rootGroup = Named<QGroupBox>("GroupBox1", QStringLiteral("Root Directory for wildcards without pathnames"), this);
  RootDir = Named<QLineEdit>("RootDir", rootGroup);
  RootDir->setReadOnly(true);
  RootDirBtn = Named<QToolButton>("RootDirBtn", rootGroup);
  RootDirBtn->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  RootDirBtn->setToolTip(QStringLiteral("Specify path for wildcards without paths"));
  RelativeDir = Named<QCheckBox>("RelativeDir", QStringLiteral("Save Relative Dir Info"), rootGroup);
  auto* rootLayout = new QGridLayout(rootGroup);
  rootLayout->addWidget(RootDir, 0, 0);
  rootLayout->addWidget(RootDirBtn, 0, 1);
  rootLayout->addWidget(RelativeDir, 1, 0, 1, 2);

  auto* filesGroup = Named<QGroupBox>("GroupBox2", QStringLiteral("Select files and add wildcards"), this);
  SelectFilesBtn = Named<QToolButton>("SelectFilesBtn", filesGroup);
  SelectFilesBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogStart));
  SelectFilesBtn->setToolTip(QStringLiteral("Add files and/or wildcards to list.  You may repeat this."));
  Wildcards = Named<QLineEdit>("Wildcards", filesGroup);
  Wildcards->setToolTip(QStringLiteral("Add wildcards here, one at a time, and click the button."));
  AddWildCardBtn = Named<QToolButton>("AddWildCardBtn", filesGroup);
  AddWildCardBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  AddWildCardBtn->setToolTip(QStringLiteral("Add manually added files/wildcards to list"));
  SelectedFiles = Named<QListWidget>("SelectedFiles", filesGroup);
  // Both filters send key presses to eventFilter before the widget sees them: Delete in the list,
  // and Enter in the wildcard box, which would otherwise reach the default OK button.
  SelectedFiles->installEventFilter(this);
  Wildcards->installEventFilter(this);
  auto* filesLayout = new QGridLayout(filesGroup);
  filesLayout->addWidget(SelectFilesBtn, 0, 0);
  filesLayout->addWidget(Wildcards, 0, 1);
  filesLayout->addWidget(AddWildCardBtn, 0, 2);
  filesLayout->addWidget(SelectedFiles, 1, 0, 1, 3);

  Password = Named<QLineEdit>("Password", this);
  Password->setEchoMode(QLineEdit::Password);
  Password->setToolTip(QStringLiteral("Files will be encrypted and protected with this passowrd"));
  ZipAction = Named<QComboBox>("ZipAction", this);
  ZipAction->addItems({QStringLiteral("zaUpdate"), QStringLiteral("zaReplace"), QStringLiteral("zaFreshen")});
  ZipAction->setCurrentIndex(0);
  RecurseChk = Named<QCheckBox>("RecurseChk", QStringLiteral("Recurse Folders"), this);
  SaveDirInfoChk = Named<QCheckBox>("SaveDirInfoChk", QStringLiteral("Save Folder Info"), this);
  Store83Format = Named<QCheckBox>("Store83Format", QStringLiteral("Save as DOS 8.3 filenames"), this);
  // Linux file systems keep no short names.
  Store83Format->setEnabled(false);
  MultiMode = Named<QCheckBox>("MultiMode", QStringLiteral("Span Disks"), this);
  MultiMode->setToolTip(QStringLiteral("Split the archive into numbered parts of 1,457,600 bytes (name.001, name.002 ...)"));

  auto* ok = Named<QPushButton>("OKBtn", style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  ok->setDefault(true);
  auto* cancel = Named<QPushButton>("CancelBtn", style()->standardIcon(QStyle::SP_DialogCancelButton),
                                    QStringLiteral("Cancel"), this);

  auto* options = new QGridLayout;
  options->addWidget(new QLabel(QStringLiteral("Password:"), this), 0, 0);
  options->addWidget(Password, 0, 1);
  options->addWidget(new QLabel(QStringLiteral("Zip Action"), this), 1, 0);
  options->addWidget(ZipAction, 1, 1);
  options->addWidget(RecurseChk, 2, 0, 1, 2);
  options->addWidget(SaveDirInfoChk, 3, 0, 1, 2);
  options->addWidget(Store83Format, 4, 0, 1, 2);
  options->addWidget(MultiMode, 5, 0, 1, 2);
  // Row 6 holds no widget and takes the spare height, which keeps the buttons in row 7 at the
  // bottom.
  options->setRowStretch(6, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  options->addLayout(buttons, 7, 0, 1, 2);

  auto* left = new QVBoxLayout;
  left->addWidget(rootGroup);
  left->addWidget(filesGroup, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 3);
  layout->addLayout(options, 2);

  connect(SelectFilesBtn, &QToolButton::clicked, this, &TZipAddFilesForm::SelectFilesBtnClick);
  connect(AddWildCardBtn, &QToolButton::clicked, this, &TZipAddFilesForm::AddWildCardBtnClick);
  // textChanged also fires when code changes the text, so the button follows both typing and
  // clear(). eventFilter relies on this enabled state as its test for a box that is not empty.
  connect(Wildcards, &QLineEdit::textChanged, this, [this] { AddWildCardBtn->setEnabled(!Wildcards->text().isEmpty()); });
  connect(RootDirBtn, &QToolButton::clicked, this, &TZipAddFilesForm::RootDirBtnClick);
  connect(RootDir, &QLineEdit::textChanged, this, &TZipAddFilesForm::RootDirChange);
  // clicked reports the user's click, not setChecked, so ticking this box from code does not run
  // the handler.
  connect(SaveDirInfoChk, &QCheckBox::clicked, this, &TZipAddFilesForm::SaveDirInfoChkClick);
  connect(SelectedFiles, &QListWidget::itemDoubleClicked, this, &TZipAddFilesForm::SelectedFilesDblClick);
  connect(ok, &QPushButton::clicked, this, &TZipAddFilesForm::OKBtnClick);
  connect(cancel, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
}

// A typed wildcard goes to the writer with its "|" or ">" switch, which keeps it a pattern even
// when a file happens to have exactly that name; picked files go as they are.
QStringList TZipAddFilesForm::SelectedNames() const {
  QStringList names;
  for (int i = 0; i < SelectedFiles->count(); ++i) {
    const QListWidgetItem* item = SelectedFiles->item(i);
    QString name = item->text();
    // With RecurseChk ticked a typed "*.txt" is returned as ">*.txt", otherwise as "|*.txt"; a
    // typed "|*.c" keeps its own switch either way. The box is read at the time of the call, so it
    // applies to rows added before it was changed. The text in the list stays as it was.
    if (item->data(TypedRole).toBool() && HasWildcards(name) && !name.startsWith('|') && !name.startsWith('>'))
      name.prepend(RecurseChk->isChecked() ? '>' : '|');
    names << name;
  }
  return names;
}

void TZipAddFilesForm::showEvent(QShowEvent* event) {
  TGradientForm::showEvent(event);
  // The box starts empty without any textChanged signal, so the button's first state has to be set
  // here.
  AddWildCardBtn->setEnabled(!Wildcards->text().isEmpty());
}

// The comparison covers the whole name. When a name is already listed, the first row stays with
// its mark: a picked file typed again still counts as picked and gets no switch.
void TZipAddFilesForm::AddSelected(const QString& name, bool typed) {
  if (!SelectedFiles->findItems(name, Qt::MatchExactly).isEmpty()) return;
  // Giving the list as parent appends the item to it and makes the list its owner.
  auto* item = new QListWidgetItem(name, SelectedFiles);
  item->setData(TypedRole, typed);
}

void TZipAddFilesForm::SelectFilesBtnClick() {
  ui::TFileDialog dialog;
  dialog.Title = QStringLiteral("Select File(s) to be added");
  dialog.InitialDir = RootDir->text();
  dialog.MultiSelect = true;
  // Cancelling leaves the list as it was.
  if (!ui::Dialogs().OpenFile(dialog)) return;
  for (const QString& name : std::as_const(dialog.Files)) AddSelected(name, false);
}

void TZipAddFilesForm::AddWildCardBtnClick() {
  // The text is not empty here: the button is disabled for an empty box, and eventFilter checks
  // the button before it calls this. The box is cleared even when the name was a repeat and no row
  // was added.
  AddSelected(Wildcards->text(), true);
  Wildcards->clear();
  AddWildCardBtn->setEnabled(false);
}

void TZipAddFilesForm::RootDirBtnClick() {
  QString folder = RootDir->text();
  // The current root goes in as the starting value and the chosen folder comes back in the same
  // variable. setText then runs RootDirChange through textChanged.
  if (ui::Dialogs().SelectDirectory(folder)) RootDir->setText(folder);
}

void TZipAddFilesForm::RootDirChange() {
  RelativeDir->setEnabled(!RootDir->text().isEmpty() && SaveDirInfoChk->isChecked());
}

void TZipAddFilesForm::SaveDirInfoChkClick() {
  // The tick is removed before RelativeDir is disabled, as a disabled box would otherwise keep a
  // tick that can still be read and that the user could not clear.
  if (!SaveDirInfoChk->isChecked()) RelativeDir->setChecked(false);
  RootDirChange();
}

// Serves both the double click and the Delete key, so it works on the current row, which is -1
// when there is none. takeItem hands the item over to the caller, hence the delete.
void TZipAddFilesForm::SelectedFilesDblClick() {
  const int row = SelectedFiles->currentRow();
  if (row >= 0) delete SelectedFiles->takeItem(row);
}

// Returning true swallows the key; everything else goes on to the base class. With an empty
// wildcard box the button is disabled, so Enter is passed on as usual.
bool TZipAddFilesForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SelectedFiles && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    SelectedFilesDblClick();
    return true;
  }
  // Enter on a typed wildcard adds it, and must not also close the dialog through OK.
  if (watched == Wildcards && event->type() == QEvent::KeyPress && AddWildCardBtn->isEnabled()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      AddWildCardBtnClick();
      return true;
    }
  }
  return TGradientForm::eventFilter(watched, event);
}

void TZipAddFilesForm::OKBtnClick() {
  // The dialog stays open, as SetModalResult is not reached. Text still in the wildcard box does
  // not count until it has been added to the list.
  if (SelectedFiles->count() == 0) {
    QApplication::beep();
    ui::ShowMessage(QStringLiteral("No files selected !"));
    return;
  }
  SetModalResult(ui::mrOk);
}

}  // namespace kw::zip
