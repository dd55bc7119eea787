#pragma once
// The install object tree: every step of an installation is a component of the script. Containers
// keep their children ordered by registered type; processing an object runs its events, the
// install-type filter, its install and its uninstall entry. Information events travel up the tree,
// component calls travel down to the direct children.

#include "installer/cmp_TComponent.h"
#include "installer/cmp_TTranslator.h"
#include "installer/routines_ExpandPaths.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace kw::installer {

class TCustomPathSpecifier;
class TInstallObject;
class TFileContainer;
class TCustomInstallFile;

enum TInstallType { itFull, itDefault, itCompact, itCustom };

class TInstallTypeSet {
 public:
  constexpr TInstallTypeSet() = default;
  constexpr TInstallTypeSet(std::initializer_list<TInstallType> types) {
    for (TInstallType t : types) bits_ |= Bit(t);
  }
  constexpr bool Contains(TInstallType t) const { return bits_ & Bit(t); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TInstallTypeSet&) const = default;

 private:
  static constexpr uint8_t Bit(TInstallType t) { return uint8_t(1u << t); }
  uint8_t bits_ = 0;
};

enum TDistributeType { dtTraditional, dtWeb, dtTraditionalNet };

class IEInstallContainer : public IException {
 public:
  using IException::IException;
};
class IEContainerList : public IException {
 public:
  using IException::IException;
};
class IECustomInstallFileList : public IException {
 public:
  using IException::IException;
};
class IENoBrackwellPath : public IException {
 public:
  using IException::IException;
};

// The status text of component call -974.
class TMessageParameter : public TObject {
 public:
  explicit TMessageParameter(const QString& text) : Text(text) {}
  QString Text;
};

// Component calls sent down the tree.
enum TComponentCall {
  ccProcess = -999, ccFileStatus = -998, ccReplacing = -997, ccDone = -996, ccGoodInstall = -995,
  ccBadInstall = -994, ccNewDisk = -993, ccContainerInstall = -992, ccShellLinkGroup = -991,
  ccBeforeProcess = -990, ccAfterProcess = -989, ccDownloadStatus = -988, ccPushStatus = -974,
  ccPopStatus = -973, ccProcessAlias = -972, ccProcessShellLink = -970, ccProcessShellLinkGroup = -969
};

// Information events sent up the tree.
enum TInformationEvent {
  ieInstalled = 1001, ieBeforeInstall = 1002, ieReplacing = 1003, ieBeforeCompress = 1004, ieCompressed = 1005,
  ieBeforeCopy = 1006, ieCopied = 1007, ieInstallStatus = 1008, ieCompressStatus = 1009, ieCopyStatus = 1010,
  ieNewDisk = 1011, ieContainerStart = 1012, ieContainerEnd = 1013, ieDownloadStatus = 1014,
  ieInstallSkipped = 1015, ieNotReplaced = 1016
};

// Registered types: where an object stands among its siblings and when the run processes it.
enum TRegisteredBand {
  rtGroup = 500, rtFileContainer = 1000, rtInstallFile = 2000, rtODBCDrivers = 2750, rtODBCSources = 2875,
  rtAlias = 3000, rtIniFiles = 4000, rtShellLinkGroup = 7000, rtShellLink = 8000, rtRegistry = 8500,
  rtLast = 8700, rtDialog = 9000
};

class TInstallContainer;
using TInstallContainerNotifyEvent = std::function<void(TInstallContainer& container)>;
using TAfterInstallObjectsEvent = std::function<void(TInstallContainer& container, bool wasAborted)>;
using TExternalComponentCall = std::function<void(TInstallContainer* container, int componentCall, TObject* po)>;

class TInstallContainer : public TComponent, public TInstallFolderSource {
 public:
  explicit TInstallContainer(QObject* owner);
  ~TInstallContainer() override;

  bool InstallWithContainer = false;
  bool Include = true;
  bool Processed = false;
  TInstallType SelectedInstallType = itFull;
  bool Uninstall = true;
  int Order = -1;
  TInstallContainerNotifyEvent OnAfterProcess;
  TInstallContainerNotifyEvent OnBeforeProcess;

  const QString& DestDir() const { return destDir_; }
  virtual void SetDestDir(const QString& value);
  TCustomPathSpecifier* DestDirType() const { return destDirType_; }
  // Outside loading a specifier first checks that this object may use it (which may throw).
  virtual void SetDestDirType(TCustomPathSpecifier* value);
  TInstallTypeSet InstallTypes() const { return installTypes_; }
  // The empty set stores [itFull].
  void SetInstallTypes(TInstallTypeSet value);

