/*
 * Gathers facts about the machine from the kernel's text files, system calls, sysfs and, as a last
 * resort, the blkid program. GetLogicalDrives turns the mount table into drive records, and the
 * type, space and volume queries each take one such record. They share one path: BlockDevice finds
 * the device number, SysfsFolder its kernel folder, SysfsValue a single fact in it. No results are
 * kept between calls, so each query sees the present state. A fact that cannot be found mostly
 * comes back empty or as unknown, while unreadable memory counters throw.
 */
#include "utilities/SysInfo.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>
#include <cmath>
#include <vector>

#include "platform/files/TempFiles.h"
#include "platform/shell/Shell.h"

namespace kw::utilities {

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so callers need only
// check for missing data.
QByteArray ReadSystemFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();  // the kernel's files say size 0 and are read to their end
}

// "\040" and the other octal escapes of the mount table.
QString MountField(const QByteArray& field) {
  QByteArray out;
  for (qsizetype i = 0; i < field.size(); ++i) {
    // Three digits must follow the backslash: "/mnt/My\040Disk" has octal 040, which is 32, and
    // becomes "/mnt/My Disk". Anything that is not octal or exceeds a byte, such as "\777" (511),
    // is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int value = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok && value < 256) {
        out.append(char(value));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  // Decoded only once all bytes are together, because a UTF-8 character may be spread over several
  // escapes.
  return QString::fromUtf8(out);
}

// Kernel file systems that hold no files of the user's.
bool IsPseudoFileSystem(const QString& type) {
  static const QSet<QString> types{"proc",    "sysfs",     "devpts",     "cgroup",      "cgroup2",  "mqueue",
                                   "debugfs", "tracefs",   "securityfs", "pstore",      "bpf",      "configfs",
                                   "fusectl", "hugetlbfs", "autofs",     "binfmt_misc", "efivarfs", "rpc_pipefs",
                                   "nsfs",    "selinuxfs", "ramfs"};
  return types.contains(type);
}

// The kernel's views and the system's memory file systems in its own folders (/dev, /run) hold
// nothing of the user's; a disk mounted there, or a memory file system elsewhere (/tmp), does.
bool IsSystemMount(const TMountedDrive& drive) {
  if (IsPseudoFileSystem(drive.Type) || drive.Type == QLatin1String("devtmpfs")) return true;
  // The slash in the comparison keeps a folder such as "/devices" from counting as part of "/dev".
  const auto under = [&](const char* folder) {
    const QLatin1String root(folder);
    return drive.Root == root || drive.Root.startsWith(root + QLatin1Char('/'));
  };
  if (under("/proc") || under("/sys")) return true;
  return drive.Type == QLatin1String("tmpfs") && (under("/dev") || under("/run"));
}

// The block device behind a drive, when there is one.
std::optional<dev_t> BlockDevice(const TMountedDrive& drive) {
  // A device node named in the mount table is identified by st_rdev, the device it stands for;
  // st_dev would be the file system that holds the node.
  struct stat info {};
  if (drive.Device.startsWith(QLatin1String("/dev/")) &&
      ::stat(QFile::encodeName(drive.Device).constData(), &info) == 0 && S_ISBLK(info.st_mode))
    return info.st_rdev;
  // Otherwise the root's own st_dev is tried. Memory and network file systems have numbers there
  // too, but without an entry under /sys/dev/block, and so yield nothing.
  if (::stat(QFile::encodeName(drive.Root).constData(), &info) != 0) return std::nullopt;
  if (!QFileInfo::exists(QStringLiteral("/sys/dev/block/%1:%2").arg(major(info.st_dev)).arg(minor(info.st_dev))))
    return std::nullopt;
  return info.st_dev;
}

// The kernel's folder of a block device; a partition's disk facts are in the folder above it.
QString SysfsFolder(dev_t device) {
  // Resolving the link gives a path that ends in the device's name, for example ".../sda/sda1" for
  // 8:1, and GetDriveType relies on that last part. A missing entry gives an empty string.
  return QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device))).canonicalFilePath();
}

