/*
 * Shows physical memory, page file and virtual memory in three like groups, each with a total, an
 * available amount, a percentage and a pie. MemoryGroup builds a group and hands back its widgets,
 * which the constructor stores in the form's members. FormCreate then takes a reading and passes
 * it to Show; the Refresh button repeats just that step. The members must therefore be set before
 * FormCreate first runs.
 */
#include "utilities/InfoMemFrm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "controls/SpeedButton.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"
#include "utilities/InfoLabels.h"
#include "utilities/Scope.h"
#include "utilities/SysInfo.h"

namespace kw::utilities {

using ui::Named;

namespace {

constexpr int kMemoryValueWidth = 130;

// Carries the widgets from MemoryGroup to the constructor. It owns nothing: the group box is their
// parent and deletes them.
struct TGroup {
  QLabel *total, *available, *third;
  TSimplePie* pie;
};

// A group box with Total and Available beside its pie, and the third value in a row of its own
// when it has a caption, else beside Available.
TGroup MemoryGroup(QWidget* parent, QVBoxLayout* into, const char* name, const char* title, const char* third,
                   const char* names[4]) {
  // The four entries of names become the object names of total, available, third and pie, in that
  // order. Those of the labels must begin with "Lbl", as FormCreate finds the labels to clear by
  // that prefix.
  auto* box = Named<QGroupBox>(name, QString::fromLatin1(title), parent);
  auto* grid = new QGridLayout;
  TGroup group;
  group.total = ValueRow(grid, box, "Total", names[0], kMemoryValueWidth);
  group.available = ValueRow(grid, box, "Available", names[1], kMemoryValueWidth);
  if (third != nullptr) {
    group.third = ValueRow(grid, box, third, names[2], kMemoryValueWidth);
  } else {
    group.third = ValueLabel(box, names[2], 80);
    int row = 0, column = 0, rows = 0, columns = 0;
    // The row is asked from the grid rather than assumed, so the third label stays beside
    // Available even if rows are added above it. Column 2 is the first one free after caption and
    // value.
    grid->getItemPosition(grid->indexOf(group.available), &row, &column, &rows, &columns);
    grid->addWidget(group.third, row, 2);
  }
  group.pie = Named<TSimplePie>(names[3], box);
  group.pie->setFixedSize(128, 64);
  group.pie->SetBasecolor(QColor(0x00, 0xFF, 0x00));  // lime
  group.pie->SetUsedcolor(QColor(0x80, 0x80, 0xFF));
  auto* layout = new QHBoxLayout(box);
  layout->addLayout(grid);
  layout->addSpacing(12);
  layout->addWidget(group.pie, 0, Qt::AlignVCenter);
  into->addWidget(box);
  return group;
}

QString Percent(quint64 part, quint64 whole) {
  // An empty whole gives "0.00 %" instead of a division by zero. The callers pass the available
  // amount, so the label tells what is left, while the pie tells what is used.
  return FormatN(whole == 0 ? 0 : double(part) * 100 / double(whole), 2) + QStringLiteral(" %");
}

// The share in use, whole percent; nothing to use shows full, as a drive without a medium does.
int UsedPercent(quint64 available, quint64 total) {
  // The available share is rounded before it is subtracted: 1 of 3 is 33.33, rounded to 33, so 67
  // is in use.
  return total == 0 ? 100 : 100 - int(std::lround(double(available) * 100 / double(total)));
}

}  // namespace

TInfoMemForm::TInfoMemForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("InfoMemForm"));
  setWindowTitle(QStringLiteral("  Memory Information"));

  auto* layout = new QVBoxLayout(this);
  // The array is read only during the call, so a local one is enough.
  const char* physical[] = {"LblPhysTotal", "LblPhysAvail", "LblGlobalLoad", "PieGlobalLoad"};
  const TGroup phys = MemoryGroup(this, layout, "GpBxPhysical", "Physical Memory", "Global Load", physical);
  const char* page[] = {"LblPageTotal", "LblPageAvail", "LblPagePercent", "PiePageFile"};
  const TGroup pageFile = MemoryGroup(this, layout, "GpBxPageFile", "Page File", nullptr, page);
  const char* virt[] = {"LblVirtTotal", "LblVirtAvail", "LblVirtPercent", "PieVirtual"};
  const TGroup virtualMemory = MemoryGroup(this, layout, "GpBxVirtual", "Virtual Memory", nullptr, virt);
  LblPhysTotal = phys.total;
  LblPhysAvail = phys.available;
  LblGlobalLoad = phys.third;
  PieGlobalLoad = phys.pie;
  LblPageTotal = pageFile.total;
  LblPageAvail = pageFile.available;
  LblPagePercent = pageFile.third;
  PiePageFile = pageFile.pie;
  LblVirtTotal = virtualMemory.total;
  LblVirtAvail = virtualMemory.available;
  LblVirtPercent = virtualMemory.third;
  PieVirtual = virtualMemory.pie;

  BtnRefresh = SpeedButton(this, "BtnRefresh", QStringLiteral("Refresh"), "view-refresh");
  BtnExit = SpeedButton(this, "BtnExit", QStringLiteral("Exit"), "application-exit");  // the main window's glyph
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnRefresh);
  buttons->addStretch();
  buttons->addWidget(BtnExit);
  layout->addLayout(buttons);
  // Ties the window to the layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(BtnRefresh, &QToolButton::clicked, this, &TInfoMemForm::BtnRefreshClick);
  connect(BtnExit, &QToolButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  FormCreate();
}

