#pragma once
// The registry as the suite uses it: roots, keys and typed values, stored in one JSON file per root
// under $KW_REGISTRY_ROOT, else $XDG_CONFIG_HOME/kwregistry/ (else ~/.config/kwregistry/; only
// folders of the user's own, OwnFolders.h). The
// machine root (HKEY_LOCAL_MACHINE) is every user's: root writes it into the system folder, which
// every user reads with the user's own machine root (a per-user installation) laid over it. Key and
// value names are compared without case and keep the spelling they were created with. Every change
// is written whole and renamed over the file under an advisory lock, so two programs writing at once
// lose nothing. Under the classes root, ".ext" keys the store does not hold answer "Content Type"
// from the system's MIME database.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kw::registry {

enum class RootKey { ClassesRoot, CurrentConfig, CurrentUser, DynData, LocalMachine, Users };
enum class DataType { None, String, ExpandString, Integer, Binary };
// What reads see of a user's machine root: the system's keys with his own laid over them, or his
// own alone (what a per-user installation recorded, without the system's beneath).
enum class Layer { View, Own };

// The folder that holds the user's root files.
QString RegistryFolder();
// The folder of the system's machine root: $KW_SYSTEM_REGISTRY_ROOT, else $KW_REGISTRY_ROOT when
// set (a private registry keeps every root in one place), else /var/lib/kwregistry.
QString SystemRegistryFolder();
QString RootName(RootKey root);  // "HKEY_CURRENT_USER", ...
// The folder this process writes `root` into: for root's processes the system's machine root.
QString OwnRootFolder(RootKey root);
// Makes the user's registry folder 0700 and each of its files 0600, also those that came in with
// another mode (restored from a backup, copied by hand): for the start of the suite.
void KeepRegistryPrivate();
// Removes the file this process writes `root` into, and its lock, once it holds no key and no value.
void RemoveEmptyRootFile(RootKey root);

class TRegistry {
 public:
  explicit TRegistry(RootKey root = RootKey::CurrentUser, Layer layer = Layer::View) : root_(root), layer_(layer) {}

  RootKey Root() const { return root_; }
  void SetRoot(RootKey root) { root_ = root, current_.clear(), open_ = false; }
  // The open key's path without leading "\", empty at the root.
  const QString& CurrentPath() const { return current_; }

  // A path starting with "\" is taken from the root, any other from the open key.
  // Returns false when the key does not exist and may not be created, or cannot be written.
  bool OpenKey(const QString& key, bool canCreate);
  bool OpenKeyReadOnly(const QString& key);
  void CloseKey() { current_.clear(), open_ = false; }
  bool KeyExists(const QString& key) const;
  // True when `key` lies in the file this process writes the root into; a user's machine root
  // answers False for a key only the system's layer holds, which only root may change.
  bool KeyIsOwn(const QString& key) const;
  bool CreateKey(const QString& key);
  bool DeleteKey(const QString& key);  // with every subkey and value

  bool ValueExists(const QString& name) const;
  DataType GetDataType(const QString& name) const;
  QStringList GetKeyNames() const;
  QStringList GetValueNames() const;
  bool DeleteValue(const QString& name);

  // Reads give an empty value (0, "", empty bytes) when the value is missing; ReadInteger of a
  // missing value throws std::runtime_error, as the class library's reader raises there.
  QString ReadString(const QString& name) const;
  int ReadInteger(const QString& name) const;
  bool ReadBool(const QString& name) const { return ReadInteger(name) != 0; }
  QByteArray ReadBinaryData(const QString& name) const;

  // Writes into the open key; throw std::runtime_error when no key is open, it is read-only, or
  // the file cannot be written.
  void WriteString(const QString& name, const QString& value);
  void WriteExpandString(const QString& name, const QString& value);
  void WriteInteger(const QString& name, int value);
  void WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }
  void WriteBinaryData(const QString& name, const QByteArray& value);

 private:
  QString Resolve(const QString& key) const;
  void WriteValue(const QString& name, DataType type, const QVariant& value);
  QVariant ReadValue(const QString& name, DataType* type) const;

  RootKey root_;
  Layer layer_;
  QString current_;
  bool open_ = false;
  bool readOnly_ = false;
  QString writeFailure_;  // why the last OpenKey could not create its key
};

}  // namespace kw::registry
