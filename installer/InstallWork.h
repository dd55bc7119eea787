#pragma once
// One span of installer work that lets events in while it runs (a copy, an extraction, a download,
// the floppy transfer). The windows layer holds the user's input for its span, Cancel excepted;
// without windows it is a long action only, so no timed action starts inside it. RAII: it ends on
// every way out, errors included.

#include <functional>
#include <memory>

namespace kw::installer {

class TInstallWork {
 public:
  TInstallWork();
  ~TInstallWork();
  TInstallWork(const TInstallWork&) = delete;
  TInstallWork& operator=(const TInstallWork&) = delete;

  // What begins the hold of the windows; the object it returns ends it.
  using THoldFactory = std::function<std::shared_ptr<void>()>;
  static void SetHoldFactory(THoldFactory factory);

 private:
  std::shared_ptr<void> hold_;
};

}  // namespace kw::installer
