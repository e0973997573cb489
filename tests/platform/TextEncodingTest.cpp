// How a name's bytes are read to be shown: UTF-8, else GB18030, else left as they are.
#include "platform/TextEncoding.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

class IsValidUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(IsValidUtf8Test, AcceptsOnlyWellFormedSequences) {
    EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, IsValidUtf8Test,
    testing::Values(Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "/p/a.jpg", true},
                    Utf8Case{"Chinese", "测试.jpg", true},
                    Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", true},
                    Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
                    Utf8Case{"CutShort", "\xE6\xB5", false},
                    Utf8Case{"CutShortBeforeASlash", "\xE6\xB5/", false},
                    Utf8Case{"LoneContinuation", "\x80", false},
                    Utf8Case{"OverlongTwoBytes", "\xC0\xAF", false},
                    Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", false},
                    Utf8Case{"OverlongFourBytes", "\xF0\x80\x80\xAF", false},
                    Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                    Utf8Case{"AboveTheHighestCodePoint", "\xF4\x90\x80\x80", false},
                    Utf8Case{"NeverALead", "\xFF", false},
                    Utf8Case{"Gbk", "\xB2\xE2\xCA\xD4", false}),
    testkit::RowName());

struct ReadingCase {
    const char* name;
    std::string bytes;
    NameEncoding encoding; // of the bytes as one name
    std::string readable;  // ReadableUtf8 of the bytes
};

class ReadingTest : public testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingTest, ReadsEachPartAsUtf8ElseAsGb18030ElseLeavesIt) {
    EXPECT_EQ(EncodingOf(GetParam().bytes), GetParam().encoding);
    EXPECT_EQ(ReadableUtf8(GetParam().bytes), GetParam().readable);
}

const std::string kGbk = "\xB2\xE2\xCA\xD4"; // 测试 in GBK

INSTANTIATE_TEST_SUITE_P(
    Names, ReadingTest,
    testing::Values(
        ReadingCase{"Empty", "", NameEncoding::Utf8, ""},
        ReadingCase{"Utf8", "测试.jpg", NameEncoding::Utf8, "测试.jpg"},
        // These UTF-8 bytes are well-formed GB18030 as well; UTF-8 comes first.
        ReadingCase{"Utf8ThatIsGb18030Too", "测试", NameEncoding::Utf8, "测试"},
        ReadingCase{"Gbk", kGbk + ".jpg", NameEncoding::Gb18030, "测试.jpg"},
        // 淺 ends in 0x5C, the byte of "\", and stays whole.
        ReadingCase{"GbkTrailByteIsBackslash", "\x9C\x5C", NameEncoding::Gb18030, "淺"},
        ReadingCase{"Gb18030FourBytes", "\x81\x30\x81\x30", NameEncoding::Gb18030, "\u0080"},
        ReadingCase{"GbkCutShort", "\xB2\xE2\xCA", NameEncoding::Neither, "\xB2\xE2\xCA"},
        ReadingCase{"Neither", "\xFF\xFE", NameEncoding::Neither, "\xFF\xFE"},
        // As one name the whole path would read as GB18030, "用户" as 鐢ㄦ埛: a path is read part
        // by part.
        ReadingCase{"MixedPath", "/home/用户/" + kGbk + "/" + kGbk + ".jpg", NameEncoding::Gb18030,
                    "/home/用户/测试/测试.jpg"},
        ReadingCase{"GbkBesideNeither", "//\xFF/" + kGbk, NameEncoding::Neither, "//\xFF/测试"}),
    testkit::RowName());

TEST(Gb18030ToUtf8, RefusesWhatIsNoGb18030) {
    EXPECT_EQ(Gb18030ToUtf8(""), "");
    EXPECT_EQ(Gb18030ToUtf8("a" + kGbk), "a测试");
    EXPECT_EQ(Gb18030ToUtf8("测试"), "娴嬭瘯");             // why UTF-8 is asked first
    EXPECT_EQ(Gb18030ToUtf8("\x80"), std::nullopt);         // a lead byte of nothing
    EXPECT_EQ(Gb18030ToUtf8("\xB2."), std::nullopt);        // "." is never a trail byte
    EXPECT_EQ(Gb18030ToUtf8("\x81\x30\x81"), std::nullopt); // four bytes cut short
}

} // namespace
