// The computer's facts beside what the system's own programs say: free for the memory, df for the
// file systems, lsblk for the disks; and the readers on small fixtures of the kernel's files.
#include <algorithm>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/support/TestSupport.h"
#include "tests/utilities/VolumeImage.h"
#include "utilities/SysInfo.h"

namespace kw::utilities {
namespace {

using test::RunProgram;
using test::WriteFile;

// The numbers of `free -b`'s row `row` ("Mem:" or "Swap:").
QList<quint64> FreeRow(const char* row) {
  // The -b switch makes free print bytes, so its figures compare directly with the byte counts in
  // TMemoryStatus.
  const test::ProgramResult free = RunProgram("free", {"-b"});
  EXPECT_EQ(free.exitCode, 0) << free.err.toStdString();
  for (const QByteArray& line : free.out.split('\n')) {
    // Simplifying first folds the column padding into single spaces; otherwise the split would
    // yield empty fields and shift each index. A blank line gives one empty field, which matches
    // no row name.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.value(0) != row) continue;
    QList<quint64> numbers;
    for (qsizetype i = 1; i < fields.size(); ++i) numbers << fields[i].toULongLong();
    return numbers;
  }
  ADD_FAILURE() << "free printed no row " << row;
  // Six zeros, as many as the memory row is expected to have, let a caller index the columns after
  // this failure has been recorded.
  return {0, 0, 0, 0, 0, 0};
}

// Totals must match exactly, since they do not move between the readings; the available amounts
// and the load only have to fall within the two bracketing calls of free, plus a margin.
TEST(MemoryStatus, SameAsFree) {
  // Other programs run meanwhile and what is free moves: free's readings just before and just
  // after ours bound it.
  const QList<quint64> memBefore = FreeRow("Mem:");  // total used free shared buff/cache available
  const QList<quint64> swapBefore = FreeRow("Swap:");  // total used free
  const TMemoryStatus status = GlobalMemoryStatus();
  const QList<quint64> mem = FreeRow("Mem:");
  const QList<quint64> swap = FreeRow("Swap:");
  // These sizes guard the fixed column indexes below: mem[5] is the available column and swap[2]
  // the free one.
  ASSERT_GE(mem.size(), 6);
  ASSERT_GE(memBefore.size(), 6);
  ASSERT_GE(swap.size(), 3);
  ASSERT_GE(swapBefore.size(), 3);
  EXPECT_EQ(status.TotalPhys, mem[0]);
  EXPECT_EQ(status.TotalPageFile, swap[0]);
  EXPECT_EQ(status.TotalVirtual, mem[0] + swap[0]);
  // One percent of the physical memory, used as the margin for swap too: with 16 GB installed that
  // is 160 MB on either side.
  const double slack = double(mem[0]) * 0.01;
  // Takes the smaller and larger of both readings because memory may have been freed or claimed in
  // between, so either one can be the lower bound.
  const auto between = [&](double value, double a, double b) {
    return value >= std::min(a, b) - slack && value <= std::max(a, b) + slack;
  };
  EXPECT_TRUE(between(double(status.AvailPhys), double(memBefore[5]), double(mem[5])))
      << status.AvailPhys << " not near " << memBefore[5] << ".." << mem[5];
  EXPECT_TRUE(between(double(status.AvailPageFile), double(swapBefore[2]), double(swap[2])))
      << status.AvailPageFile << " not near " << swapBefore[2] << ".." << swap[2];
  // The load is the percentage of memory that is not available: 8000 in total with 2000 available
  // gives 75. The two points of tolerance below absorb rounding to a whole percent and changes
  // between the calls.
  const auto load = [&](const QList<quint64>& row) { return 100.0 * double(row[0] - row[5]) / double(row[0]); };
  EXPECT_GE(status.MemoryLoad, std::min(load(memBefore), load(mem)) - 2.0);
  EXPECT_LE(status.MemoryLoad, std::max(load(memBefore), load(mem)) + 2.0);
}

// The amounts are in kilobytes, as in the fixture text, and the test multiplies them by 1024; the
// load is a whole percentage.
struct TMeminfoCase {
  const char* name;
  const char* text;
  int load;
  quint64 availPhys, totalPage, availPage;
};

void PrintTo(const TMeminfoCase& c, std::ostream* os) { *os << c.name; }

class MeminfoTest : public testing::TestWithParam<TMeminfoCase> {};

TEST_P(MeminfoTest, ReadsTheCounters) {
  QTemporaryDir dir;
  const QString path = dir.filePath("meminfo");
  WriteFile(path, GetParam().text);
  const TMemoryStatus status = GlobalMemoryStatus(path);
  // The total is fixed here and not a field of the case, so each fixture has to state a MemTotal
  // of 8000000 kB.
  EXPECT_EQ(status.TotalPhys, 8000000ull * 1024);
  EXPECT_EQ(status.MemoryLoad, GetParam().load);
  EXPECT_EQ(status.AvailPhys, GetParam().availPhys * 1024);
  EXPECT_EQ(status.TotalPageFile, GetParam().totalPage * 1024);
  EXPECT_EQ(status.AvailPageFile, GetParam().availPage * 1024);
  EXPECT_EQ(status.TotalVirtual, status.TotalPhys + status.TotalPageFile);
  EXPECT_EQ(status.AvailVirtual, status.AvailPhys + status.AvailPageFile);
}

// WithSwap gives different free and available amounts: (8000000 - 2000000) / 8000000 is 75
// percent, whereas counting from MemFree would give 87.5. NoSwap has 1 kB in use, which must show
// as 0 and not be rounded up to 1. OldKernel falls back to MemFree for both the amount and the
// load, and its missing swap lines count as zero.
INSTANTIATE_TEST_SUITE_P(
    Files, MeminfoTest,
    testing::Values(
        TMeminfoCase{"WithSwap",
                     "MemTotal:        8000000 kB\nMemFree:         1000000 kB\nMemAvailable:    2000000 kB\n"
                     "SwapTotal:       1000000 kB\nSwapFree:         250000 kB\n",
                     75, 2000000, 1000000, 250000},
        TMeminfoCase{"NoSwap", "MemTotal: 8000000 kB\nMemAvailable: 7999999 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n", 0,
                     7999999, 0, 0},
        // Kernels before 3.14 have no MemAvailable.
        TMeminfoCase{"OldKernel", "MemTotal: 8000000 kB\nMemFree: 4000000 kB\n", 50, 4000000, 0, 0}));

TEST(MemoryStatus, AFileWithoutTotalIsAnError) {
  QTemporaryDir dir;
  WriteFile(dir.filePath("meminfo"), "MemFree: 12 kB\n");
  EXPECT_THROW(GlobalMemoryStatus(dir.filePath("meminfo")), ESysInfo);
  EXPECT_THROW(GlobalMemoryStatus(dir.filePath("missing")), ESysInfo);
}

// The table mixes mounts to keep with those to drop. A tmpfs under /dev, /sys or /run is left out,
// while the one at /tmp is listed. /run occurs twice, and the later disk mount is the one that
// shows because it covers the earlier tmpfs. The mount table writes a space in a path as the octal
// escape \040, which must come back as a space.
TEST(LogicalDrives, MountTableWithoutKernelFileSystemsAndMountsOnTop) {
  QTemporaryDir dir;
  WriteFile(dir.filePath("mounts"),
            "proc /proc proc rw 0 0\n"
            "/dev/sda1 / ext4 rw 0 0\n"
            "sysfs /sys sysfs rw 0 0\n"
            "tmpfs /run tmpfs rw 0 0\n"
            "/dev/sdb1 /media/My\\040Stick vfat rw 0 0\n"
            "server:/export /home nfs4 rw 0 0\n"
            "/dev/sdc1 /run ext4 rw 0 0\n"
            "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
            "devtmpfs /dev devtmpfs rw 0 0\n"
            "tmpfs /dev/shm tmpfs rw 0 0\n"
            "tmpfs /sys/fs/cgroup tmpfs rw 0 0\n"
            "tmpfs /run/user/1000 tmpfs rw 0 0\n"
            "tmpfs /tmp tmpfs rw 0 0\n");
  const QList<TMountedDrive> drives = GetLogicalDrives(dir.filePath("mounts"));
  QStringList shown;
  for (const TMountedDrive& d : drives) shown << d.Root + "=" + d.Device + ":" + d.Type;
  // The order is part of the expectation: drives come in table order, with /run at the place of
  // its second entry, after /home.
  EXPECT_EQ(shown, (QStringList{"/=/dev/sda1:ext4", "/media/My Stick=/dev/sdb1:vfat", "/home=server:/export:nfs4",
                                "/run=/dev/sdc1:ext4", "/tmp=tmpfs:tmpfs"}));
  // A missing mount table gives an empty list, unlike a missing meminfo file, which throws.
  EXPECT_TRUE(GetLogicalDrives(dir.filePath("missing")).isEmpty());
}

// df's size and available bytes of the file system at `root`.
std::optional<std::pair<qint64, qint64>> DfSizes(const QString& root) {
  const test::ProgramResult df = RunProgram("df", {"-B1", "--output=size,avail", root});
  if (df.exitCode != 0) return std::nullopt;
  const QList<QByteArray> fields = df.out.split('\n').value(1).simplified().split(' ');
  return std::make_pair(fields.value(0).toLongLong(), fields.value(1).toLongLong());
}

TEST(LogicalDrives, SpaceOfEveryDriveAsDfSaysIt) {
  const QList<TMountedDrive> drives = GetLogicalDrives();
  ASSERT_TRUE(std::any_of(drives.begin(), drives.end(), [](const TMountedDrive& d) { return d.Root == "/"; }));
  int compared = 0;
  for (const TMountedDrive& drive : drives) {
    const std::optional<TDiskFreeSpace> space = GetDiskFreeSpace(drive);
    const auto df = DfSizes(drive.Root);
    // Skips drives that either side cannot measure, and those for which df reports a size of zero
    // and so leaves nothing to compare.
    if (!space || !df || df->first == 0) continue;
    SCOPED_TRACE(drive.Root.toStdString());
    // Sizes are counted in clusters, so bytes are clusters times sectors per cluster times bytes
    // per sector: 512 * 8 makes a cluster of 4096.
    const qint64 cluster = space->BytesPerSector * space->SectorsPerCluster;
    EXPECT_EQ(space->TotalClusters * cluster, df->first);
    // Builds beside the tests fill and empty the disks meanwhile.
    EXPECT_NEAR(double(space->FreeClusters * cluster), double(df->second), double(df->first) * 0.01 + 64e6);
    ++compared;
  }
  // Without this the test would pass even if the loop had skipped each drive.
  EXPECT_GE(compared, 1);
}

// A block device node of this machine that lsblk knows, with lsblk's logical sector size and
// removable flag; fails when there is none.
struct TDisk {
  QString path;
  qint64 logicalSector = 0;
  bool removable = false;
};

TDisk SomeDisk() {
  // The switches leave out partitions and the heading, and print full device paths and plain byte
  // counts, so a line is just path, sector size and a removable flag of 0 or 1.
  const test::ProgramResult lsblk = RunProgram("lsblk", {"-dnpbo", "NAME,LOG-SEC,RM"});
  EXPECT_EQ(lsblk.exitCode, 0) << lsblk.err.toStdString();
  for (const QByteArray& line : lsblk.out.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 3 || fields[0].contains("loop") || fields[0].contains("zram")) continue;
    struct stat info {};
    // lsblk can list a disk whose node is absent from this /dev, as in a container, so only a path
    // that really is a block device is accepted.
    if (::stat(fields[0].constData(), &info) != 0 || !S_ISBLK(info.st_mode)) continue;
    return TDisk{QString::fromLatin1(fields[0]), fields[1].toLongLong(), fields[2] == "1"};
  }
  ADD_FAILURE() << "no disk device in lsblk's list:\n" << lsblk.out.toStdString();
  // The empty path tells the caller that no disk was found; the tests assert on it before they go
  // on.
  return {};
}

TEST(LogicalDrives, DiskTypeAndSectorAsLsblkSaysThem) {
  const TDisk disk = SomeDisk();
  ASSERT_FALSE(disk.path.isEmpty());
  // The mount point does not exist, so the answer has to come from the device and not from a
  // mounted folder.
  const TMountedDrive drive{"/nonexistent/mount", disk.path, "ext4"};
  EXPECT_EQ(GetDriveType(drive), disk.removable ? TDriveType::Removable : TDriveType::Fixed);
  // The root's sizes with this disk's sectors: a mount of it would show these.
  const TMountedDrive root{"/", disk.path, "ext4"};
  const std::optional<TDiskFreeSpace> space = GetDiskFreeSpace(root);
  ASSERT_TRUE(space);
  // The sector size is compared only where it divides 4096 evenly: 512 does, while 520 would leave
  // 456 over and the check is skipped.
  if (4096 % disk.logicalSector == 0) EXPECT_EQ(space->BytesPerSector, disk.logicalSector);
}

struct TTypeCase {
  const char* name;
  TMountedDrive drive;
  TDriveType type;
  const char* text;
};

void PrintTo(const TTypeCase& c, std::ostream* os) { *os << c.name; }

class DriveTypeTest : public testing::TestWithParam<TTypeCase> {};

TEST_P(DriveTypeTest, FromTypeAndSource) {
  EXPECT_EQ(GetDriveType(GetParam().drive), GetParam().type);
  EXPECT_EQ(DriveTypeText(GetParam().type), GetParam().text);
}

// No case needs a real network share, disc or mount, because the file system type and the source
// text are enough to decide. An overlay names no device and ends as Unknown.
INSTANTIATE_TEST_SUITE_P(
    Drives, DriveTypeTest,
    testing::Values(
        TTypeCase{"Nfs", {"/nonexistent", "server:/export", "nfs4"}, TDriveType::Remote, "Remote (network)"},
        TTypeCase{"Samba", {"/nonexistent", "//server/share", "cifs"}, TDriveType::Remote, "Remote (network)"},
        TTypeCase{"Tmpfs", {"/dev/shm", "tmpfs", "tmpfs"}, TDriveType::RamDisk, "Ram Disk"},
        TTypeCase{"Disc", {"/nonexistent", "/dev/nonexistent-sr0", "iso9660"}, TDriveType::CDRom, "CD-ROM"},
        TTypeCase{"Overlay", {"/nonexistent", "overlay", "overlay"}, TDriveType::Unknown, "Can not determine"}));

// A drive whose device and mount point are both absent is reported through an empty optional and
// empty texts, not through an exception.
TEST(DriveFacts, NoMediumGivesNoSpaceAndNoVolume) {
  const TMountedDrive drive{"/nonexistent/mount", "/dev/nonexistent", "vfat"};
  EXPECT_FALSE(GetDiskFreeSpace(drive));
  const TVolumeInformation volume = GetVolumeInformation(drive);
  EXPECT_TRUE(volume.Name.isEmpty());
  EXPECT_TRUE(volume.Serial.isEmpty());
}

TEST(DriveFacts, LabelAndSerialFromUdevLinks) {
  const TDisk disk = SomeDisk();
  ASSERT_FALSE(disk.path.isEmpty());
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("by-label") && QDir(dir.path()).mkpath("by-uuid"));
  // A label that points to a different device: the lookup must go by the link's target, and taking
  // whichever label it meets first could return this one.
  ASSERT_TRUE(QFile::link("/dev/null", dir.filePath("by-label/Other")));
  ASSERT_TRUE(QFile::link(disk.path, dir.filePath("by-label/Data\\x20Disk")));
  // The link's name carries the serial. Its leading zero is shown as a space, so 0A1B-2C3D is
  // expected as " A1B-2C3D".
  ASSERT_TRUE(QFile::link(disk.path, dir.filePath("by-uuid/0A1B-2C3D")));
  const TMountedDrive drive{"/nonexistent/mount", disk.path, "vfat"};
  const TVolumeInformation volume = GetVolumeInformation(drive, dir.path());
  EXPECT_EQ(volume.Name, "Data Disk");
  EXPECT_EQ(volume.Serial, " A1B-2C3D");

