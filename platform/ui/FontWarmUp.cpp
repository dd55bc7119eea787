#include "platform/ui/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace kw::ui {

// The font library makes its configuration once, safely from any thread; Qt's font database then
// finds it made.
TFontWarmUp::TFontWarmUp() : reader_([] { FcInit(); }) {}

TFontWarmUp::~TFontWarmUp() { reader_.join(); }

}  // namespace kw::ui