void TInfoMemForm::BtnRefreshClick() { FormCreate(); }

// Serves both the first display and each refresh. On the first run it is called from the
// constructor, so an error message appears before the window does.
void TInfoMemForm::FormCreate() {
  try {
    // The reading is complete before Show begins, so a failure there cannot leave new and old
    // values mixed in the labels.
    Show(GlobalMemoryStatus());
  } catch (const ESysInfo& e) {
    // The captions made by ValueRow have no object name, so the prefix test leaves them in place
    // and empties the values alone.
    for (QLabel* label : findChildren<QLabel*>(QString(), Qt::FindChildrenRecursively))
      if (label->objectName().startsWith(QLatin1String("Lbl"))) label->clear();
    ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtError, ui::mbOK);
  }
}

void TInfoMemForm::Show(const TMemoryStatus& status) {
  LblPhysTotal->setText(Megabytes(status.TotalPhys));
  LblPhysAvail->setText(Megabytes(status.AvailPhys));
  PieGlobalLoad->SetPosition(status.MemoryLoad);
  // The text is read back from the pie, so label and gauge agree on the same number. This requires
  // SetPosition to come first. Unlike the two percentages below, this one is the load and not the
  // available share.
  LblGlobalLoad->setText(QString::number(PieGlobalLoad->Position()) + QStringLiteral(" %"));
  LblPageTotal->setText(Megabytes(status.TotalPageFile));
  LblPageAvail->setText(Megabytes(status.AvailPageFile));
  // With a quarter of the page file available the pie stands at 75 and the label reads 25 with two
  // decimals. A system with no page file shows a full pie and zero percent available.
  PiePageFile->SetPosition(UsedPercent(status.AvailPageFile, status.TotalPageFile));
  LblPagePercent->setText(Percent(status.AvailPageFile, status.TotalPageFile));
  LblVirtTotal->setText(Megabytes(status.TotalVirtual));
  LblVirtAvail->setText(Megabytes(status.AvailVirtual));
  PieVirtual->SetPosition(UsedPercent(status.AvailVirtual, status.TotalVirtual));
  LblVirtPercent->setText(Percent(status.AvailVirtual, status.TotalVirtual));
}

void ShowInfoMemForm(QWidget* owner) {
  TInfoMemForm form(owner);
  ShowCentred(form);
}

}  // namespace kw::utilities