QString SysfsValue(const QString& folder, const QString& name) {
  // A partition such as sda1 has no "removable" of its own, so the second path finds that of sda.
  // The device's own value wins where both exist.
  for (const QString& path : {folder + QLatin1Char('/') + name, folder + QStringLiteral("/../") + name}) {
    const QByteArray value = ReadSystemFile(path).trimmed();
    if (!value.isEmpty()) return QString::fromLatin1(value);
  }
  return {};
}

// The name of the one link in `folder` that leads to the block device `device`.
QString LinkTo(const QString& folder, dev_t device) {
  const QDir dir(folder);
  // QDir::System is needed because the links lead to device nodes, not to regular files. stat
  // follows each link, and the match is by device number, not by name.
  for (const QString& name : dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
    struct stat info {};
    if (::stat(QFile::encodeName(dir.filePath(name)).constData(), &info) == 0 && S_ISBLK(info.st_mode) &&
        info.st_rdev == device)
      return UdevName(name);
  }
  return {};
}

}  // namespace

// Reads "Name: number kB" lines into a table and derives the totals from it. Counters absent from
// the table count as 0; only a missing or zero MemTotal is an error, which also keeps the
// percentage below from dividing by zero.
TMemoryStatus GlobalMemoryStatus(const QString& meminfo) {
  const QByteArray text = ReadSystemFile(meminfo);
  QHash<QByteArray, quint64> kilobytes;
  for (const QByteArray& line : text.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    // "MemTotal:   16384 kB" leaves "16384" and "kB"; the first is stored and later multiplied by
    // 1024 to give bytes.
    const QList<QByteArray> value = line.mid(colon + 1).simplified().split(' ');
    bool ok = false;
    const quint64 number = value.value(0).toULongLong(&ok);
    if (ok) kilobytes.insert(line.left(colon), number);
  }
  if (!kilobytes.contains("MemTotal") || kilobytes.value("MemTotal") == 0)
    throw ESysInfo(QStringLiteral("Cannot read the memory counters of \"%1\"").arg(meminfo));
  const auto bytes = [&](const char* key) { return kilobytes.value(key) * 1024; };
  TMemoryStatus status;
  status.TotalPhys = bytes("MemTotal");
  // MemFree stands in where the kernel gives no MemAvailable. The cap at the total keeps the
  // unsigned subtraction in the next step from wrapping round.
  status.AvailPhys =
      std::min(kilobytes.contains("MemAvailable") ? bytes("MemAvailable") : bytes("MemFree"), status.TotalPhys);
  // With 16000 kB in all and 4000 kB available, 12000 * 100 / 16000 gives a load of 75.
  status.MemoryLoad = int(std::lround(double(status.TotalPhys - status.AvailPhys) * 100 / double(status.TotalPhys)));
  status.TotalPageFile = bytes("SwapTotal");
  status.AvailPageFile = std::min(bytes("SwapFree"), status.TotalPageFile);
  status.TotalVirtual = status.TotalPhys + status.TotalPageFile;
  status.AvailVirtual = status.AvailPhys + status.AvailPageFile;
  return status;
}

TVersionInfo GetVersionEx() {
  TVersionInfo version;
  version.Platform = QSysInfo::prettyProductName();
  struct utsname names {};
  // The product name is already set, so a failing uname still returns that much.
  if (::uname(&names) != 0) return version;
  version.Build = QString::fromLocal8Bit(names.release);
  // Takes only the leading two numbers of the kernel release: "6.8.0-45-generic" gives "6.8",
  // while Build keeps the whole text.
  static const QRegularExpression majorMinor(QStringLiteral("^(\\d+)\\.(\\d+)"));
  const QRegularExpressionMatch match = majorMinor.match(version.Build);
  if (match.hasMatch()) version.Version = match.captured(1) + QLatin1Char('.') + match.captured(2);
  return version;
}

