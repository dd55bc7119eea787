#pragma once
// The install file that ships the uninstaller: instead of listing itself it writes the product's
// entry in the list of installed programs, whose command starts the uninstaller with the product
// name.

#include "installer/cmp_TInstallFile.h"

namespace kw::installer {

class IEUninstallEXE : public IException {
 public:
  using IException::IException;
};

class TUninstallEXE : public TCustomInstallFile {
 public:
  explicit TUninstallEXE(QObject* owner);
  // The root then adds no uninstaller of its own at the next build.
  ~TUninstallEXE() override;
  // Writes DisplayName and UninstallString under `key`. Throws IEUninstallEXE without a root.
  void WriteUninstallInfo(const QString& key) override;
  QString UninstallRecord() const override;
};

// A call hook: hands every component call it receives to OnCall.
class TGrabCall : public TInstallObject {
 public:
  explicit TGrabCall(QObject* owner) : TInstallObject(owner) { InstallWithContainer = false; }
  ~TGrabCall() override { Release(); }
  TExternalComponentCall OnCall;
  int RegisteredType() const override { return rtDialog; }
  void ReceiveComponentCall(TInstallContainer* sender, int code, TObject* po) override {
    if (OnCall) OnCall(sender, code, po);
  }
};

}  // namespace kw::installer
