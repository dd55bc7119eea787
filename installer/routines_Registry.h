#pragma once
// Registry routines of the installer on the suite's registry layer. Roots are given by index:
// 0 classes root, 1 current config, 2 current user, 3 dynamic data, 4 local machine, 5 users.

#include "platform/core/Exception.h"
#include "platform/registry/Registry.h"

#include <QString>

namespace kw::installer {

// The counts of the shared libraries installed by more than one product.
inline const QString kSharedDLLsKey = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");

class EIRCannotWriteValue : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// The machine root as this process writes it: the system's for root, a user's own layer for him.
// An installation's records, use counts and run state are kept there, so a user's installation
// beside the system's neither reads nor changes what the system's recorded.
inline constexpr int kOwnMachineRoot = 6;

// The root of an index; kOwnMachineRoot gives the local machine, any other index outside 0 to 5
// the current user.
registry::RootKey RootOfIndex(int index);
int RootIndexOf(registry::RootKey root);

// The installer's registry class: a key path starting with "\" is taken from the root, any other
// from the open key.
class TbrkwRegistry : public registry::TRegistry {
 public:
  explicit TbrkwRegistry(int rootIndex)
      : registry::TRegistry(RootOfIndex(rootIndex), rootIndex == kOwnMachineRoot ? registry::Layer::Own : registry::Layer::View) {}
};

// Opens (creating) `key` and writes. Throws EIRCannotWriteValue naming key, ident and value.
void WriteRegString(int root, const QString& key, const QString& ident, const QString& value);
// The same; the error names the key alone.
void WriteRegInteger(int root, const QString& key, const QString& ident, int value);
// `defaultValue` unless the key exists and holds `ident`; a read error also gives it.
QString ReadRegString(int root, const QString& key, const QString& ident, const QString& defaultValue);
int ReadRegInteger(int root, const QString& key, const QString& ident, int defaultValue);
// Deletes `key` with everything below it, depth first; errors stop it silently.
void DeleteRegKeyTree(int root, const QString& key);
// Deletes `key` when it holds no value and no subkey, then its parent likewise, up to the root.
void DeleteEmptyRegKeys(int root, const QString& key);

// The key a resumed installation is registered under.
inline constexpr char kRunOnceKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Registers `command` to run once at the user's next login: a string value under the RunOnce key
// (with `unique`, named the first of name, name1, name2 ... not taken yet) and a desktop autostart
// entry that runs it. False when it cannot be written. The run it starts calls ClearRunOnce.
// `valueName`, when given, receives the name the value got.
bool AddRunOnce(const QString& name, const QString& command, bool unique, QString* valueName = nullptr);
// Removes a RunOnce value and its autostart entry.
void ClearRunOnce(const QString& valueName);
// The autostart entry of a RunOnce value.
QString RunOnceAutostartPath(const QString& valueName);

}  // namespace kw::installer
