#include <gtest/gtest.h>

#include "installer/cmp_TVersion.h"
#include "tests/support/TestSupport.h"

// The built program carries the version record the installer compares before replacing it.
TEST(ProgramVersion, TheProgramFileCarriesItsVersion) {
  EXPECT_EQ(kw::installer::FileVersionOf(QStringLiteral(KW_APPDIR "kwoffice")), "1.5.0.0");
}
