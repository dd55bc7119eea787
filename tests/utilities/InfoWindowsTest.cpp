// The computer information windows, driven headless, beside what the system's programs show.
#include <algorithm>
#include <gmock/gmock.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "platform/core/LongAction.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/TestSupport.h"
#include "tests/utilities/VolumeImage.h"
#include "utilities/ConvertFrm.h"
#include "utilities/InfoDrivesFrm.h"
#include "utilities/InfoLabels.h"
#include "utilities/InfoMemFrm.h"
#include "utilities/InfoSysFrm.h"
#include "utilities/InfoVidFrm.h"
#include "utilities/Scope.h"

namespace kw::utilities {
namespace {

using test::RunProgram;

// The number in a label such as "1,234.56 Mb" or "12 %".
double Number(const QLabel* label) {
  // Takes the comma as the thousands separator and the point as the decimal sign, so "1,234.56 Mb"
  // gives 1234.56. It fits only labels written in such a locale; an empty label gives 0.
  QString text = label->text();
  text.remove(',');
  return text.section(' ', 0, 0).toDouble();
}

TEST(InfoSysForm, ShowsTheSystemAndTheMeasuredProcessor) {
  TInfoSysForm form;
  EXPECT_EQ(form.windowTitle(), "  System Information");
  EXPECT_EQ(form.LblUserName->text(), QString::fromLocal8Bit(RunProgram("id", {"-un"}).out.trimmed()));
  EXPECT_EQ(form.LblComputerName->text(), QString::fromLocal8Bit(RunProgram("hostname", {}).out.trimmed()));
  EXPECT_EQ(form.LblBuild->text(), QString::fromLocal8Bit(RunProgram("uname", {"-r"}).out.trimmed()));
  EXPECT_EQ(form.LblCpuCount->text(),
            QString::fromLocal8Bit(RunProgram("getconf", {"_NPROCESSORS_ONLN"}).out.trimmed()));
  EXPECT_EQ(form.LblCpuType->text(), form.qpCPU.Fullname());
  EXPECT_EQ(form.LblCpuVendor->text(), form.qpCPU.Vendor());
  // The speed comes when measured; the window answers meanwhile.
  QTRY_VERIFY_WITH_TIMEOUT(!form.LblCpuSpeed->text().isEmpty(), 120000);
  EXPECT_EQ(form.LblCpuSpeed->text(), QString::number(form.qpCPU.qpCPUInfo().RawSpeed()) + " MHz");
  EXPECT_GT(form.qpCPU.Speed(), 0);
  // The spaces make it the whole flag: "mmxext" alone does not count.
  const bool mmx = test::ReadFile("/proc/cpuinfo").contains(" mmx ");
  EXPECT_EQ(form.CkBxMMX->isChecked(), mmx);

  // The boxes only show: a click never leaves one checked.
  for (QCheckBox* box : {form.CkBxMMX, form.CkBxOverDrive}) {
    // Two clicks cover both starting states: a box that toggled would end up checked after the
    // first click if it began clear, and after the second if it began checked.
    box->click();
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_FALSE(box->isChecked());
  }
  // Shown first, since a window that was never shown would pass the check for being hidden without
  // the button doing anything.
  form.show();
  QTest::mouseClick(form.BtnExit, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

// The memory in use as free shows it, in per cent of the total.
double UsedPercent() {
  // Row 1 of the output is memory, with the total in column 1 and the available bytes in column 6.
  // Use is the total less the available, not free's own "used" column: 8000 in total with 6000
  // available is 25 per cent.
  const QList<QByteArray> mem = RunProgram("free", {"-b"}).out.split('\n').value(1).simplified().split(' ');
  return 100.0 * double(mem.value(1).toULongLong() - mem.value(6).toULongLong()) / double(mem.value(1).toULongLong());
}

// Other programs allocate while the form reads: its figure must lie within what free showed just
// before and just after the reading.
void ExpectBetween(double shown, double before, double after) {
  // Use may rise or fall between the two readings, hence min and max. The extra point on each side
  // allows for figures rounded to whole per cents: readings of 40.2 and 41.0 accept 39.2 to 42.0.
  EXPECT_GE(shown, std::min(before, after) - 1) << before << " .. " << after;
  EXPECT_LE(shown, std::max(before, after) + 1) << before << " .. " << after;
}

TEST(InfoMemForm, ShowsWhatFreeShowsAndRefreshReadsAgain) {
  // The form reads memory while it is constructed, so the two readings must stand directly around
  // that line.
  const double usedBefore = UsedPercent();
  TInfoMemForm form;
  const double usedAfter = UsedPercent();
  EXPECT_EQ(form.windowTitle(), "  Memory Information");
  // Only the totals are used from these later runs, because they hold still while the amounts in
  // use keep changing.
  const QList<QByteArray> mem = RunProgram("free", {"-b"}).out.split('\n').value(1).simplified().split(' ');
  const QList<QByteArray> swap = RunProgram("free", {"-b"}).out.split('\n').value(2).simplified().split(' ');
  ASSERT_GE(mem.size(), 7);
  ASSERT_GE(swap.size(), 4);
  const quint64 total = mem[1].toULongLong();
  const quint64 swapTotal = swap[1].toULongLong();
  EXPECT_EQ(form.LblPhysTotal->text(), Megabytes(total));
  EXPECT_EQ(form.LblPageTotal->text(), Megabytes(swapTotal));
  EXPECT_EQ(form.LblVirtTotal->text(), Megabytes(total + swapTotal));
  // The label gives available megabytes, which are turned into the per cent in use: 2048 available
  // of 8192 is 100 - 25 = 75.
  ExpectBetween(100.0 - 100.0 * Number(form.LblPhysAvail) / (double(total) / (1 << 20)), usedBefore, usedAfter);
  EXPECT_EQ(form.LblGlobalLoad->text(), QString::number(form.PieGlobalLoad->Position()) + " %");
  ExpectBetween(form.PieGlobalLoad->Position(), usedBefore, usedAfter);
  // The pie shows the used share and the label the available one, so they add up to 100; the half
  // point is the pie's rounding to a whole number.
  EXPECT_NEAR(form.PieVirtual->Position(), 100 - Number(form.LblVirtPercent), 0.5);
  if (swapTotal == 0) {
    // Nothing to use shows full, as a drive without a medium does.
    EXPECT_EQ(form.LblPagePercent->text(), "0.00 %");
    EXPECT_EQ(form.PiePageFile->Position(), 100);
  }
  for (const TSimplePie* pie : {form.PieGlobalLoad, form.PiePageFile, form.PieVirtual}) {
    EXPECT_EQ(pie->Basecolor(), QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(pie->Usedcolor(), QColor(0x80, 0x80, 0xFF));
  }

  // Each percentage stands beside the Available it belongs to.
  form.show();
  // Geometry is relative to the parent widget, so the heights can be compared only when both
  // labels have the same parent.
  for (auto [percent, available] : {std::pair{form.LblPagePercent, form.LblPageAvail},
                                    std::pair{form.LblVirtPercent, form.LblVirtAvail}}) {
    EXPECT_EQ(percent->parentWidget(), available->parentWidget());
    EXPECT_EQ(percent->geometry().center().y(), available->geometry().center().y()) << percent->objectName().toStdString();
  }

  // Marks the old contents so that the checks after the click can pass only if Refresh writes
  // these labels and the pie anew.
  for (QLabel* label : {form.LblPhysTotal, form.LblPageAvail, form.LblVirtPercent}) label->setText("stale");
  form.PieGlobalLoad->SetPosition(0);
  const double refreshBefore = UsedPercent();
  form.BtnRefresh->click();
  const double refreshAfter = UsedPercent();
  EXPECT_EQ(form.LblPhysTotal->text(), Megabytes(total));
  EXPECT_NE(form.LblPageAvail->text(), "stale");
  EXPECT_NE(form.LblVirtPercent->text(), "stale");
  ExpectBetween(form.PieGlobalLoad->Position(), refreshBefore, refreshAfter);
}

TEST(InfoDrivesForm, EachButtonShowsItsDriveAsDfDoes) {
  TInfoDrivesForm form;
  EXPECT_EQ(form.windowTitle(), "  Drives Information");
  EXPECT_EQ(form.PieChart->size(), QSize(157, 118));
  const QList<TMountedDrive> drives = GetLogicalDrives();
  // Buttons stand in the order of the drives, which lets an index into one list pick from the
  // other below.
  ASSERT_EQ(form.DriveButtons.size(), drives.size());
  // It opens on the first drive.
  ASSERT_FALSE(form.DriveButtons.isEmpty());
  EXPECT_TRUE(form.DriveButtons[0]->isChecked());
  EXPECT_FALSE(form.LblDriveType->text().isEmpty());
  const int root =
      int(std::find_if(drives.begin(), drives.end(), [](auto& d) { return d.Root == "/"; }) - drives.begin());
  // Without a drive mounted at "/", the search gives drives.size(), which is no valid button
  // index.
  ASSERT_LT(root, drives.size());
  QToolButton* button = form.DriveButtons[root];
  EXPECT_EQ(button->text(), "/");
  EXPECT_TRUE(button->font().bold());
  button->click();
  EXPECT_TRUE(button->isChecked());

  const QList<QByteArray> df =
      RunProgram("df", {"-B1", "--output=size,avail", "/"}).out.split('\n').value(1).simplified().split(' ');
  const double size = df.value(0).toDouble();
  const double avail = df.value(1).toDouble();
  // The size of a mounted file system holds still, so the text must match exactly, in megabytes
  // rounded to four decimals: 1500000 bytes are 1.4305.
  EXPECT_EQ(form.LblTotalSpace->text(), FloatToStr(std::round(size / (1 << 20) * 10000) / 10000) + " Mb");
  // Free space moves while other programs write, so it may differ by one per cent of the drive and
  // 64 Mb more: 1064 Mb on a drive of 100000 Mb.
  EXPECT_NEAR(Number(form.LblFreeSpace), avail / (1 << 20), size / (1 << 20) * 0.01 + 64);
  const int free = int(Number(form.LblFreePercent));
  EXPECT_NEAR(free, avail * 100 / size, 1.5);
  // Compared with the form's own label, not with df, so both come from the same reading and must
  // agree exactly.
  EXPECT_EQ(form.PieChart->Position(), 100 - free);
  // Sectors are checked through their product, the file system's block size as stat gives it: 512
  // bytes times 8 sectors would be 4096.
  EXPECT_EQ(Number(form.LblBytesPerSector) * Number(form.LblSectorsPerCluster),
            RunProgram("stat", {"-f", "-c", "%S", "/"}).out.trimmed().toDouble());
  EXPECT_FALSE(form.LblDriveType->text().isEmpty());

  // Another button takes the first one's place.
  if (form.DriveButtons.size() > 1) {
    // Any button but the root's will do: the second when the root is first, otherwise the first.
    form.DriveButtons[root == 0 ? 1 : 0]->click();
    EXPECT_FALSE(button->isChecked());
  }
}

TEST(InfoDrivesForm, DriveWithoutMediumEmptiesTheFactsAndShowsTheFullPie) {
  // The drives are given here, so the test does not depend on what the machine has mounted: "/"
  // exists and fills the facts, while the second folder does not exist.
  TInfoDrivesForm form(nullptr, {{"/", "/dev/root", "ext4"}, {"/nonexistent/floppy", "/dev/fd-none", "vfat"}});
  ASSERT_EQ(form.DriveButtons.size(), 2);
  EXPECT_TRUE(form.DriveButtons[0]->isChecked());  // shown at once
  EXPECT_FALSE(form.LblTotalSpace->text().isEmpty());
  // Below full at first, so that the 100 at the end must come from the second button.
  EXPECT_LT(form.PieChart->Position(), 100);
  form.DriveButtons[1]->click();
  EXPECT_EQ(form.DriveButtons[1]->text(), "/nonexistent/floppy");
  EXPECT_EQ(form.LblDriveType->text(), "Can not determine");
  for (QLabel* label : {form.LblVolumeName, form.LblSerialNumber, form.LblBytesPerSector, form.LblSectorsPerCluster,
                        form.LblTotalSpace, form.LblFreeSpace, form.LblFreePercent})
    EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
  EXPECT_EQ(form.PieChart->Position(), 100);
}

// Reading a label with blkid lets events in: meanwhile the windows take no input, nothing timed
// starts, and another drive button clicked then is not taken, not even after the probe.
TEST(InfoDrivesForm, TheLabelProbeHoldsTheWindowsInput) {
  // A real ext4 image gives blkid a label to find. Its mount folder does not exist, and the form
  // opens on the first drive, so the image's label is wanted only once the second button is
  // clicked.
  QTemporaryDir dir;
  const QString image = dir.filePath("volume.img");
  ASSERT_NO_FATAL_FAILURE(test::MakeExt4Image(image, {"-L", "Probed"}));
  TInfoDrivesForm form(nullptr, {{"/", "/dev/root", "ext4"}, {"/nonexistent/mount", image, "ext4"}});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The queued call belongs to this object and goes with it, so a call still pending when the test
  // ends cannot reach the locals it refers to.
  QObject watch;
  std::optional<bool> heldInside;
  std::function<void()> look = [&] {
    heldInside = ui::TInputHold::Holds(form.DriveButtons[0]) && kw::core::LongActionRunning();
    // The click is queued from inside the probe, aimed at the first drive's button, while input is
    // held.
    test::QueueClick(form.DriveButtons[0]);
  };
  // Queued, not called: it runs when events are next handled, which should be during the probe
  // inside the click below.
  QMetaObject::invokeMethod(&watch, look, Qt::QueuedConnection);
  form.DriveButtons[1]->click();
  // Lets through whatever input is still waiting. Had the click been kept instead of dropped, the
  // first drive would be chosen now and the checks on the label and the second button would fail.
  test::DeliverQueuedInput();
  ASSERT_TRUE(heldInside.has_value()) << "the probe let no events in";
  EXPECT_TRUE(*heldInside);
  EXPECT_EQ(form.LblVolumeName->text(), "Probed");
  EXPECT_TRUE(form.DriveButtons[1]->isChecked());
  EXPECT_FALSE(ui::TInputHold::Holds(form.DriveButtons[0]));
}

TEST(InfoVidForm, ShowsTheScreenAndItsFontSize) {
  TInfoVidForm form;
  EXPECT_EQ(form.windowTitle(), "  Video Information");
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Qt gives the size in logical pixels, the label shows physical ones: 1280 x 720 at a ratio of
  // 1.5 is 1920 x 1080.
  const QSize pixels = screen->size() * screen->devicePixelRatio();
  EXPECT_EQ(form.LblResolution->text(), QString("%1  X  %2").arg(pixels.width()).arg(pixels.height()));
  EXPECT_EQ(form.LblFontSize->text(), FontSizeText(int(std::lround(screen->logicalDotsPerInch()))));
  EXPECT_EQ(FontSizeText(96), "Small Fonts");
  EXPECT_EQ(FontSizeText(120), "Large Fonts");
  // Only 96 and 120 have names of their own here; values above and below them both count as
  // custom.
  EXPECT_EQ(FontSizeText(144), "Custom Font Size");
  EXPECT_EQ(FontSizeText(72), "Custom Font Size");
}

TEST(InfoWindows, OpenInTheMiddleOfTheScreen) {
  ui::TScriptedDialogs script;
  QStringList shown;
  // One scripted answer for each of the three windows opened below.
  for (int i = 0; i < 3; ++i)
    script.OnModal([&](QDialog& dialog) {
      const QPoint middle = dialog.screen()->availableGeometry().center();
      // Within the window frame's few pixels, which the desktop adds on showing.
      EXPECT_LE((dialog.geometry().center() - middle).manhattanLength(), 10) << dialog.windowTitle().toStdString();
      shown << dialog.windowTitle();
      return int(ui::mrOk);
    });
  ShowInfoVidForm();
  ShowInfoMemForm();
  ShowInfoDrivesForm();
  // Proves the order and also that each handler ran; otherwise the position checks inside them
  // could be passed over unnoticed.
  EXPECT_EQ(shown, (QStringList{"  Video Information", "  Memory Information", "  Drives Information"}));
}

TEST(InfoDrivesForm, AnAmpersandInAFolderNameIsShownAsItStands) {
  TInfoDrivesForm form(nullptr, {{"/media/Tom & Jerry", "/dev/sdz1", "vfat"}});
  EXPECT_EQ(form.DriveButtons[0]->text(), "/media/Tom && Jerry");  // a single one would mark a shortcut key
}

TEST(InfoLabels, NumbersAsTheWindowsShowThem) {
  EXPECT_EQ(FormatN(1234567.891, 2), "1,234,567.89");
  EXPECT_EQ(FormatN(0, 2), "0.00");
  // A megabyte is 2^20 bytes here: 3 x 2^30 bytes make 3072, and 1536 x 2^10 make 1.5.
  EXPECT_EQ(Megabytes(3ull << 30), "3,072.00 Mb");
  EXPECT_EQ(Megabytes(1536ull << 10), "1.50 Mb");
  // Keeps the default locale to restore at the end, because it holds for the whole process and
  // Number() misreads German separators. The EXPECT checks between do not leave the test on
  // failure, so the restoring line is still reached.
  const QLocale locale;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(FormatN(1234567.891, 2), "1.234.567,89");
  EXPECT_EQ(Megabytes(3ull << 30), "3.072,00 Mb");
  QLocale::setDefault(locale);
}

}  // namespace
}  // namespace kw::utilities
