/*
 * Holds the install object tree together: the process-wide list of containers, the parent and
 * child links, and the steps that run one object. Process leads to ProcessSteps, which fires the
 * before events, applies Include and the install type, calls Install, writes the uninstall entry
 * and fires the after events; Install goes on to the children. A child runs during an install only
 * once its parent is marked Processed, so that flag has to be set before the children are reached.
 * Destruction goes through Release, which unregisters the object first and then lets the remaining
 * containers drop their pointers to it.
 */
#include "installer/cmp_TInstallContainer.h"

#include "installer/cmp_TFileContainer.h"
#include "installer/cmp_TInstall.h"
#include "installer/cmp_PathBases.h"
#include "installer/routines_API.h"
#include "installer/routines_Strings.h"
#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <unordered_set>

namespace kw::installer {
namespace {

// A function-local static is built on first use, so containers created during static
// initialization of other units still find the list ready.
std::vector<TInstallContainer*>& Containers() {
  static std::vector<TInstallContainer*> containers;
  return containers;
}

// The same containers, for a quick test whether one still lives.
std::unordered_set<const TInstallContainer*>& LiveContainers() {
  static std::unordered_set<const TInstallContainer*> live;
  return live;
}

// Appended line by line; earlier runs' lines stay. A text with a line break in it (a file name can
// hold one) is refused, so every line is one entry.
void AppendLine(const QString& path, const QString& line) {
  if (line.contains(u'\r') || line.contains(u'\n')) return;
  // A folder that cannot be made shows up as a failed open below, and the line is then dropped
  // without an error.
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  file.write(line.toUtf8() + "\r\n");
}

// A plain TInstallContainer is no TInstallObject and so has no parent, which is where an upward
// walk ends.
TInstallContainer* ParentOf(const TInstallContainer* node) {
  const auto* object = dynamic_cast<const TInstallObject*>(node);
  return object ? object->Container() : nullptr;
}

}  // namespace

// When false, AfterInstallSteps puts a file whose registration failed into DeferredRegistrations
// instead of passing the exception on.
bool RaiseRegistrationErrorsAtOnce = true;

const std::vector<TInstallContainer*>& InstallContainers() { return Containers(); }

std::vector<TCustomInstallFile*>& InstallFiles() {
  static std::vector<TCustomInstallFile*> files;
  return files;
}

std::vector<TCustomInstallFile*>& DeferredRegistrations() {
  static std::vector<TCustomInstallFile*> files;
  return files;
}

QString& InstallRecordKey() {
  static QString key;
  return key;
}

TDistributeType GetDistributeType() { return RootInstall() ? RootInstall()->DistributeType() : dtTraditionalNet; }

bool IsInstalling() { return RootInstall() && RootInstall()->InstallRunning; }

// Blanks around the name are no part of it, as in the entry's DisplayName and UninstallString.
QString UninstallKey(const QString& productName) {
  return QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + productName.trimmed();
}

QString CompressOrderFile() { return GetWindowsFolder() + QStringLiteral("/BrkwCompressOrder.txt"); }
QString InstallOrderFile() { return GetWindowsFolder() + QStringLiteral("/BrkwInstallOrder.txt"); }
void AppendCompressOrder(const QString& line) { AppendLine(CompressOrderFile(), line); }
void AppendInstallOrder(const QString& line) { AppendLine(InstallOrderFile(), line); }

QStringList LibraryFolderCandidates() {
  QStringList folders;
  // The environment's folders come before the program's own. Blank pieces are dropped, so a stray
  // separator adds no empty folder to search.
  for (const QString& folder : SplitPieces(qEnvironmentVariable("KW_INSTALLER_LIBRARY").trimmed()) +
                                   QStringList{QCoreApplication::applicationDirPath()})
    if (!folder.trimmed().isEmpty()) folders << RemoveBackslash(folder.trimmed());
  return folders;
}

QString FindLibraryFolder(bool raiseIfMissing) {
  for (const QString& folder : LibraryFolderCandidates())
    if (QFileInfo::exists(AddBackslash(folder) + QStringLiteral("kwsetup"))) return folder;
  if (raiseIfMissing)
    throw IENoBrackwellPath(QStringLiteral("Cannot find the the Brackwell directory on the VCL library search path"));
  return {};
}

// ---- TInstallContainer ----

TInstallContainer::TInstallContainer(QObject* owner) : TComponent(owner) {
  if (owner) EnsureStandardSpecifiers(owner);
  Containers().push_back(this);
  LiveContainers().insert(this);
}

TInstallContainer::~TInstallContainer() { Release(); }

// A derived destructor calls this first and the base destructor calls it again, so the flag is set
// before anything else and the second call returns at once. The object leaves both registries
// before the others are told, which keeps it out of the loop below.
void TInstallContainer::Release() {
  if (released_) return;
  released_ = true;
  std::erase(Containers(), this);
  LiveContainers().erase(this);
  // A notified container may free itself (a shortcut whose target goes).
  const std::vector<TInstallContainer*> others = Containers();
  // The copy keeps the loop valid while notified containers unregister themselves. A pointer
  // missing from the live set is skipped without being dereferenced.
  for (TInstallContainer* other : others)
    if (LiveContainers().count(other)) other->ContainerFreed(this);
  // Children that freed themselves with their parent are gone from the list of nobody.
  objects_.clear();
  NotifyDestroying();
}

void TInstallContainer::SetDestDir(const QString& value) { destDir_ = value; }

void TInstallContainer::SetDestDirType(TCustomPathSpecifier* value) {
  destDirTypeAssigned_ = true;
  // Validate may throw, and the specifier is stored after it, so a refused one leaves the old
  // specifier in place.
  if (!Loading() && value) value->Validate(this);
  destDirType_ = value;
}

void TInstallContainer::SetInstallTypes(TInstallTypeSet value) {
  installTypes_ = value.Empty() ? TInstallTypeSet{itFull} : value;
}

int TInstallContainer::FileContainerCount() const { return CompCount<TFileContainer>(); }

TFileContainer* TInstallContainer::FileContainers(int index) const { return Comp<TFileContainer>(index); }

// Compares addresses only, because the container passed in is already being destroyed.
void TInstallContainer::ContainerFreed(TInstallContainer* container) {
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                [container](TInstallObject* child) { return child == container; }),
                 objects_.end());
}

