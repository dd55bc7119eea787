#pragma once
// Folders of the user's own data (the database, backups of letters, mail, the registry with its
// scrambler key and passwords) are readable by the user alone.

#include <QString>

namespace kw::files {

// Makes `folder` when missing; while it is not yet ours with mode 0700, gives the plain files
// directly in it mode 0600 and then the folder 0700, so that copies made before (by an installer,
// an older version, a umask of 022) are tightened too. Links and what belongs to other users are
// left alone. With `everyFile` the files are tightened also in a folder that is private already
// (a small folder of secrets, where a file copied in keeps the mode it came with). False when the
// folder cannot be made.
bool KeepPrivate(const QString& folder, bool everyFile = false);

}  // namespace kw::files
