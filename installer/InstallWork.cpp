/*
 * Keeps what the factory returns, or a TLongActionScope when none is set, for the object's
 * lifetime.
 */
#include "installer/InstallWork.h"

#include "platform/core/LongAction.h"

namespace kw::installer {
namespace {

// Built at first use, so static initialisation order does not matter.
TInstallWork::THoldFactory& Factory() {
  static TInstallWork::THoldFactory factory;
  return factory;
}

}  // namespace

TInstallWork::TInstallWork()
    : hold_(Factory() ? Factory()() : std::static_pointer_cast<void>(std::make_shared<core::TLongActionScope>())) {}

TInstallWork::~TInstallWork() = default;

void TInstallWork::SetHoldFactory(THoldFactory factory) { Factory() = std::move(factory); }

}  // namespace kw::installer
