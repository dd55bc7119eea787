/*
 * Wraps the socket's opening and closing around the login and logout that derived clients supply.
 */
#include "mail/msMailBase.h"

namespace kw::mail {

void TmsMailBase::Connect() {
  if (Linked()) return;
  Close();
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
  // Stands outside the try: after a session that succeeded, a failing logout is itself the error
  // raised.
  Disconnect();
}

void TmsMailBase::Disconnect() {
  if (!Connected()) return;
  if (Waiting()) {
    Cancel();
    return;
  }
  try {
    Logout();
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

}  // namespace kw::mail
