#include "platform/print/PrintBackend.h"

#include "platform/core/Module.h"

// Defined where the backend is linked into the program itself.
extern "C" kw::print::TPrintBackend& KwPrintBackend() __attribute__((weak));

namespace kw::print {

TPrintBackend& PrintBackend() {
  static TPrintBackend& backend = kw::core::LinkedOrLoaded(KwPrintBackend, "kwoffice-print.so", "KwPrintBackend");
  return backend;
}

}  // namespace kw::print
