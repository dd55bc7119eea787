#pragma once
// Path specifiers: every folder of an installation is a relative path plus a specifier that answers
// the base folder at run time for the object that asks (the desktop, the menus, the parent's
// destination, the folder of the distribution ...). The standard set is created on the script's
// owner with the first install container.

#include "installer/cmp_TComponent.h"
#include "installer/cmp_TTranslator.h"

#include <QString>
#include <functional>
#include <typeinfo>
#include <vector>

namespace kw::installer {

class IEPathSpecifier : public IException {
 public:
  using IException::IException;
};
class IEPathSpecifierList : public IException {
 public:
  using IException::IException;
};

using TGetPathEvent = std::function<void(TComponent* component, QString& path)>;

class TCustomPathSpecifier : public TComponent {
 public:
  explicit TCustomPathSpecifier(QObject* owner);
  ~TCustomPathSpecifier() override;

  TGetPathEvent OnGetPath;
  QString DefaultName;

  // Throws when `obj` may not use this specifier.
  virtual void Validate(TComponent* obj) const { Q_UNUSED(obj); }
  virtual QString GetDescription() const { return QStringLiteral("Unspecified"); }
  virtual QString GetDescriptionFor(TComponent* obj) const;
  // The folder for `obj`, without a trailing "/".
  virtual QString GetPath(TComponent* obj) const;
  virtual QString GetShortName() const { return GetDescription(); }
  virtual QString GetShortNameFor(TComponent* obj) const { return GetDescriptionFor(obj); }
};

// A specifier the script defines with its own handler.
class TPathSpecifier : public TCustomPathSpecifier {
 public:
  explicit TPathSpecifier(QObject* owner) : TCustomPathSpecifier(owner) {}
  QString Description = QStringLiteral("My cool new path specifier");
  QString GetDescription() const override { return Description; }
};

class TStandardPathSpecifier : public TCustomPathSpecifier {
 public:
  TStandardPathSpecifier(QObject* owner, const QString& defaultName);
  ~TStandardPathSpecifier() override;
  // Validates, asks Folder and removes a trailing "/".
  QString GetPath(TComponent* obj) const final;

 protected:
  virtual QString Folder(TComponent* obj) const = 0;
};

#define KW_STANDARD_SPECIFIER(Class, Name)                                              \
  class Class : public TStandardPathSpecifier {                                          \
   public:                                                                               \
    explicit Class(QObject* owner) : TStandardPathSpecifier(owner, QStringLiteral(Name)) {} \
    QString GetDescription() const override;                                             \
    QString GetShortName() const override;                                               \
    void Validate(TComponent* obj) const override;                                       \
                                                                                         \
   protected:                                                                            \
    QString Folder(TComponent* obj) const override;                                      \
  }

KW_STANDARD_SPECIFIER(TpsBDEDLL, "psBDEDLL");
KW_STANDARD_SPECIFIER(TpsCommonFiles, "psCommonFiles");
KW_STANDARD_SPECIFIER(TpsContainerArchiveFile, "psContainerArchiveFile");
KW_STANDARD_SPECIFIER(TpsDesktopMenu, "psDesktopMenu");
KW_STANDARD_SPECIFIER(TpsInstallSource, "psInstallSource");
KW_STANDARD_SPECIFIER(TpsMainInstall, "psMainInstall");
KW_STANDARD_SPECIFIER(TpsProgramFiles, "psProgramFiles");
KW_STANDARD_SPECIFIER(TpsProgramMenu, "psProgramMenu");
KW_STANDARD_SPECIFIER(TpsStartMenu, "psStartMenu");
KW_STANDARD_SPECIFIER(TpsStartupMenu, "psStartupMenu");
KW_STANDARD_SPECIFIER(TpsSystem, "psSystem");
KW_STANDARD_SPECIFIER(TpsWindow, "psWindow");
#undef KW_STANDARD_SPECIFIER

class TpsContainerDestDir : public TStandardPathSpecifier {
 public:
  explicit TpsContainerDestDir(QObject* owner) : TStandardPathSpecifier(owner, QStringLiteral("psContainerDestDir")) {}
  QString GetDescription() const override { return QStringLiteral("Path of the group (container)"); }
  QString GetDescriptionFor(TComponent* obj) const override;
  QString GetShortNameFor(TComponent* obj) const override;
  void Validate(TComponent* obj) const override;

 protected:
  QString Folder(TComponent* obj) const override;
};

class TpsMainArchiveFile : public TStandardPathSpecifier {
 public:
  explicit TpsMainArchiveFile(QObject* owner) : TStandardPathSpecifier(owner, QStringLiteral("psMainArchiveFile")) {}
  QString GetDescription() const override {
    return QStringLiteral("Archive containing most or all non-internet installation files");
  }
  QString GetShortName() const override { return QStringLiteral("Main archive"); }
  void Validate(TComponent* obj) const override;
  // The folder of the disk that holds the archive, set by the new-disk handling.
  QString CurrentFolder;

 protected:
  QString Folder(TComponent* obj) const override;
};

// Every specifier, and the standard ones, while they live.
const std::vector<TCustomPathSpecifier*>& AllSpecifiers();
const std::vector<TStandardPathSpecifier*>& StandardSpecifiers();

// The first standard specifier of class T (or derived). Throws IEPathSpecifier "Could not find
// the path specifier".
template <typename T>
T* FindStandardSpecifier() {
  for (TStandardPathSpecifier* s : StandardSpecifiers())
    if (auto* typed = dynamic_cast<T*>(s)) return typed;
  throw IEPathSpecifier(QStringLiteral("Could not find the path specifier"));
}

// Creates on `owner` each of the fourteen standard specifiers of which none exists yet.
void EnsureStandardSpecifiers(QObject* owner);

// "%P" / "%p" become `path`, "%%" a "%", "%" and any other character that character; a final
// "%" is dropped.
QString ExpandPathMacro(const QString& text, const QString& path);

// The name of `obj` for the messages.
QString NameOf(const TComponent* obj);

}  // namespace kw::installer
