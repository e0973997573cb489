// DisplayText: how the tree, the list and the folder dialog show a path kept as bytes.
#include "widgets/DisplayText.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One path: a name for the test output, the raw bytes, and the text DisplayText must return.
struct DisplayCase {
    const char* name;
    std::string bytes;
    QString shown;
};

// Prints only the name, so gtest reports a failing case by that name instead of dumping its bytes.
void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class DisplayTextTest : public testing::TestWithParam<DisplayCase> {};

// Each slash-separated part is decoded on its own, so a GBK file in a UTF-8 folder and the reverse
// both come out whole. Bytes that neither encoding reads become U+FFFD, two for "\xFF\xFE". An
// empty path gives an empty QString.
TEST_P(DisplayTextTest, ShowsEachPartAsUtf8ElseAsGb18030ElseWithReplacementCharacters) {
    EXPECT_EQ(DisplayText(GetParam().bytes), GetParam().shown);
}

const std::string kGbk = "\xB2\xE2\xCA\xD4"; // 测试 in GBK

INSTANTIATE_TEST_SUITE_P(
    Paths, DisplayTextTest,
    testing::Values(
        DisplayCase{"Utf8", "/home/用户/测试.jpg", QString::fromUtf8("/home/用户/测试.jpg")},
        DisplayCase{"Gbk", kGbk, QString::fromUtf8("测试")},
        DisplayCase{"GbkFileInUtf8Folder", "/home/用户/" + kGbk + ".jpg",
                    QString::fromUtf8("/home/用户/测试.jpg")},
        DisplayCase{"Utf8FileInGbkFolder", "/" + kGbk + "/测试.jpg",
                    QString::fromUtf8("/测试/测试.jpg")},
        DisplayCase{"Neither", "/p/\xFF\xFE.jpg", QString::fromUtf16(u"/p/\uFFFD\uFFFD.jpg")},
        DisplayCase{"NeitherBesideGbk", "//\xFF/" + kGbk + "/\xB2.jpg",
                    QString::fromUtf16(u"//\uFFFD/测试/\uFFFD.jpg")},
        DisplayCase{"Empty", "", QString()}),
    testkit::RowName());

} // namespace
