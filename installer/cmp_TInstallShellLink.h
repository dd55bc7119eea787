#pragma once
// Shortcuts: a shortcut to an installed file becomes a freedesktop desktop entry ("<name>.desktop")
// in its folder (the desktop, the applications menu or a menu folder per program group): one that
// starts a program, or a link that opens a document or folder; a shortcut to an address stays an
// internet shortcut (".URL", an INI file). Shortcut groups create a folder for shortcuts.

#include "installer/cmp_TInstallContainer.h"
#include "installer/cmp_PathBases.h"

namespace kw::installer {

class IEInstallShellLink : public IException {
 public:
  using IException::IException;
};

enum TMethodType { mtAutoDetect, mtShellLinkInterface, mtProgramManager };

class TCustomShellLinkGroup : public TInstallObject {
 public:
  explicit TCustomShellLinkGroup(QObject* owner) : TInstallObject(owner) {}
  ~TCustomShellLinkGroup() override { Release(); }
  int RegisteredType() const override { return rtShellLinkGroup; }
  void Install() override;
  void ReceiveComponentCall(TInstallContainer* sender, int code, TObject* po) override;
  void ContainerFreed(TInstallContainer* container) override;
};

class TCustomInstallShellLink : public TInstallObject {
 public:
  explicit TCustomInstallShellLink(QObject* owner);
  ~TCustomInstallShellLink() override;

  TMethodType Method = mtAutoDetect;
  quint16 HotKey = 0;  // desktop entries have no hot key; kept for the script
  QString Parameters;
  // The desktop entry's icon (a name of the icon theme) and its freedesktop categories ("Office;").
  QString Icon;
  QString Categories;

  const QString& LinkName() const { return linkName_; }
  virtual void SetLinkName(const QString& value);
  TInstallContainer* ObjectLink() const { return objectLink_; }
  virtual void SetObjectLink(TInstallContainer* value);
  const QString& ObjectLocation() const { return objectLocation_; }
  virtual void SetObjectLocation(const QString& value);
  TCustomPathSpecifier* ObjectLocationType() const { return objectLocationType_; }
  virtual void SetObjectLocationType(TCustomPathSpecifier* value);
  // The target: the path of ObjectLocationType for this link followed by ObjectLocation.
  virtual QString GetFullObjectLocation();
  // The file written: the folder and LinkName, a shell link named "<title>.desktop".
  QString FullLinkPath() const;

  int RegisteredType() const override { return rtShellLink; }
  void Install() override;
  void WriteUninstallInfo(const QString& key) override;
  void ReceiveComponentCall(TInstallContainer* sender, int code, TObject* po) override;
  void ContainerFreed(TInstallContainer* container) override;

  virtual void CreateProgramManagerItem();
  virtual void CreateShellLinkFile();
  virtual void CreateInternetShortcut();

 protected:
  void Notification(TComponent* component) override;

 private:
  bool IsInternetShortcut() const;
  void WriteDesktopEntry();
  bool MayWrite(const QByteArray& content) const;

  QString linkName_;
  TInstallContainer* objectLink_ = nullptr;
  QString objectLocation_;
  TCustomPathSpecifier* objectLocationType_ = nullptr;
  bool written_ = false;  // this run wrote the link file
};

class TInstallShellLink : public TCustomInstallShellLink {
 public:
  explicit TInstallShellLink(QObject* owner) : TCustomInstallShellLink(owner) {}
};

class TpsObjectLink : public TStandardPathSpecifier {
 public:
  explicit TpsObjectLink(QObject* owner) : TStandardPathSpecifier(owner, QStringLiteral("psObjectLink")) {}
  QString GetDescription() const override {
    return QStringLiteral("Path of the file or file group in the ObjectLink property");
  }
  void Validate(TComponent* obj) const override;

 protected:
  QString Folder(TComponent* obj) const override;
};

// What a desktop entry says: a program it starts, or, with a Url, a document or folder the
// desktop opens with the program that the user chose for it.
struct TDesktopEntry {
  QString Name;
  QString Url;
  QString Program;
  QStringList Arguments;
  QString WorkingFolder;
  QString Icon;
  QString Categories;
  bool Terminal = false;  // a command-line program shows in a terminal
};

// One argument of a desktop entry's command line, quoted as the format asks when it holds a
// reserved character. "%" is left as it is: the writer of the whole line doubles it, with the
// value's own escapes.
QString QuoteExecArgument(const QString& argument);

// The desktop entry's text: a program's Exec quotes every argument as the desktop entry format asks;
// a link has its URL alone (the keys of programs are not allowed there).
QString DesktopEntryText(const TDesktopEntry& entry);

}  // namespace kw::installer
