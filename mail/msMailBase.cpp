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

void TmsMailBase::InSession(const std::function<void()>& session) {
  Connect();
  try {
    session();
  } catch (...) {
    try {
      Disconnect();
    } catch (const std::exception&) {
      // the first failure is the one to report
    }
    throw;
  }
  Disconnect();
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