  int FileContainerCount() const;
  TFileContainer* FileContainers(int index) const;
  virtual void ContainerFreed(TInstallContainer* container);
  void PushStatusText(const QString& text);
  void PopStatusText();
  virtual void DoInformationEventControl(TInstallContainer* sender, int code, TObject* po);
  virtual void ReceiveComponentCall(TInstallContainer* sender, int code, TObject* po);
  // The specifier's path for this object followed by DestDir, without a trailing "/".
  QString GetFullDestDir() const override;
  const TInstallFolderSource* Container() const override { return nullptr; }
  // Throws IEInstallContainer for a class that declares none.
  virtual int RegisteredType() const;
  virtual void AddObject(TInstallObject* child);
  virtual void Process();
  virtual void Install();
  virtual bool WillInstall() const;
  virtual void CompleteAfterReboot() {}
  virtual void RemoveObject(TInstallObject* child);
  virtual void WriteUninstallInfo(const QString& key) { Q_UNUSED(key); }
  // The database engine installer stands in front of its siblings and holds no alias.
  virtual bool IsEngineInstaller() const { return false; }

  int ObjectCount() const { return int(objects_.size()); }
  // Throws IEInstallContainer for an index outside the list.
  TInstallObject* Objects(int index) const;
  template <typename T>
  T* Comp(int index) const;
  template <typename T>
  int CompCount() const;
  template <typename T>
  void FreeComps();
  void SendComponentCall(TInstallContainer* sender, int code, TObject* po);

 protected:
  // The steps of processing one object; TInstallObject adds its parent guard in front.
  void ProcessSteps();
  void InstallChildren();
  void Notification(TComponent* component) override;
  // Tells the other containers and components that this one goes; the destructors of the classes
  // below call it first, while the object is still whole. Runs once.
  void Release();

  std::vector<TInstallObject*> objects_;
  bool destDirTypeAssigned_ = false;

 private:
  QString destDir_;
  TCustomPathSpecifier* destDirType_ = nullptr;
  TInstallTypeSet installTypes_{itFull, itDefault, itCompact};
  bool released_ = false;
};

class TInstallObject : public TInstallContainer {
 public:
  explicit TInstallObject(QObject* owner) : TInstallContainer(owner) {}

  TInstallContainer* Container() const override { return container_; }
  // Attaches this object to `value` (which may refuse it) and detaches it from the old parent.
  virtual void SetContainer(TInstallContainer* value);
  void ContainerFreed(TInstallContainer* container) override;
  void Process() override;
  // Every descendant first, then this object.
  virtual void SelectInstallType(TInstallType type);

 protected:
  TInstallContainer* container_ = nullptr;
  bool containerAssigned_ = false;
};

template <typename T>
T* TInstallContainer::Comp(int index) const {
  int seen = 0;
  for (TInstallObject* child : objects_)
    if (auto* typed = dynamic_cast<T*>(child); typed && seen++ == index) return typed;
  throw IEInstallContainer(
      QStringLiteral("Bad call to the Comp procedure which returns a TInstallObject for a TInstallContainer component. "
                     "The parameters are probably reversed. Index: %1, ComponentType: %2"),
      {QString::number(index), QString::fromLatin1(typeid(T).name())});
}

template <typename T>
int TInstallContainer::CompCount() const {
  int count = 0;
  for (TInstallObject* child : objects_) count += dynamic_cast<T*>(child) != nullptr;
  return count;
}

template <typename T>
void TInstallContainer::FreeComps() {
  for (int i = int(objects_.size()) - 1; i >= 0; --i)
    if (i < int(objects_.size()))
      if (auto* typed = dynamic_cast<T*>(objects_[size_t(i)])) delete typed;
}

// ---- module-wide state ----

// Every install container in creation order.
const std::vector<TInstallContainer*>& InstallContainers();
// Every install file in creation order, and the files whose self-registration is retried at the
// end of the run.
std::vector<TCustomInstallFile*>& InstallFiles();
std::vector<TCustomInstallFile*>& DeferredRegistrations();
extern bool RaiseRegistrationErrorsAtOnce;
// The run's bookkeeping key (empty when none).
QString& InstallRecordKey();

// The root's value, or dtTraditionalNet without a root.
TDistributeType GetDistributeType();
// True while the root runs an install.
bool IsInstalling();
// The uninstall key of the product: "\Software\Microsoft\Windows\CurrentVersion\Uninstall\" + the name
// without the blanks around it.
QString UninstallKey(const QString& productName);

// Append one line to the order trace files in the Windows folder.
void AppendCompressOrder(const QString& line);
void AppendInstallOrder(const QString& line);
QString CompressOrderFile();
QString InstallOrderFile();

// The folder holding the library's programs on the build computer: the first folder of
// $KW_INSTALLER_LIBRARY (";"-separated), else the folder of the running program, that holds the
// loader "kwsetup". Throws IENoBrackwellPath when none does and `raiseIfMissing`, else answers "".
QString FindLibraryFolder(bool raiseIfMissing);
// The folders FindLibraryFolder looks in, in its order.
QStringList LibraryFolderCandidates();

// The registry root the tree's bookkeeping goes under (local machine).
inline constexpr int kLocalMachineRoot = 4;

}  // namespace kw::installer
