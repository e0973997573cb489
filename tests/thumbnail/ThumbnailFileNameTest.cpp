// ThumbnailFileName: the thumbnail's name made from its source's, and its destination path.
#include "thumbnail/ThumbnailFileName.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

namespace {

struct NamingCase {
    const char* name;
    std::string source;
    std::string thumbnail;
};

// 缩图 in GBK; a macro, so that a row joins it to its literals.
#define GBK_SUFFIX "\xCB\xF5\xCD\xBC"

class ThumbnailFileNameTest : public testing::TestWithParam<NamingCase> {};

TEST_P(ThumbnailFileNameTest, PutsTheSuffixBeforeTheExtension) {
    EXPECT_EQ(ThumbnailFileName(GetParam().source), GetParam().thumbnail);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ThumbnailFileNameTest,
    testing::Values(
        NamingCase{"Plain", "/photos/trip.jpg", "trip缩图.jpg"},
        NamingCase{"UpperCaseExtension", "/photos/IMG_01.JPG", "IMG_01缩图.JPG"},
        NamingCase{"TwoDots", "/photos/a.b.jpg", "a.b缩图.jpg"},
        NamingCase{"AThumbnail", "/photos/trip缩图.jpg", "trip缩图缩图.jpg"},
        NamingCase{"OnlyAnExtension", "/photos/.jpg", "缩图.jpg"},
        NamingCase{"NoExtension", "/photos/readme", "readme缩图"},
        NamingCase{"DotInTheFolder", "/photo.set/readme", "readme缩图"},
        NamingCase{"Root", "//x.jpg", "x缩图.jpg"},
        NamingCase{"NoFolder", "trip.jpg", "trip缩图.jpg"}, NamingCase{"Empty", "", "缩图"},
        NamingCase{"AFolder", "/photos/", "缩图"},
        // A name read as GBK (GB18030) takes the suffix in GBK, 缩图 = CB F5 CD BC, so
        // that the whole name reads in one encoding; its characters stay whole, 淺
        // (9C 5C) whose second byte is that of "\\" included.
        NamingCase{"Gbk", "/photos/\xB2\xE2\xCA\xD4.jpg", // 测试.jpg
                   "\xB2\xE2\xCA\xD4" GBK_SUFFIX ".jpg"},
        NamingCase{"GbkInUtf8Folder", "/照片/\xB2\xE2\xCA\xD4.JPG",
                   "\xB2\xE2\xCA\xD4" GBK_SUFFIX ".JPG"},
        NamingCase{"GbkInGbkFolder", "/\xC5\xC4/\xC5\xC4.jpg", "\xC5\xC4" GBK_SUFFIX ".jpg"},
        NamingCase{"GbkWithoutExtension", "/p/\xB2\xE2\xCA\xD4", "\xB2\xE2\xCA\xD4" GBK_SUFFIX},
        NamingCase{"GbkThumbnail", "/p/\xB2\xE2\xCA\xD4" GBK_SUFFIX ".jpg",
                   "\xB2\xE2\xCA\xD4" GBK_SUFFIX GBK_SUFFIX ".jpg"},
        NamingCase{"GbkTrailByteIsBackslash", "/photos/\x9C\x5C.jpg", "\x9C\x5C" GBK_SUFFIX ".jpg"},
        NamingCase{"Gb18030FourBytes", "/p/\x81\x30\x81\x30.jpg",
                   "\x81\x30\x81\x30" GBK_SUFFIX ".jpg"},
        // Only the file name's encoding counts, and UTF-8 comes first.
        NamingCase{"Utf8InGbkFolder", "/\xB2\xE2\xCA\xD4/测试.jpg", "测试缩图.jpg"},
        NamingCase{"Utf8ThatIsGb18030Too", "/p/测试.jpg", "测试缩图.jpg"},
        NamingCase{"Neither", "/p/\xFF.jpg", "\xFF缩图.jpg"}),
    testkit::RowName());

TEST(ThumbnailDestination, JoinsFolderAndNameWithOneSlash) {
    EXPECT_EQ(ThumbnailDestination("/photos", "trip缩图.jpg"), "/photos/trip缩图.jpg");
    EXPECT_EQ(ThumbnailDestination("/", "trip缩图.jpg"), "//trip缩图.jpg");
    EXPECT_EQ(ThumbnailDestination("", "trip缩图.jpg"), "/trip缩图.jpg");
}

} // namespace
