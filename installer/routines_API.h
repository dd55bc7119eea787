#pragma once
// The system routines of the installer with their meanings on Linux: the "Windows folder" is the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share), the "system folder" the user's library
// folder (~/.local/lib), temporary files live in the process's private temporary folder, and there
// are no short (8.3) names.

#include <QString>

namespace kw::installer {

// 0 Win32s, 1 Windows 95 family, 2 Windows NT family, 3 NT 3.5x, 4 other. Linux is answered as the
// NT family (long names, per-user shell folders, no Program Manager). Throws EAPIRoutines when the
// system cannot be identified.
int GetWindowsPlatform();

// A new temporary file (prefix "bat") created with O_EXCL in the private temporary folder; removed
// again unless `keep`. Throws EAPIRoutines "Cannot create a temporary file".
QString GetTempFile(bool keep);

// Throw EAPIRoutines when the home folder is unknown.
QString GetSystemFolder();
QString GetWindowsFolder();

// Linux paths have no short form: `path` itself.
QString GetShortPath(const QString& path);

}  // namespace kw::installer