  // Pairs of link name and expected text. The 16 digits 01D7A3C40E5F6B21 keep their last eight,
  // 0E5F6B21, which are split into 0E5F and 6B21, and the leading zero becomes a space.
  const std::pair<const char*, const char*> identifiers[] = {
      {"3f1c2e9a-77d0-4b8e-9a51-0c6f5a2b7e10", "3f1c2e9a-77d0-4b8e-9a51-0c6f5a2b7e10"},  // ext4: as it stands
      {"01D7A3C40E5F6B21", " E5F-6B21"}};                                                // NTFS: its low half
  QString previous = dir.filePath("by-uuid/0A1B-2C3D");
  for (const auto& [identifier, shown] : identifiers) {
    // The previous link has to go first; otherwise two identifiers would point to the same disk
    // and the result would depend on which was found.
    ASSERT_TRUE(QFile::remove(previous));
    previous = dir.filePath(QString("by-uuid/") + identifier);
    ASSERT_TRUE(QFile::link(disk.path, previous));
    EXPECT_EQ(GetVolumeInformation(drive, dir.path()).Serial, shown);
  }
}

// A file system of our own in an image file, which nothing mounts: its label and identifier come
// from blkid reading the image, as they would from a device.
TEST(DriveFacts, LabelAndSerialReadFromTheFileSystem) {
  QTemporaryDir dir;
  const QString image = dir.filePath("volume.img");
  // Label and identifier are set explicitly so that the result can be compared exactly. The label
  // has non-ASCII letters to check its decoding; at 13 bytes in UTF-8 it fits the 16 that ext4
  // allows. A fatal failure while making the image ends the test here.
  ASSERT_NO_FATAL_FAILURE(
      test::MakeExt4Image(image, {"-L", "Daten Ünï 1", "-U", "3f1c2e9a-77d0-4b8e-9a51-0c6f5a2b7e10"}));
  const TMountedDrive drive{"/nonexistent/mount", image, "ext4"};
  const TVolumeInformation volume = GetVolumeInformation(drive);
  EXPECT_EQ(volume.Name, "Daten Ünï 1");
  EXPECT_EQ(volume.Serial, "3f1c2e9a-77d0-4b8e-9a51-0c6f5a2b7e10");
}

