#include "platform/net/NetBackend.h"

#include "platform/core/Module.h"

// Defined where the backend is linked into the program itself.
extern "C" kw::net::TNetBackend& KwNetBackend() __attribute__((weak));

namespace kw::net {

TNetBackend& NetBackend() {
  static TNetBackend& backend = kw::core::LinkedOrLoaded(KwNetBackend, "kwoffice-net.so", "KwNetBackend");
  return backend;
}

}  // namespace kw::net