QString GetUserName() {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A user without an entry is reported as success with a null result, hence both checks. pw_name
  // points into the buffer, so the text is converted before the buffer goes.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return QString::fromLocal8Bit(found->pw_name);
}

QString GetComputerName() { return QSysInfo::machineHostName(); }

// Answers with the user's own writable data folder, usually ~/.local/share on Linux, not with a
// system folder.
QString GetWindowsDirectory() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

QString GetTempPath() { return QDir::tempPath(); }

QList<TMountedDrive> GetLogicalDrives(const QString& mounts) {
  QList<TMountedDrive> drives;
  for (const QByteArray& line : ReadSystemFile(mounts).split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    // Also drops the empty piece after the last line break.
    if (fields.size() < 3) continue;
    // The table lists the device before the mount point, but the record starts with the mount
    // point.
    TMountedDrive drive{MountField(fields[1]), MountField(fields[0]), MountField(fields[2])};
    if (IsSystemMount(drive)) continue;
    // A later mount on the same folder hides the earlier one, so only the last stays in the list.
    drives.removeIf([&](const TMountedDrive& earlier) { return earlier.Root == drive.Root; });
    drives.append(drive);
  }
  return drives;
}

TDriveType GetDriveType(const TMountedDrive& drive) {
  static const QSet<QString> remote{
      "nfs",  "nfs4",      "cifs",   "smb3",       "smbfs",          "ncpfs",       "afs",        "9p",
      "ceph", "glusterfs", "lustre", "fuse.sshfs", "fuse.glusterfs", "fuse.davfs2", "fuse.rclone"};
  static const QSet<QString> ram{"tmpfs", "devtmpfs", "ramfs"};
  static const QSet<QString> disc{"iso9660", "udf"};
  // Matches sources written "//server/share" or "host:/export"; a path such as "/dev/sda1" fits
  // neither form.
  static const QRegularExpression networkSource(QStringLiteral("^(//|[^/]+:)"));
  // Tested first, so that a network drive is settled without the stat of its root in BlockDevice,
  // which could wait for a server that does not answer.
  if (remote.contains(drive.Type) || networkSource.match(drive.Device).hasMatch()) return TDriveType::Remote;
  const std::optional<dev_t> device = BlockDevice(drive);
  // Without a device both the folder and the name are empty, and the next two tests rest on the
  // file system type alone.
  const QString folder = device ? SysfsFolder(*device) : QString();
  const QString name = QFileInfo(folder).fileName();
  if (ram.contains(drive.Type) || name.startsWith(QLatin1String("zram")) || name.startsWith(QLatin1String("ram")))
    return TDriveType::RamDisk;
  if (disc.contains(drive.Type) || name.startsWith(QLatin1String("sr"))) return TDriveType::CDRom;
  if (!device) return TDriveType::Unknown;
  // The flag belongs to the whole disk and is found through the parent folder for a partition. A
  // device without it counts as fixed.
  return SysfsValue(folder, QStringLiteral("removable")) == QLatin1String("1") ? TDriveType::Removable
                                                                               : TDriveType::Fixed;
}

QString DriveTypeText(TDriveType type) {
  switch (type) {
    case TDriveType::Removable:
      return QStringLiteral("Removable/Floppy");
    case TDriveType::Fixed:
      return QStringLiteral("Fixed");
    case TDriveType::Remote:
      return QStringLiteral("Remote (network)");
    case TDriveType::CDRom:
      return QStringLiteral("CD-ROM");
    case TDriveType::RamDisk:
      return QStringLiteral("Ram Disk");
    case TDriveType::Unknown:
      break;
  }
  return QStringLiteral("Can not determine");
}

