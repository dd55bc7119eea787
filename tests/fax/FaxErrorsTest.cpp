// Error codes become the exception class of their code, with the code's text.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <typeinfo>

#include "fax/FaxCvt.h"
#include "fax/FaxErrors.h"
#include "fax/FaxTextSource.h"

namespace kw::fax {
namespace {

// One row of the table below. The code goes into CheckFaxError, and the other three fields
// describe the exception that must come out.
struct TErrorCase {
  int code;
  std::function<bool(const EFxException&)> isClass;
  // Rows for EInOutError flip the sign, so -101 goes in and 101 comes out. The other rows keep the
  // negative code.
  int errorCode;  // as the exception carries it
  const char* message;
};

// GoogleTest finds this by argument lookup and prints the code in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const TErrorCase& c, std::ostream* os) { *os << c.code; }

template <typename E>
std::function<bool(const EFxException&)> Is() {
  // The exact dynamic type must match, so a derived class does not pass for its base. The
  // EFxException row for -8052 depends on this, as a plain catch or dynamic_cast would accept the
  // subclasses too.
  return [](const EFxException& e) { return typeid(e) == typeid(E); };
}

class FaxErrors : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(FaxErrors, CheckFaxErrorRaisesTheClassOfTheCode) {
  try {
    CheckFaxError(GetParam().code);
    // Reached only when CheckFaxError returns normally. Without it a code that raises nothing
    // would pass.
    ADD_FAILURE() << "nothing raised";
  } catch (const EFxException& e) {
    EXPECT_TRUE(GetParam().isClass(e)) << typeid(e).name();
    EXPECT_EQ(e.ErrorCode(), GetParam().errorCode);
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FaxErrors,
    ::testing::Values(TErrorCase{-8, Is<EOutOfMemory>(), -8, "Insufficient memory"},
                      TErrorCase{-2, Is<EInOutError>(), 2, "File not found"},
                      TErrorCase{-101, Is<EInOutError>(), 101, "Disk is full"},
                      TErrorCase{-161, Is<EInOutError>(), 161, "Device read error"},
                      TErrorCase{-1002, Is<EBadArgument>(), -1002, "Bad argument passed to function"},
                      TErrorCase{-1003, Is<EGotQuitMsg>(), -1003, "Got quit message"},
                      TErrorCase{-8001, Is<EFaxBadFormat>(), -8001, "File is not an KFX file"},
                      TErrorCase{-8002, Is<EBadGraphicsFormat>(), -8002, "Unsupported graphics file format"},
                      TErrorCase{-8003, Is<EConvertAbort>(), -8003, "User aborted fax conversion"},
                      TErrorCase{-8052, Is<EFxException>(), -8052, "Fax library exception"}));

// A file system's refusals are named as such, never as a device fault.
TEST(FaxErrors, FileSystemRefusalsHaveTheirOwnText) {
  // Each errno value passes through IoErrorCode and then ErrorMsg, so the choice of code and its
  // text are checked together.
  EXPECT_EQ(ErrorMsg(IoErrorCode(ENAMETOOLONG, true)), "File name too long");
  EXPECT_EQ(ErrorMsg(IoErrorCode(ENOSPC, true)), "Disk is full");
  EXPECT_EQ(ErrorMsg(IoErrorCode(EACCES, false)), "File access denied");
}

TEST(FaxErrors, SuccessRaisesNothing) {
  EXPECT_NO_THROW(CheckFaxError(0));
  // A positive result counts as success just as zero does.
  EXPECT_NO_THROW(CheckFaxError(1));
}

// A text conversion without a loaded font cannot draw: it reports the missing font.
TEST(FaxErrors, TextWithoutFontReportsTheMissingFont) {
  std::unique_ptr<TConverterRecord> cvt;
  // A fatal assertion, because the next statement dereferences the record.
  ASSERT_EQ(TextCvtCreate(cvt), 0);
  // The path does not exist either, so the expected code also fixes the order: the font is checked
  // before a missing file is reported. The callback returns 0, so the error cannot stem from it.
  EXPECT_EQ(CvtConvert(*cvt, "/nonexistent.txt", [](TConverterRecord&, const uint8_t*, int, bool, bool) { return 0; }),
            ecFontFileNotFound);
}

}  // namespace
}  // namespace kw::fax
