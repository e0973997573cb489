// The Exception family's fixed texts, and the full stop rule of the error report (ErrorReportText).
#include "platform/Exceptions.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A message given to ErrorReportText and the text it must return for it.
struct ReportCase {
    const char* name;
    const char* message;
    const char* shown;
};

// Makes a failing case print as its message in quotes instead of as the struct's raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << "'" << c.message << "'";
}

class ErrorReportTextTest : public testing::TestWithParam<ReportCase> {};

// The cases draw the line at '.', 0x2E. A message ending in '/' (0x2F), ':', a digit, a letter or
// a byte of multi-byte text gains a full stop, and so does one ending in ')'. One ending in '-'
// (0x2D), ',', '"', '!', ' ' or '.' itself stays as it is, and so does an empty message.
TEST_P(ErrorReportTextTest, AppendsAFullStopAfterCharactersSortingAfterTheDot) {
    EXPECT_EQ(ErrorReportText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    FullStopRule, ErrorReportTextTest,
    testing::Values(ReportCase{"InvalidInteger", "'abc' is not a valid integer value",
                               "'abc' is not a valid integer value."},
                    ReportCase{"Digits", "JPEG error #53", "JPEG error #53."},
                    ReportCase{"Slash", "path /", "path /."}, ReportCase{"Colon", "a:", "a:."},
                    ReportCase{"Chinese", "操作完成", "操作完成."},
                    ReportCase{"Parenthesis", "Unknown picture file extension (.)",
                               "Unknown picture file extension (.)"},
                    ReportCase{"FullStop", "done.", "done."},
                    ReportCase{"ExclamationMark", "done!", "done!"},
                    ReportCase{"Quote", "say \"x\"", "say \"x\""}, ReportCase{"Comma", "a,", "a,"},
                    ReportCase{"Hyphen", "a-", "a-"}, ReportCase{"Space", "a ", "a "},
                    ReportCase{"Empty", "", ""}),
    testkit::RowName());

// The texts are compared in full. UnknownExtension("") gives the "(.)" that PictureTest expects
// for a file without an extension, and EJPEG keeps its number as Code as well as in the text.
TEST(ExceptionMessages, CarryTheirFixedTexts) {
    EXPECT_EQ(EJPEG(42).Message(), "JPEG error #42");
    EXPECT_EQ(EJPEG(42).Code(), 42);
    EXPECT_EQ(EFOpenError("/x/a.jpg", "No such file or directory").Message(),
              "Cannot open file \"/x/a.jpg\". No such file or directory");
    EXPECT_EQ(EFCreateError("/x/a.jpg", "Permission denied").Message(),
              "Cannot create file \"/x/a.jpg\". Permission denied");
    EXPECT_EQ(EConvertError::CannotAssign("nil", "TJPEGImage").Message(),
              "Cannot assign a nil to a TJPEGImage");
    EXPECT_EQ(EInvalidGraphic::UnknownExtension("").Message(),
              "Unknown picture file extension (.)");
}

} // namespace