TEST(DriveFacts, SerialAndUdevNameTexts) {
  EXPECT_EQ(SerialNumberText(0x0A1B2C3D), " A1B-2C3D");
  EXPECT_EQ(SerialNumberText(0xDEADBEEF), "DEAD-BEEF");
  // Each 16-bit half is padded to four places with spaces, not zeros, so 0x0001 becomes three
  // spaces and a 1, and a zero half still shows one 0.
  EXPECT_EQ(SerialNumberText(0x00010000), "   1-   0");
  EXPECT_EQ(UdevName("My\\x20Disk"), "My Disk");
  // Two escapes form one letter here: the bytes must be collected first and then decoded together
  // as UTF-8, since neither c3 nor a9 is a character alone.
  EXPECT_EQ(UdevName("caf\\xc3\\xa9"), "café");
  // An escape with digits that are not hexadecimal, or one cut short at the end, stays in the text
  // unchanged.
  EXPECT_EQ(UdevName("odd\\xZZ\\x2"), "odd\\xZZ\\x2");
}

TEST(SystemNames, AsTheSystemsProgramsSayThem) {
  // The programs end their output with a newline, which has to be trimmed before comparing.
  EXPECT_EQ(GetUserName(), QString::fromLocal8Bit(RunProgram("id", {"-un"}).out.trimmed()));
  EXPECT_EQ(GetComputerName(), QString::fromLocal8Bit(RunProgram("hostname", {}).out.trimmed()));
  const TVersionInfo version = GetVersionEx();
  const QString release = QString::fromLocal8Bit(RunProgram("uname", {"-r"}).out.trimmed());
  EXPECT_EQ(version.Build, release);
  // The added dot makes the match end at a whole number: version 6.1 fits release 6.1.9 but not
  // 6.10.3.
  EXPECT_TRUE(release.startsWith(version.Version + ".")) << version.Version.toStdString();
  EXPECT_FALSE(version.Platform.isEmpty());
}

}  // namespace
}  // namespace kw::utilities
