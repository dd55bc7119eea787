#include "mail/msMailBase.h"

namespace kw::mail {

void TmsMailBase::Connect() {
  if (Connected()) return;
  try {
    Open();
    Login();
  } catch (...) {
    Close();
    throw;
  }
}

void TmsMailBase::Disconnect() {
  if (!Connected()) return;
  if (Waiting()) {
    Cancel();
    return;
  }
  Logout();
  Close();
}

}  // namespace kw::mail
