/*
 * Builds the system information window and fills it in two stages: names, folders and processor
 * details are read during construction, while the speed arrives later from a second thread. The
 * constructor makes the labels, then calls FormCreate, which fills them and starts measuring_.
 * That thread leaves its result in qpCPU and posts ShowSpeed to the window's own thread. The
 * destructor and the thread share stopMeasuring_, so closing the window cuts the measurement
 * short.
 */
#include "utilities/InfoSysFrm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/SpeedButton.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"
#include "utilities/InfoLabels.h"
#include "utilities/SysInfo.h"

namespace kw::utilities {

using ui::Named;

TInfoSysForm::TInfoSysForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("InfoSysForm"));
  setWindowTitle(QStringLiteral("  System Information"));

  auto* system = new QGridLayout;
  LblUserName = ValueRow(system, this, "User Name:", "LblUserName", 300);
  LblComputerName = ValueRow(system, this, "Computer Name:", "LblComputerName", 300);
  LblWindows = ValueRow(system, this, "Windows:", "LblWindows", 300);
  LblVersion = ValueRow(system, this, "Version:", "LblVersion", 300);
  LblBuild = ValueRow(system, this, "Build:", "LblBuild", 300);
  LblWindowsDir = ValueRow(system, this, "Windows Dir:", "LblWindowsDir", 300);
  LblTempDir = ValueRow(system, this, "Temp Dir:", "LblTempDir", 300);

  auto* cpuBox = Named<QGroupBox>("GroupBox1", QStringLiteral("CPU Information"), this);
  auto* cpu = new QGridLayout(cpuBox);
  LblCpuCount = ValueRow(cpu, cpuBox, "No. of CPU's:", "LblCpuCount", 80);
  LblCpuType = ValueRow(cpu, cpuBox, "Type:", "LblCpuType", 300);
  LblCpuVendor = ValueRow(cpu, cpuBox, "Vendor:", "LblCpuVendor", 300);
  LblCpuSpeed = ValueRow(cpu, cpuBox, "Speed:", "LblCpuSpeed", 120);
  // A grid item without an alignment fills its whole cell; aligned left, these two keep their own
  // narrower width.
  for (QLabel* narrow : {LblCpuCount, LblCpuSpeed}) cpu->setAlignment(narrow, Qt::AlignLeft);
  CkBxMMX = Named<QCheckBox>("CkBxMMX", QStringLiteral("MMX"), cpuBox);
  CkBxOverDrive = Named<QCheckBox>("CkBxOverDrive", QStringLiteral("OverDrive"), cpuBox);
  auto* flags = new QHBoxLayout;
  flags->addWidget(CkBxMMX);
  flags->addWidget(CkBxOverDrive);
  flags->addStretch();
  // rowCount() is the index of the first row past those in use, so the flags land below the speed.
  cpu->addLayout(flags, cpu->rowCount(), 1);

  BtnExit = SpeedButton(this, "BtnExit", QStringLiteral("Exit"), "application-exit");  // the main window's glyph
  BtnExit->setText(QStringLiteral("&Exit"));
  BtnExit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto* exitRow = new QHBoxLayout;
  exitRow->addStretch();
  exitRow->addWidget(BtnExit);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(system);
  layout->addWidget(cpuBox);
  layout->addLayout(exitRow);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The flags only show what the processor has: a click never sets them.
  for (QCheckBox* box : {CkBxMMX, CkBxOverDrive})
    connect(box, &QCheckBox::clicked, box, [box] { box->setChecked(false); });
  connect(BtnExit, &QToolButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  FormCreate();
}

void TInfoSysForm::FormCreate() {
  LblUserName->setText(GetUserName());
  LblComputerName->setText(GetComputerName());
  const TVersionInfo version = GetVersionEx();
  LblWindows->setText(version.Platform);
  LblVersion->setText(version.Version);
  LblBuild->setText(version.Build);
  LblWindowsDir->setText(GetWindowsDirectory());
  LblTempDir->setText(GetTempPath());

  LblCpuCount->setText(QString::number(qpCPU.Count()));
  LblCpuType->setText(qpCPU.Fullname());
  LblCpuVendor->setText(qpCPU.Vendor());
  CkBxMMX->setChecked(qpCPU.MMX());
  CkBxOverDrive->setChecked(qpCPU.OverDrive());
  // A second of busy waiting on the window's thread would freeze every window of the program.
  // Only the speed is written meanwhile, and read after the thread has said it is done.
  measuring_ = std::thread([this] {
    // The flag's address is passed so that the destructor can end the measurement from the
    // window's thread.
    qpCPU.MeasureSpeed(1000, &stopMeasuring_);
    // Widgets may be touched on the window's thread alone, so the call is queued to it.
    if (!stopMeasuring_) QMetaObject::invokeMethod(this, &TInfoSysForm::ShowSpeed, Qt::QueuedConnection);
  });
}

// A window closed before the end stops the measurement; a result posted after it was closed goes
// with the window.
TInfoSysForm::~TInfoSysForm() {
  // The flag goes up before the join, or closing would wait out the whole measurement. The join
  // must finish before the members go: the thread uses qpCPU and this flag, and destroying a
  // joinable std::thread ends the program.
  stopMeasuring_ = true;
  if (measuring_.joinable()) measuring_.join();
}

void TInfoSysForm::ShowSpeed() {
  // Posting this call is the thread's last step, so the join is short, and the destructor then
  // finds nothing left to join.
  if (measuring_.joinable()) measuring_.join();
  // A speed of 2400 shows as "2400 MHz"; zero or less shows as "Unknown".
  LblCpuSpeed->setText(qpCPU.Speed() > 0 ? QString::number(qpCPU.Speed()) + QStringLiteral(" MHz")
                                         : QStringLiteral("Unknown"));
}

void ShowInfoSysForm(QWidget* owner) {
  TInfoSysForm form(owner);
  ShowCentred(form);
}

}  // namespace kw::utilities
