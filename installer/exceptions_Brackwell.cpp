/*
 * Gives the user-abort exception its fixed message, so throwers pass none.
 */
#include "installer/exceptions_Brackwell.h"

namespace kw::installer {

EAIUserAbort::EAIUserAbort() : EAI(QStringLiteral("Installation aborted by the user")) {}

}  // namespace kw::installer