void TInstallContainer::PushStatusText(const QString& text) {
  // The message lives on this stack frame, so a receiver may use the pointer during the call but
  // must copy the text to keep it.
  TMessageParameter message(text);
  SendComponentCall(this, ccPushStatus, &message);
}

void TInstallContainer::PopStatusText() { SendComponentCall(this, ccPopStatus, nullptr); }

void TInstallContainer::DoInformationEventControl(TInstallContainer*, int, TObject*) {}

void TInstallContainer::ReceiveComponentCall(TInstallContainer*, int, TObject*) {}

// DestDir brings its own leading "/": a specifier path "/opt/app" with DestDir "/bin" gives
// "/opt/app/bin". With "/../icons" the joined "/opt/app/../icons" is cleaned to "/opt/icons".
QString TInstallContainer::GetFullDestDir() const {
  // The specifier asks with a non-const object, as the handlers of the script may.
  auto* self = const_cast<TInstallContainer*>(this);
  const QString path = destDirType_ ? RemoveBackslash(destDirType_->GetPath(self)) + destDir_ : destDir_;
  // A folder beside another ("/../icons") must not need the other to exist.
  return RemoveBackslash(destDir_.contains(QLatin1String("..")) ? QDir::cleanPath(path) : path);
}

int TInstallContainer::RegisteredType() const {
  throw IEInstallContainer(QStringLiteral("Class must declare a registered type"));
}

// Refuses a blank child, this object itself and any ancestor, since a cycle would make the walks
// through the tree endless. The child goes in front of the first sibling of an equal or higher
// type: a new 2000 among 1000, 2000, 3000 lands at index 1, before the older 2000.
void TInstallContainer::AddObject(TInstallObject* child) {
  if (!child) throw IEInstallContainer(QStringLiteral("Cannot add a blank base helper component to %1"), {Name()});
  if (child == this) throw IEInstallContainer(QStringLiteral("Circular reference"));
  for (const TInstallContainer* node = ParentOf(this); node; node = ParentOf(node))
    if (node == child) throw IEInstallContainer(QStringLiteral("Circular reference"));
  // Asked before the list is touched, so a class that declares no type throws and leaves the
  // children as they were.
  const int type = child->RegisteredType();
  auto position = std::find_if(objects_.begin(), objects_.end(),
                               [type](TInstallObject* sibling) { return sibling->RegisteredType() >= type; });
  // The engine installer goes in front of the siblings present when it is attached.
  if (child->IsEngineInstaller())
    position = objects_.begin();
  objects_.insert(position, child);
}

void TInstallContainer::RemoveObject(TInstallObject* child) {
  if (child) std::erase(objects_, child);
}

