/*
 * Shows the properties and the space of one mounted drive at a time. The constructor makes a
 * button for each drive, with the same index used in drives_, in DriveButtons and as the button's
 * id in the group, and that index is all a click passes on. DriveButtonClick then reads the drive
 * anew and fills the labels and the pie, so clicking the current drive again refreshes it. The
 * list of drives itself is taken once, when the window is made.
 */
#include "utilities/InfoDrivesFrm.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/Named.h"
#include "utilities/ConvertFrm.h"
#include "utilities/InfoLabels.h"
#include "utilities/Scope.h"

namespace kw::utilities {

using ui::Named;

namespace {

constexpr int kDriveValueWidth = 280;

// The size of a cluster is bytes per sector times sectors per cluster. With 512 and 8, 1000
// clusters are 4096000 bytes or 3.90625 megabytes, which rounds to 3.9063. The product is taken in
// double, so a large cluster count does not overflow an integer there.
QString Megabytes4(qint64 clusters, const TDiskFreeSpace& space) {
  const double megabytes = double(clusters) * double(space.BytesPerSector * space.SectorsPerCluster) / (1 << 20);
  return FloatToStr(std::round(megabytes * 10000) / 10000) + QStringLiteral(" Mb");
}

}  // namespace

TInfoDrivesForm::TInfoDrivesForm(QWidget* owner, QList<TMountedDrive> drives)
    : TGradientForm(owner), drives_(std::move(drives)) {
  setObjectName(QStringLiteral("InfoDrivesForm"));
  setWindowTitle(QStringLiteral("  Drives Information"));

  PnlDrives = Named<QFrame>("PnlDrives", this);
  PnlDrives->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(PnlDrives);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(6);
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  for (int i = 0; i < drives_.size(); ++i) {
    auto* button = new QToolButton(PnlDrives);
    button->setObjectName(QStringLiteral("DriveButton%1").arg(i));
    QString caption = drives_[i].Root;  // paths keep their case
    // A single ampersand in a button's text marks a shortcut key and is not drawn, so it is
    // doubled. This changes the copy only; drives_ keeps the real path.
    button->setText(caption.replace(QLatin1Char('&'), QLatin1String("&&")));
    button->setToolTip(ui::PlainToolTip(drives_[i].Device));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setMinimumSize(30, 28);
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    // Measured after the bold font is set, since bold text is wider. Long paths widen the button,
    // and short ones keep 30 pixels.
    button->setMinimumWidth(std::max(30, button->sizeHint().width()));
    // The id must equal the index in drives_, because DriveButtonClick receives it from idClicked
    // and looks up both lists with it.
    group_->addButton(button, i);
    row->addWidget(button);
    DriveButtons.append(button);
  }
  row->addStretch();
  auto* scroller = new QScrollArea(this);
  scroller->setWidget(PnlDrives);
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Room for the horizontal scroll bar is always included, so that it does not cover the buttons
  // when many drives make it appear. The height is taken once the buttons are in the panel, as
  // they determine its size hint.
  scroller->setFixedHeight(PnlDrives->sizeHint().height() + scroller->horizontalScrollBar()->sizeHint().height());

  auto* facts = new QGridLayout;
  const auto fact = [&](const char* caption, const char* name) {
    return ValueRow(facts, this, caption, name, kDriveValueWidth);
  };
  LblDriveType = fact("Drive Type", "LblDriveType");
  LblVolumeName = fact("Volume Name", "LblVolumeName");
  LblSerialNumber = fact("Serial Number", "LblSerialNumber");
  LblBytesPerSector = fact("Bytes / Sector", "LblBytesPerSector");
  LblSectorsPerCluster = fact("Sectors / Cluster", "LblSectorsPerCluster");
  LblTotalSpace = fact("Total Space", "LblTotalSpace");
  LblFreeSpace = fact("Free Space", "LblFreeSpace");

  PieChart = Named<TSimplePie>("PieChart", this);
  PieChart->setFixedSize(157, 118);
  PieChart->SetPosition(100);
  PieChart->SetBasecolor(QColor(0x00, 0xFF, 0x00));  // lime
  PieChart->SetUsedcolor(QColor(0x80, 0x80, 0xFF));
  LblFreePercent = ValueLabel(this, "LblFreePercent", 80);
  auto* pie = new QVBoxLayout;
  pie->addWidget(PieChart, 0, Qt::AlignHCenter);
  pie->addWidget(LblFreePercent, 0, Qt::AlignHCenter);
  pie->addStretch();

  BtnOK = Named<QPushButton>("BtnOK", style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  BtnOK->setDefault(true);
  auto* body = new QHBoxLayout;
  body->addLayout(facts);
  body->addSpacing(12);
  body->addLayout(pie);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOK);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroller);
  layout->addLayout(body);
  layout->addLayout(buttons);

  // idClicked is emitted for clicks and not for setChecked, so checking a button in
  // DriveButtonClick does not call it again. The first drive needs a direct call for the same
  // reason, made last because it writes to the labels and the pie.
  connect(group_, &QButtonGroup::idClicked, this, &TInfoDrivesForm::DriveButtonClick);
  connect(BtnOK, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  // The window opens on the first drive rather than on empty fields.
  if (!drives_.isEmpty()) DriveButtonClick(0);
}

void TInfoDrivesForm::DriveButtonClick(int index) {
  if (index < 0 || index >= drives_.size()) return;
  const TMountedDrive& drive = drives_[index];
  // Needed for the call from the constructor, where no click has checked the button. The exclusive
  // group unchecks the previous one.
  DriveButtons[index]->setChecked(true);
  LblDriveType->setText(DriveTypeText(GetDriveType(drive)));
  // The lambda limits the hold to the reading of the volume: the hold ends when it returns, before
  // the remaining labels are filled. Draining has to happen while the hold still exists.
  const TVolumeInformation volume = [&] {
    // The label may be read by a program, whose run lets events in; nothing can pick another
    // drive or close the window meanwhile.
    const ui::TInputHold hold;
    TVolumeInformation read = GetVolumeInformation(drive);
    // A click given while the program ran meets the hold, never the window after it.
    ui::TInputHold::Drain();
    return read;
  }();
  LblVolumeName->setText(volume.Name);
  LblSerialNumber->setText(volume.Serial);
  const std::optional<TDiskFreeSpace> space = GetDiskFreeSpace(drive);
  // Without space figures the fields of the previous drive must not remain, so they are emptied
  // and the pie shows full. The type, name and serial number set above stay.
  if (!space) {
    for (QLabel* label : {LblBytesPerSector, LblSectorsPerCluster, LblTotalSpace, LblFreeSpace, LblFreePercent})
      label->clear();
    PieChart->SetPosition(100);
    return;
  }
  LblBytesPerSector->setText(QString::number(space->BytesPerSector));
  LblSectorsPerCluster->setText(QString::number(space->SectorsPerCluster));
  LblTotalSpace->setText(Megabytes4(space->TotalClusters, *space));
  LblFreeSpace->setText(Megabytes4(space->FreeClusters, *space));
  // The percentage is rounded once and the pie gets its complement, so the two add up to 100: 250
  // free clusters of 1000 show "25 %" and put the pie at 75.
  const int free = int(std::lround(double(space->FreeClusters) * 100 / double(space->TotalClusters)));
  LblFreePercent->setText(QString::number(free) + QStringLiteral(" %"));
  PieChart->SetPosition(100 - free);
}

void ShowInfoDrivesForm(QWidget* owner) {
  TInfoDrivesForm form(owner);
  ShowCentred(form);
}

}  // namespace kw::utilities
