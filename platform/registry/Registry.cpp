#include "platform/registry/Registry.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include "platform/files/AtomicReplace.h"
#include "platform/files/FileNames.h"
#include "platform/files/OwnFolders.h"
#include "platform/files/PrivateFolder.h"
#include "platform/files/FileLock.h"

namespace kw::registry {
namespace {

struct Value {
  QString name;
  DataType type = DataType::None;
  QVariant data;  // QString, int or QByteArray
};

struct Node {
  QString name;
  std::vector<Node> keys;
  std::vector<Value> values;

  Node* Child(const QString& childName) {
    for (Node& k : keys)
      if (k.name.compare(childName, Qt::CaseInsensitive) == 0) return &k;
    return nullptr;
  }
  const Node* Child(const QString& childName) const { return const_cast<Node*>(this)->Child(childName); }
  Value* Find(const QString& valueName) {
    for (Value& v : values)
      if (v.name.compare(valueName, Qt::CaseInsensitive) == 0) return &v;
    return nullptr;
  }
};

const char* TypeName(DataType type) {
  switch (type) {
    case DataType::String: return "string";
    case DataType::ExpandString: return "expand";
    case DataType::Integer: return "integer";
    case DataType::Binary: return "binary";
    case DataType::None: break;
  }
  return "none";
}

DataType TypeOf(const QString& name) {
  for (DataType t : {DataType::String, DataType::ExpandString, DataType::Integer, DataType::Binary})
    if (name == QLatin1String(TypeName(t))) return t;
  return DataType::None;
}

Node FromJson(const QString& name, const QJsonObject& json) {
  Node node{name, {}, {}};
  const QJsonObject keys = json.value("keys").toObject();
  for (auto it = keys.begin(); it != keys.end(); ++it) node.keys.push_back(FromJson(it.key(), it.value().toObject()));
  for (const QJsonValue& v : json.value("values").toArray()) {
    const QJsonObject o = v.toObject();
    Value value{o.value("name").toString(), TypeOf(o.value("type").toString()), {}};
    switch (value.type) {
      case DataType::Integer: value.data = o.value("data").toInt(); break;
      case DataType::Binary: value.data = QByteArray::fromBase64(o.value("data").toString().toLatin1()); break;
      default: value.data = o.value("data").toString(); break;
    }
    node.values.push_back(std::move(value));
  }
  return node;
}

QJsonObject ToJson(const Node& node) {
  QJsonObject keys;
  for (const Node& k : node.keys) keys.insert(k.name, ToJson(k));
  QJsonArray values;
  for (const Value& v : node.values) {
    QJsonObject o{{"name", v.name}, {"type", TypeName(v.type)}};
    if (v.type == DataType::Integer)
      o.insert("data", v.data.toInt());
    else if (v.type == DataType::Binary)
      o.insert("data", QString::fromLatin1(v.data.toByteArray().toBase64()));
    else
      o.insert("data", v.data.toString());
    values.append(o);
  }
  return QJsonObject{{"keys", keys}, {"values", values}};
}

// The machine root has a layer for every user (the system folder) below the user's own.
bool Layered(RootKey root) { return root == RootKey::LocalMachine && SystemRegistryFolder() != RegistryFolder(); }

// Root's processes write the machine root into the system's layer.
bool SystemLayer(RootKey root) { return Layered(root) && ::geteuid() == 0; }

// The file a process writes a root into.
QString RootFile(RootKey root) {
  return (SystemLayer(root) ? SystemRegistryFolder() : RegistryFolder()) + '/' + RootName(root) + ".json";
}

void SaveRoot(RootKey root, const Node& node) {
  const QString file = RootFile(root);
  const QByteArray json = QJsonDocument(ToJson(node)).toJson(QJsonDocument::Indented);
  if (!SystemLayer(root)) {
    // The user's roots hold the scrambler's key and the installer's passwords: the user's alone.
    kw::files::WriteFileAtomically(file, json, 0600);
    return;
  }
  kw::files::WriteFileAtomically(file, json, 0644);
  // Every user reads the system's layer; only root writes it.
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// The file whose advisory lock guards one root's read-modify-write; its folder is made first (the
// user's own is tightened too).
QString RootLockFile(RootKey root) {
  const QString file = RootFile(root);
  if (SystemLayer(root)) {
    // Every user reads it, also when an earlier run made it under a stricter umask.
    const QString folder = QFileInfo(file).path();
    kw::files::MakeFolders(folder, 0755);
    kw::files::SettleFolderMode(folder, 0755);
  } else {
    kw::files::KeepPrivate(RegistryFolder());
  }
  return file + ".lock";
}

// Holds the root's advisory lock for one read-modify-write.
class RootLock {
 public:
  explicit RootLock(RootKey root) : lock_(RootLockFile(root), kw::files::TFileLock::TWait::Yes) {}

 private:
  kw::files::TFileLock lock_;
};

// Moves a root file that does not parse beside itself ("<file>.damaged", "<file>.damaged.2", ...),
// so the next write starts afresh without destroying what may still be recovered by hand.
void KeepDamagedFile(const QString& fileName) {
  QString kept = fileName + QStringLiteral(".damaged");
  for (int n = 2; kw::files::NameTaken(kept); ++n) kept = fileName + QStringLiteral(".damaged.%1").arg(n);
  if (!QFile::rename(fileName, kept)) {
    qWarning("Registry file \"%s\" is damaged and cannot be moved aside; it is left as it is",
             qUtf8Printable(fileName));
    throw std::runtime_error("Registry file " + fileName.toStdString() + " is damaged");
  }
  qWarning("Registry file \"%s\" is damaged; it was kept as \"%s\" and its keys read as empty",
           qUtf8Printable(fileName), qUtf8Printable(kept));
}

enum class Locked { No, Yes };

// The keys of the root's file this process writes; a missing file reads as empty. A damaged file is
// moved aside under the root's lock (so a file a writer has just replaced is never taken for it)
// and reads as empty; when it cannot be moved, writes throw instead of replacing it.
Node LoadRoot(RootKey root, Locked locked = Locked::No) {
  const QString fileName = RootFile(root);
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return Node{};
  QJsonParseError error{};
  const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error == QJsonParseError::NoError && json.isObject()) return FromJson({}, json.object());
  file.close();
  if (locked == Locked::No) {
    RootLock lock(root);
    try {
      return LoadRoot(root, Locked::Yes);
    } catch (const std::runtime_error&) {
      return Node{};  // reads go on as empty; the warning has been given
    }
  }
  KeepDamagedFile(fileName);
  return Node{};
}

// `over` laid on `base`: its keys join those of the same name, its values replace theirs.
void Overlay(Node& base, const Node& over) {
  for (const Node& key : over.keys) {
    if (Node* same = base.Child(key.name))
      Overlay(*same, key);
    else
      base.keys.push_back(key);
  }
  for (const Value& value : over.values) {
    if (Value* same = base.Find(value.name))
      *same = value;
    else
      base.values.push_back(value);
  }
}

// The system's layer of the machine root as read by anyone; a damaged one reads as empty.
Node LoadSystemLayer(RootKey root) {
  QFile file(SystemRegistryFolder() + '/' + RootName(root) + ".json");
  if (!file.open(QIODevice::ReadOnly)) return Node{};
  const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
  return json.isObject() ? FromJson({}, json.object()) : Node{};
}

// What reads see: a user's machine root is the system's layer with the user's own laid on it.
Node ViewRoot(RootKey root) {
  if (!Layered(root) || ::geteuid() == 0) return LoadRoot(root);
  Node view = LoadSystemLayer(root);
  Overlay(view, LoadRoot(root));
  return view;
}

Node Visible(RootKey root, Layer layer) { return layer == Layer::Own ? LoadRoot(root) : ViewRoot(root); }

QStringList SplitPath(const QString& path) { return path.split('\\', Qt::SkipEmptyParts); }

const Node* FindNode(const Node& root, const QString& path) {
  const Node* node = &root;
  for (const QString& part : SplitPath(path))
    if (!(node = node->Child(part))) return nullptr;
  return node;
}

Node* MakeNode(Node& root, const QString& path) {
  Node* node = &root;
  for (const QString& part : SplitPath(path)) {
    Node* child = node->Child(part);
    if (!child) {
      node->keys.push_back(Node{part, {}, {}});
      child = &node->keys.back();
    }
    node = child;
  }
  return node;
}

// One read-modify-write of a root under its lock: `change` edits the keys and says whether it
// changed anything; false when it did not or the file could not be read or written.
QString RootFolder(RootKey root) { return QFileInfo(RootFile(root)).absolutePath(); }
bool FolderWritable(RootKey root) { return ::access(QFile::encodeName(RootFolder(root)).constData(), W_OK) == 0; }

// Why writing the root failed, for the user: a folder that cannot be written is named as such.
QString WriteFailure(RootKey root, const std::exception& error) {
  if (!FolderWritable(root)) return QStringLiteral("the folder \"%1\" cannot be written").arg(RootFolder(root));
  return QString::fromUtf8(error.what());
}

template <typename Change>
bool TryChangeRoot(RootKey rootKey, Change change, QString* failure = nullptr) {
  try {
    RootLock lock(rootKey);
    Node root = LoadRoot(rootKey, Locked::Yes);
    if (!change(root)) return false;
    SaveRoot(rootKey, root);
    return true;
  } catch (const std::runtime_error& error) {
    if (failure) *failure = WriteFailure(rootKey, error);
    return false;
  }
}

// ".txt" under the classes root: the system's MIME database stands in for keys nobody wrote.
QString SystemMimeType(RootKey root, const QString& path) {
  const QStringList parts = SplitPath(path);
  if (root != RootKey::ClassesRoot || parts.size() != 1 || !parts[0].startsWith('.') || parts[0].size() < 2) return {};
  const QMimeType type = QMimeDatabase().mimeTypeForFile("x" + parts[0], QMimeDatabase::MatchExtension);
  return type.isDefault() ? QString() : type.name();
}

}  // namespace

void KeepRegistryPrivate() { kw::files::KeepPrivate(RegistryFolder(), true); }

void RemoveEmptyRootFile(RootKey rootKey) {
  const QString file = RootFile(rootKey);
  if (!QFileInfo::exists(file) && !QFileInfo::exists(file + ".lock")) return;
  try {
    RootLock lock(rootKey);
    const Node root = LoadRoot(rootKey, Locked::Yes);
    if (!root.keys.empty() || !root.values.empty()) return;
    QFile::remove(file);
    // Removed while held: a writer waiting for it finds it gone and locks a new one.
    QFile::remove(file + ".lock");
  } catch (const std::runtime_error&) {
  }
}

QString OwnRootFolder(RootKey root) { return RootFolder(root); }

QString RegistryFolder() {
  const QString explicitRoot = qEnvironmentVariable("KW_REGISTRY_ROOT");
  if (!explicitRoot.isEmpty()) return explicitRoot;
  return kw::files::OwnConfigHome() + "/kwregistry";
}

QString SystemRegistryFolder() {
  const QString explicitRoot = qEnvironmentVariable("KW_SYSTEM_REGISTRY_ROOT");
  if (!explicitRoot.isEmpty()) return explicitRoot;
  // A private registry (tests) holds the machine root with the others.
  const QString privateRoot = qEnvironmentVariable("KW_REGISTRY_ROOT");
  return privateRoot.isEmpty() ? QStringLiteral("/var/lib/kwregistry") : privateRoot;
}

QString RootName(RootKey root) {
  switch (root) {
    case RootKey::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RootKey::CurrentConfig: return "HKEY_CURRENT_CONFIG";
    case RootKey::CurrentUser: return "HKEY_CURRENT_USER";
    case RootKey::DynData: return "HKEY_DYN_DATA";
    case RootKey::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RootKey::Users: return "HKEY_USERS";
  }
  return {};
}

QString TRegistry::Resolve(const QString& key) const {
  if (key.startsWith('\\')) return SplitPath(key).join('\\');
  return SplitPath(current_ + '\\' + key).join('\\');
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  const QString path = Resolve(key);
  writeFailure_.clear();
  if (!KeyExists('\\' + path)) {
    if (!canCreate) return false;
    const bool made =
        TryChangeRoot(root_, [&](Node& root) { return MakeNode(root, path) != nullptr; }, &writeFailure_);
    if (!made) return false;
  }
  current_ = path;
  open_ = true;
  readOnly_ = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  const QString path = Resolve(key);
  writeFailure_.clear();
  if (!KeyExists('\\' + path)) return false;
  current_ = path;
  open_ = true;
  readOnly_ = true;
  return true;
}

bool TRegistry::KeyExists(const QString& key) const {
  const QString path = Resolve(key);
  return FindNode(Visible(root_, layer_), path) || !SystemMimeType(root_, path).isEmpty();
}

bool TRegistry::KeyIsOwn(const QString& key) const { return FindNode(LoadRoot(root_), Resolve(key)) != nullptr; }

bool TRegistry::CreateKey(const QString& key) {
  return TryChangeRoot(root_, [&](Node& root) { return MakeNode(root, Resolve(key)) != nullptr; });
}

bool TRegistry::DeleteKey(const QString& key) {
  const QStringList parts = SplitPath(Resolve(key));
  if (parts.isEmpty()) return false;
  return TryChangeRoot(root_, [&](Node& root) {
    Node* parent = MakeNode(root, QStringList(parts.begin(), parts.end() - 1).join('\\'));
    const auto it = std::find_if(parent->keys.begin(), parent->keys.end(), [&](const Node& n) {
      return n.name.compare(parts.last(), Qt::CaseInsensitive) == 0;
    });
    if (it == parent->keys.end()) return false;
    parent->keys.erase(it);
    return true;
  });
}

QVariant TRegistry::ReadValue(const QString& name, DataType* type) const {
  *type = DataType::None;
  const Node root = Visible(root_, layer_);
  if (const Node* node = FindNode(root, current_)) {
    for (const Value& v : node->values) {
      if (v.name.compare(name, Qt::CaseInsensitive) == 0) {
        *type = v.type;
        return v.data;
      }
    }
  }
  if (name.compare("Content Type", Qt::CaseInsensitive) == 0) {
    const QString mime = SystemMimeType(root_, current_);
    if (!mime.isEmpty()) {
      *type = DataType::String;
      return mime;
    }
  }
  return {};
}

bool TRegistry::ValueExists(const QString& name) const { return GetDataType(name) != DataType::None; }

DataType TRegistry::GetDataType(const QString& name) const {
  DataType type;
  ReadValue(name, &type);
  return type;
}

QStringList TRegistry::GetKeyNames() const {
  QStringList names;
  const Node root = Visible(root_, layer_);
  if (const Node* node = FindNode(root, current_))
    for (const Node& k : node->keys) names.append(k.name);
  return names;
}

QStringList TRegistry::GetValueNames() const {
  QStringList names;
  const Node root = Visible(root_, layer_);
  if (const Node* node = FindNode(root, current_))
    for (const Value& v : node->values) names.append(v.name);
  return names;
}

bool TRegistry::DeleteValue(const QString& name) {
  if (!open_ || readOnly_) return false;
  return TryChangeRoot(root_, [&](Node& root) {
    Node* node = MakeNode(root, current_);
    const auto it = std::find_if(node->values.begin(), node->values.end(),
                                 [&](const Value& v) { return v.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (it == node->values.end()) return false;
    node->values.erase(it);
    return true;
  });
}

QString TRegistry::ReadString(const QString& name) const {
  DataType type;
  const QVariant v = ReadValue(name, &type);
  return type == DataType::String || type == DataType::ExpandString ? v.toString() : QString();
}

int TRegistry::ReadInteger(const QString& name) const {
  DataType type;
  const QVariant v = ReadValue(name, &type);
  if (type != DataType::Integer)
    throw std::runtime_error("Invalid data type for '" + name.toStdString() + "'");
  return v.toInt();
}

QByteArray TRegistry::ReadBinaryData(const QString& name) const {
  DataType type;
  const QVariant v = ReadValue(name, &type);
  return type == DataType::Binary ? v.toByteArray() : QByteArray();
}

void TRegistry::WriteValue(const QString& name, DataType type, const QVariant& value) {
  const auto fail = [&](const QString& reason) {
    throw std::runtime_error(QStringLiteral("Failed to set data for '%1': %2").arg(name, reason).toStdString());
  };
  if (!open_ || readOnly_) fail(writeFailure_.isEmpty() ? QStringLiteral("no key open for writing") : writeFailure_);
  RootLock lock(root_);
  Node root = LoadRoot(root_, Locked::Yes);
  Node* node = MakeNode(root, current_);
  if (Value* existing = node->Find(name))
    existing->type = type, existing->data = value;
  else
    node->values.push_back(Value{name, type, value});
  try {
    SaveRoot(root_, root);
  } catch (const std::runtime_error& error) {
    if (!FolderWritable(root_)) fail(WriteFailure(root_, error));
    throw;
  }
}

void TRegistry::WriteString(const QString& name, const QString& value) { WriteValue(name, DataType::String, value); }
void TRegistry::WriteExpandString(const QString& name, const QString& value) {
  WriteValue(name, DataType::ExpandString, value);
}
void TRegistry::WriteInteger(const QString& name, int value) { WriteValue(name, DataType::Integer, value); }
void TRegistry::WriteBinaryData(const QString& name, const QByteArray& value) {
  WriteValue(name, DataType::Binary, value);
}

}  // namespace kw::registry
