#pragma once
// Facts about the computer for the information windows, read from the system's own sources: the
// kernel's memory counters, the mount table, the file systems' sizes, udev's names of volumes.

#include <QList>
#include <QString>
#include <optional>

#include "platform/core/Exception.h"

namespace kw::utilities {

class ESysInfo : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

struct TMemoryStatus {
  int MemoryLoad = 0;  // percent of the physical memory in use
  quint64 TotalPhys = 0, AvailPhys = 0;
  quint64 TotalPageFile = 0, AvailPageFile = 0;
  quint64 TotalVirtual = 0, AvailVirtual = 0;
};

// Reads `meminfo` (the layout of /proc/meminfo): the physical memory is MemTotal with MemAvailable
// (MemFree on kernels without it), the page file the swap space, the virtual memory both together.
// Throws ESysInfo when the file cannot be read or has no MemTotal.
TMemoryStatus GlobalMemoryStatus(const QString& meminfo = QStringLiteral("/proc/meminfo"));

struct TVersionInfo {
  QString Platform;  // the system's name, e.g. "Debian GNU/Linux 12 (bookworm)"
  QString Version;   // the kernel's major and minor version, e.g. "6.1"
  QString Build;     // the kernel's whole release, e.g. "6.1.0-18-amd64"
};
TVersionInfo GetVersionEx();
// The name of the user the program runs as; empty when the system does not know it.
QString GetUserName();
QString GetComputerName();
// The folder the suite's installer calls the Windows folder (the user's data folder).
QString GetWindowsDirectory();
QString GetTempPath();

// A mounted file system.
struct TMountedDrive {
  QString Root;    // where it is mounted
  QString Device;  // what is mounted, as the mount table names it
  QString Type;    // the file-system type
};

// The mounted file systems of `mounts` (the layout of /proc/self/mounts) that hold files, in mount
// order: the kernel's pseudo file systems, whatever is mounted in /proc and /sys and the memory file
// systems of /dev and /run are left out, and a folder mounted over more than once counts once, for
// the mount on top.
QList<TMountedDrive> GetLogicalDrives(const QString& mounts = QStringLiteral("/proc/self/mounts"));

enum class TDriveType { Unknown, Removable, Fixed, Remote, CDRom, RamDisk };
// From the file-system type and, for a block device, the kernel's view of the device.
TDriveType GetDriveType(const TMountedDrive& drive);
// "Removable/Floppy", "Fixed", "Remote (network)", "CD-ROM", "Ram Disk" or "Can not determine".
QString DriveTypeText(TDriveType type);

struct TDiskFreeSpace {
  qint64 BytesPerSector = 0;
  qint64 SectorsPerCluster = 0;
  qint64 FreeClusters = 0;  // those the user may fill
  qint64 TotalClusters = 0;
};
// The file system's sizes (statvfs): a cluster is its fragment size, a sector the device's logical
// block where that divides it. Nothing when the file system cannot be asked or is empty.
std::optional<TDiskFreeSpace> GetDiskFreeSpace(const TMountedDrive& drive);

struct TVolumeInformation {
  QString Name;    // the file-system label
  QString Serial;  // a FAT or NTFS volume serial as "XXXX-XXXX", another identifier as it stands
};
// The drive's label and identifier: as its mounted file system tells them, else as udev names its
// block device in `diskFolder` (its by-label and by-uuid folders), else as blkid reads them from
// the device; empty parts where none of them knows.
TVolumeInformation GetVolumeInformation(const TMountedDrive& drive,
                                        const QString& diskFolder = QStringLiteral("/dev/disk"));
// A 32-bit serial as two upper-case hexadecimal words, each padded with blanks to four places.
QString SerialNumberText(quint32 serial);
// A udev link name with its "\xNN" escapes turned back into the bytes they stand for (UTF-8).
QString UdevName(const QString& linkName);

}  // namespace kw::utilities
