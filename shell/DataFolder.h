#pragma once
// Where the user's data lives. An installation of the user's own keeps it in the program folder.
// An installation for every user ships its Data read-only: each user, root too, works on an own
// copy of it that the first start makes under $XDG_DATA_HOME, and the database alias finds that
// copy through the user's own aliases. The shipped folder is never written.

#include <QString>

namespace kw::shell {

// The folders of the user's documents, backups, faxes, mail and signatures beside Data.
inline constexpr const char* kUserFolders[] = {"Backup", "Docs", "Fax-Recv", "Fax-Sent", "Mail", "SigFiles"};

// True when the Data folder of `programFolder` is the user's to write: his own, not made read-only.
bool DataFolderIsOwn(const QString& programFolder);

// The folder of the user's data (ending in "/") for `programFolder` (ending in "/"): the program
// folder itself when its Data is the user's or missing, else $XDG_DATA_HOME/<name of the program folder>/,
// where a missing Data, the missing data folders, the shipped lists and the shipped user
// dictionaries (into Dict) are copied from the program folder, and whose Data the database alias
// names among the user's own aliases. Throws kw::Exception naming what could not be made.
QString PrepareDataFolder(const QString& programFolder);

}  // namespace kw::shell