std::optional<TDiskFreeSpace> GetDiskFreeSpace(const TMountedDrive& drive) {
  struct statvfs info {};
  // File systems that report no blocks have no meaningful size, so they give no result instead of
  // zeros.
  if (::statvfs(QFile::encodeName(drive.Root).constData(), &info) != 0 || info.f_blocks == 0) return std::nullopt;
  // statvfs counts its blocks in units of f_frsize; f_bsize is used only when that is zero.
  const qint64 cluster = qint64(info.f_frsize != 0 ? info.f_frsize : info.f_bsize);
  qint64 sector = cluster;
  if (const std::optional<dev_t> device = BlockDevice(drive)) {
    const qint64 logical = SysfsValue(SysfsFolder(*device), QStringLiteral("queue/logical_block_size")).toLongLong();
    // The sector size is accepted only if it divides the cluster evenly: 4096 and 512 give 8
    // sectors per cluster. Otherwise the cluster counts as one sector, so the product of both
    // fields remains the cluster size.
    if (logical > 0 && cluster % logical == 0) sector = logical;
  }
  TDiskFreeSpace space;
  space.BytesPerSector = sector;
  space.SectorsPerCluster = cluster / sector;
  // f_bavail leaves out the blocks reserved for privileged users, so this is what an ordinary user
  // can still fill.
  space.FreeClusters = qint64(info.f_bavail);
  space.TotalClusters = qint64(info.f_blocks);
  return space;
}

namespace {

#ifndef FS_IOC_GETFSUUID
// Stands in for kernel headers without this request. The layout must match the kernel's, as the
// size of the structure is part of the request number.
struct fsuuid2 {
  __u8 len;
  __u8 uuid[16];
};
#define FS_IOC_GETFSUUID _IOR(0x15, 0, struct fsuuid2)
#endif

// What the mounted file system tells of itself through its root.
TVolumeInformation MountedVolume(const QString& root) {
  const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  TVolumeInformation volume;
  char label[FSLABEL_MAX + 1] = {};
  // A file system that does not support a request leaves that field empty for the caller to fill.
  // The length is bounded in case the label fills the buffer.
  if (::ioctl(fd, FS_IOC_GETFSLABEL, label) == 0) volume.Name = QString::fromUtf8(label, qstrnlen(label, FSLABEL_MAX));
  fsuuid2 uuid{};
  uuid.len = sizeof uuid.uuid;
  // The returned length is checked before it is used to read the array. 16 bytes are written as a
  // dashed UUID, other lengths as plain hexadecimal digits.
  if (::ioctl(fd, FS_IOC_GETFSUUID, &uuid) == 0 && uuid.len > 0 && uuid.len <= sizeof uuid.uuid) {
    const QByteArray bytes(reinterpret_cast<const char*>(uuid.uuid), uuid.len);
    volume.Serial = uuid.len == 16 ? QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces)
                                   : QString::fromLatin1(bytes.toHex().toUpper());
  }
  ::close(fd);
  return volume;
}

// What blkid reads from the device (or image file) holding the file system.
TVolumeInformation ProbedVolume(const QString& device) {
  // Sources that are no path, such as "tmpfs" or "host:/export", end here before any program is
  // started.
  if (!device.startsWith(u'/') || !QFileInfo::exists(device)) return {};
  QString blkid = QStandardPaths::findExecutable(QStringLiteral("blkid"));
  // The search path of an ordinary user may lack the sbin folders where blkid is often installed.
  if (blkid.isEmpty()) blkid = QStandardPaths::findExecutable(QStringLiteral("blkid"), {"/usr/sbin", "/sbin"});
  if (blkid.isEmpty()) return {};
  const kw::files::TempFile output(QStringLiteral("blkid"), QStringLiteral(".txt"));
  kw::shell::TRunRequest probe;
  probe.Program = blkid;
  probe.Arguments = {QStringLiteral("-o"), QStringLiteral("udev"), device};
  probe.OutputFile = output.Path();
  probe.TimeLimitMs = 10000;
  if (kw::shell::RunAndWait(probe).ExitCode != 0) return {};
  QFile result(output.Path());
  if (!result.open(QIODevice::ReadOnly)) return {};
  TVolumeInformation volume;
  // 16 and 15 are the lengths of the two keys with their equals signs; what follows is the escaped
  // value.
  for (const QByteArray& line : result.readAll().split('\n')) {
    // The _ENC values keep blanks and other bytes as "\xNN" escapes.
    if (line.startsWith("ID_FS_LABEL_ENC=")) volume.Name = UdevName(QString::fromUtf8(line.mid(16)));
    else if (line.startsWith("ID_FS_UUID_ENC=")) volume.Serial = UdevName(QString::fromUtf8(line.mid(15)));
  }
  return volume;
}

}  // namespace

