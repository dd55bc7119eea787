#pragma once
// What a run by root makes is every user's, as a system package has it: folders and programs 0755,
// other files 0644, whatever umask the admin has (077 and 027 are common hardenings). Files that
// are kept private or read-only set their own modes. A user's run keeps his own umask. RAII: the
// umask is given back at the end of the run, on every way out.

#include <sys/types.h>

namespace kw::installer {

class TSystemInstallModes {
 public:
  TSystemInstallModes();
  ~TSystemInstallModes();
  TSystemInstallModes(const TSystemInstallModes&) = delete;
  TSystemInstallModes& operator=(const TSystemInstallModes&) = delete;

 private:
  bool set_ = false;
  mode_t saved_ = 0;
};

}  // namespace kw::installer
