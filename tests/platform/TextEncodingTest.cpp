// How a name's bytes are read to be shown: UTF-8, else GB18030, else left as they are.
#include "platform/TextEncoding.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

const std::string kKitten = "\xD0\xA1\xC3\xA8.JPG"; // 小猫.JPG in GBK, and Сè.JPG in UTF-8

struct FolderCase {
    const char* name;
    std::vector<std::string> names; // every name of a folder
    NameEncoding bothAs;            // how its names that read both ways are read
};

class FolderReadingTest : public testing::TestWithParam<FolderCase> {};

// A name that reads both ways follows the names of its folder that read one way only.
TEST_P(FolderReadingTest, ReadsNamesOfBothEncodingsAsTheOthersOfTheirFolder) {
    const NameEncoding bothAs = EncodingOfBothWays(GetParam().names);
    EXPECT_EQ(bothAs, GetParam().bothAs);
    EXPECT_EQ(ReadableName(kKitten, bothAs),
              bothAs == NameEncoding::Gb18030 ? "小猫.JPG" : "Сè.JPG");
    EXPECT_EQ(EncodingOf(kGbk, bothAs), NameEncoding::Gb18030) << "GBK alone reads one way";
    EXPECT_EQ(EncodingOf("猫.jpg", bothAs), NameEncoding::Utf8) << "UTF-8 alone reads one way";
    EXPECT_EQ(ReadableName("a.jpg", bothAs), "a.jpg");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderReadingTest,
    testing::Values(
        // Unpacked from an archive made on Chinese Windows: every name GBK.
        FolderCase{"GbkArchive", {"a.jpg", kKitten, kGbk + ".jpg"}, NameEncoding::Gb18030},
        FolderCase{"GbkAmongNeither", {kKitten, kGbk, "\xFF"}, NameEncoding::Gb18030},
        FolderCase{"Utf8Folder", {kKitten, "猫.jpg"}, NameEncoding::Utf8},
        FolderCase{"BothKindsBeside", {kKitten, kGbk, "猫.jpg"}, NameEncoding::Utf8},
        FolderCase{"NothingButNamesOfBoth", {kKitten, "测试"}, NameEncoding::Utf8},
        FolderCase{"Ascii", {"a.jpg", "b.jpg"}, NameEncoding::Utf8},
        FolderCase{"Empty", {}, NameEncoding::Utf8}),
    testkit::RowName());

struct MessageCase {
    const char* name;
    std::string message;
    std::string readable;
};

class MessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(MessageTest, ReadsThePathsOfAMessageAndLeavesTheRest) {
    EXPECT_EQ(ReadableMessage(GetParam().message), GetParam().readable);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MessageTest,
    testing::Values(
        MessageCase{"CannotCreateInAGbkFolder",
                    "Cannot create file \"/p/" + kGbk + "/" + kGbk +
                        "\xCB\xF5\xCD\xBC.jpg\". No such "
                        "file or directory",
                    "Cannot create file \"/p/测试/测试缩图.jpg\". No such file or directory"},
        // A message in Chinese around a GBK name: the quotes part them.
        MessageCase{"ChineseAroundGbk", "无法打开 \"" + kGbk + ".jpg\" 文件",
                    "无法打开 \"测试.jpg\" 文件"},
        MessageCase{"Utf8Unchanged", "这是系统提示:\n/home/用户/a.jpg: JPEG error #53.",
                    "这是系统提示:\n/home/用户/a.jpg: JPEG error #53."},
        MessageCase{"NeitherKept", "Cannot open file \"/\xFF\xFE\"",
                    "Cannot open file \"/\xFF\xFE\""}),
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