TInstallObject* TInstallContainer::Objects(int index) const {
  if (index < 0 || index >= ObjectCount())
    throw IEInstallContainer(
        QStringLiteral("Tried to reference a helper component in the following component: %1. The following index was used: %2"),
        {Name(), QString::number(index)});
  return objects_[size_t(index)];
}

// Reaches direct children of type 2000 (rtInstallFile) and up; groups (500) and file containers
// (1000) are passed over. The copy allows a receiver to attach or detach siblings during the call.
void TInstallContainer::SendComponentCall(TInstallContainer* sender, int code, TObject* po) {
  const std::vector<TInstallObject*> children = objects_;
  for (TInstallObject* child : children)
    if (child->RegisteredType() >= rtInstallFile) child->ReceiveComponentCall(sender, code, po);
}

// The same test ProcessSteps makes in two places: itCustom ignores the set of install types and
// leaves the choice to Include.
bool TInstallContainer::WillInstall() const {
  return Include && (SelectedInstallType == itCustom || installTypes_.Contains(SelectedInstallType));
}

void TInstallContainer::Process() { ProcessSteps(); }

// An EAbort from a handler or from Install ends this object quietly and its siblings still run;
// other exceptions go up to the caller.
void TInstallContainer::ProcessSteps() {
  try {
    if (OnBeforeProcess) OnBeforeProcess(*this);
    SendComponentCall(this, ccBeforeProcess, nullptr);
    // Read after the before events, so a handler can still switch the object off by clearing
    // Include.
    if (!Include) return;
    SendComponentCall(this, ccProcess, nullptr);
    if (SelectedInstallType != itCustom && !installTypes_.Contains(SelectedInstallType)) return;
    Install();
    // InstallChildren sets this too, but an Install that returns early, as for a skipped file,
    // does not get that far.
    Processed = true;
    // Written before the after events, so a handler that throws there does not cost the uninstall
    // entry.
    if (RootInstall() && Uninstall) WriteUninstallInfo(UninstallKey(RootInstall()->Information.ProductName));
    if (OnAfterProcess) OnAfterProcess(*this);
    SendComponentCall(this, ccAfterProcess, nullptr);
  } catch (const kw::EAbort&) {
  }
}

void TInstallContainer::Install() { InstallChildren(); }

void TInstallContainer::InstallChildren() {
  // Has to come before the loop: during a run TInstallObject::Process returns without doing
  // anything while its container is not Processed.
  Processed = true;
  const std::vector<TInstallObject*> children = objects_;
  for (TInstallObject* child : children)
    if (child->InstallWithContainer) child->Process();
}

void TInstallContainer::Notification(TComponent* component) {
  // Without the specifier GetFullDestDir falls back on DestDir alone instead of following a
  // dangling pointer.
  if (component == destDirType_) destDirType_ = nullptr;
}

// ---- TInstallObject ----

void TInstallObject::SetContainer(TInstallContainer* value) {
  containerAssigned_ = true;
  if (value == container_) return;
  // The new parent comes first because AddObject may throw; the child then still belongs to its
  // old parent.
  if (value) value->AddObject(this);
  if (container_) container_->RemoveObject(this);
  container_ = value;
  if (Loading()) return;
  // A newly attached object starts in its container's own folder, with an empty DestDir. On
  // detaching only the container-relative specifier is dropped, since it has no meaning without a
  // parent; other specifiers stay. Both setters are virtual, so a derived class's own rules apply
  // to these values.
  if (value) {
    SetDestDirType(FindStandardSpecifier<TpsContainerDestDir>());
    SetDestDir(QString());
  } else if (dynamic_cast<TpsContainerDestDir*>(DestDirType())) {
    SetDestDirType(nullptr);
  }
}

// The base forgets the freed object as a child; this adds the other direction and forgets it as
// the parent.
void TInstallObject::ContainerFreed(TInstallContainer* container) {
  TInstallContainer::ContainerFreed(container);
  if (container == container_) container_ = nullptr;
}

void TInstallObject::Process() {
  const TCustomInstall* root = RootInstall();
  // Skips a child whose container was left out or has not been reached yet in this run. Outside a
  // run, or without a container, the object is processed directly.
  if (root && root->InstallRunning && container_ && !container_->Processed) return;
  ProcessSteps();
}

void TInstallObject::SelectInstallType(TInstallType type) {
  for (TInstallObject* child : std::vector<TInstallObject*>(objects_)) child->SelectInstallType(type);
  SelectedInstallType = type;
}

}  // namespace kw::installer