TVolumeInformation GetVolumeInformation(const TMountedDrive& drive, const QString& diskFolder) {
  // The file system's own word first; udev's links and then blkid for what it does not say.
  TVolumeInformation volume = MountedVolume(drive.Root);
  // Fills only what is still empty, so an earlier source wins, and the name and the serial may
  // come from different ones.
  const auto fill = [&volume](const TVolumeInformation& more) {
    if (volume.Name.isEmpty()) volume.Name = more.Name;
    if (volume.Serial.isEmpty()) volume.Serial = more.Serial;
  };
  if (const std::optional<dev_t> device = BlockDevice(drive)) {
    fill({LinkTo(diskFolder + QStringLiteral("/by-label"), *device), LinkTo(diskFolder + QStringLiteral("/by-uuid"), *device)});
  }
  // Starting a program is the costly step and is left out when both values are known; a volume
  // without a label still comes this way.
  if (volume.Name.isEmpty() || volume.Serial.isEmpty()) fill(ProbedVolume(drive.Device));
  // A FAT volume's serial ("0A1B-2C3D") and an NTFS volume's 64-bit one, of which the system shows
  // the low half; other file systems' identifiers stand as they are.
  static const QRegularExpression fatSerial(QStringLiteral("^([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})$"));
  // "01D7A2B3C4D5E6F7" keeps its last eight digits and becomes "C4D5-E6F7". A dashed 36-character
  // UUID fits neither pattern.
  static const QRegularExpression ntfsSerial(QStringLiteral("^[0-9A-Fa-f]{8}([0-9A-Fa-f]{8})$"));
  if (const QRegularExpressionMatch fat = fatSerial.match(volume.Serial); fat.hasMatch())
    volume.Serial = SerialNumberText(quint32((fat.captured(1) + fat.captured(2)).toUInt(nullptr, 16)));
  else if (const QRegularExpressionMatch ntfs = ntfsSerial.match(volume.Serial); ntfs.hasMatch())
    volume.Serial = SerialNumberText(quint32(ntfs.captured(1).toUInt(nullptr, 16)));
  return volume;
}

// The high 16 bits come first: 0x1A2B3C4D gives "1A2B-3C4D". arg writes the digits in lower case,
// hence toUpper.
QString SerialNumberText(quint32 serial) {
  return QStringLiteral("%1-%2")
      .arg(serial >> 16, 4, 16, QLatin1Char(' '))
      .arg(serial & 0xFFFF, 4, 16, QLatin1Char(' '))
      .toUpper();
}

// Turns "\xNN" escapes back into bytes: "My\x20Disk" gives "My Disk". Malformed escapes stay as
// written, and decoding waits until the end so that "\xc3\xa9" becomes one character.
QString UdevName(const QString& linkName) {
  const QByteArray raw = QFile::encodeName(linkName);
  QByteArray out;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
      bool ok = false;
      const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
      if (ok) {
        out.append(char(value));
        i += 3;
        continue;
      }
    }
    out.append(raw[i]);
  }
  return QString::fromUtf8(out);
}

}  // namespace kw::utilities
