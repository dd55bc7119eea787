/*
 * Builds the dialog that asks where an archive's entries go, which of them are taken and how they
 * are written. The constructor makes the named controls in three group boxes, gives them their
 * defaults and connects the buttons; OK and Cancel do no more than set the modal result. No entry
 * is extracted and no input is checked here: the caller fills the public controls before it shows
 * the dialog and reads them after mrOk.
 */
#include "zip/ui/ZipExtractFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

namespace kw::zip {

using ui::Named;

TZipExtractForm::TZipExtractForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("ZipExtractForm"));
  setWindowTitle(QStringLiteral("  Extract Files"));
  resize(438, 159);

  auto* destGroup = Named<QGroupBox>("GroupBox1", QStringLiteral("Extract to:"), this);
  DestDir = Named<QLineEdit>("DestDir", destGroup);
  DirBtn = Named<QToolButton>("DirBtn", destGroup);
  DirBtn->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  auto* destLayout = new QHBoxLayout(destGroup);
  destLayout->addWidget(DestDir);
  destLayout->addWidget(DirBtn);

  auto* filesGroup = Named<QGroupBox>("GroupBox2", QStringLiteral("Files To Extract"), this);
  AllFilesRBtn = Named<QRadioButton>("AllFilesRBtn", QStringLiteral("All Files"), filesGroup);
  SelectedFiles = Named<QRadioButton>("SelectedFiles", QStringLiteral("Selected Files"), filesGroup);
  UseMask = Named<QRadioButton>("UseMask", QStringLiteral("Use Mask"), filesGroup);
  ExtractMask = Named<QLineEdit>("ExtractMask", QStringLiteral("*.*"), filesGroup);
  // The three radio buttons have filesGroup as their parent, so Qt keeps them exclusive: a caller
  // checks the one it wants and the others go off by themselves.
  AllFilesRBtn->setChecked(true);
  auto* filesLayout = new QGridLayout(filesGroup);
  filesLayout->addWidget(AllFilesRBtn, 0, 0);
  filesLayout->addWidget(SelectedFiles, 1, 0);
  filesLayout->addWidget(UseMask, 2, 0);
  filesLayout->addWidget(ExtractMask, 2, 1);

  auto* optionsGroup = Named<QGroupBox>("GroupBox3", QStringLiteral("Options"), this);
  Overwrite = Named<QComboBox>("Overwrite", optionsGroup);
  // The caller casts the chosen index to the overwrite mode, so the order of these items is part
  // of the contract: index 0 is Prompt, 1 is Always, 2 is Never.
  Overwrite->addItems({QStringLiteral("Prompt"), QStringLiteral("Always"), QStringLiteral("Never")});
  Password = Named<QLineEdit>("Password", optionsGroup);
  Password->setEchoMode(QLineEdit::Password);
  RecreateDir = Named<QCheckBox>("RecreateDir", QStringLiteral("Recreate Original Directories"), optionsGroup);
  RetainAttributesChk = Named<QCheckBox>("RetainAttributesChk", QStringLiteral("Retain Original Attributes"), optionsGroup);
  RetainAttributesChk->setChecked(true);
  auto* optionsLayout = new QGridLayout(optionsGroup);
  optionsLayout->addWidget(new QLabel(QStringLiteral("Overwrite:"), optionsGroup), 0, 0);
  optionsLayout->addWidget(Overwrite, 0, 1);
  optionsLayout->addWidget(new QLabel(QStringLiteral("Password:"), optionsGroup), 1, 0);
  optionsLayout->addWidget(Password, 1, 1);
  optionsLayout->addWidget(RecreateDir, 2, 0, 1, 2);
  optionsLayout->addWidget(RetainAttributesChk, 3, 0, 1, 2);

  auto* ok = Named<QPushButton>("OKBtn", style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  ok->setDefault(true);
  auto* cancel = Named<QPushButton>("CancelBtn", style()->standardIcon(QStyle::SP_DialogCancelButton),
                                    QStringLiteral("Cancel"), this);
  connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
  connect(DirBtn, &QToolButton::clicked, this, &TZipExtractForm::DirBtnClick);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(destGroup, 1);
  top->addLayout(buttons);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(filesGroup);
  bottom->addWidget(optionsGroup, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(bottom);
}

// Passes the line's text in and takes the chosen folder back through the same variable. When the
// user gives up the choice, the line keeps what was typed.
void TZipExtractForm::DirBtnClick() {
  QString folder = DestDir->text();
  if (ui::Dialogs().SelectDirectory(folder)) DestDir->setText(folder);
}

}  // namespace kw::zip
