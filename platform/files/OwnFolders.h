#pragma once
// The folders a process keeps its own files in (home, configuration, data), taken from the
// environment only while it names folders of the process's user. A root shell may keep the
// caller's HOME or XDG_* (su without "-", sudo -E): root's files put there would be the caller's
// to replace, and a link he plants there would lead root's writes anywhere. Then the account's own
// home is taken.

#include <QString>
#include <sys/types.h>

namespace kw::files {

// Whether `path` (or, while it does not exist yet, the nearest of its folders that does) is this
// process's user's, writable by him alone, and no other user can put anything in its place: every
// name above it and every link on the way is his or root's, and a folder above it writable by
// others is sticky (as /tmp).
bool ControlledByThisUser(const QString& path);

// $HOME when it is this user's, else his account's home folder.
QString OwnHomeFolder();
// The absolute folder $`variable` names when it is this user's, else `underHome` below
// OwnHomeFolder() (as "/.config").
QString OwnXdgFolder(const char* variable, const QString& underHome);
QString OwnConfigHome();  // $XDG_CONFIG_HOME, else ~/.config
QString OwnDataHome();    // $XDG_DATA_HOME, else ~/.local/share

// The mode a new file gets: 0666, or 0777 for a program, less the umask.
mode_t NewFileMode(bool program);

// Makes `folder` with its missing parents, each `mode` whatever the umask: for folders every user
// reads. Folders that exist keep their mode. False when it cannot be made.
bool MakeFolders(const QString& folder, mode_t mode);

// Gives the folder `mode` when it is this user's and no other user controls it (as
// ControlledByThisUser), never through a link: for a folder an earlier run made under a stricter
// umask. False when it was left as it is.
bool SettleFolderMode(const QString& folder, mode_t mode);

}  // namespace kw::files
