// ThumbnailSize: the width read from the field and the height from the picture's aspect ratio.
#include "thumbnail/ThumbnailSize.h"
#include "platform/Exceptions.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

using testkit::ExpectThrows;

// A picture's size, the exact float its height-over-width ratio must equal, and the thumbnail
// height expected at width 200.
struct HeightCase {
    int pictureWidth;
    int pictureHeight;
    float storedRatio;
    int thumbnailHeight; // at width 200
};

// Prints a failing case by its picture size alone.
std::ostream& operator<<(std::ostream& out, const HeightCase& c) {
    return out << c.pictureWidth << " x " << c.pictureHeight;
}

class ThumbnailHeightTest : public testing::TestWithParam<HeightCase> {};

TEST_P(ThumbnailHeightTest, TruncatesTheExactProductOfTheSingleRatio) {
    const HeightCase& c = GetParam();
    // AspectRatio takes the height first: 1600 x 1200 gives 1200 / 1600 = 0.75.
    const float ratio = AspectRatio(c.pictureHeight, c.pictureWidth);
    EXPECT_EQ(ratio, c.storedRatio);
    // The height is the product truncated, never rounded: 200 x 0.5625 = 112.5 gives 112, and the
    // float nearest 0.7 lies just below it, so 1000 x 700 gives 139 rather than 140.
    EXPECT_EQ(ThumbnailHeight(200, ratio), c.thumbnailHeight);
}

INSTANTIATE_TEST_SUITE_P(Sources, ThumbnailHeightTest,
                         testing::Values(HeightCase{1600, 1200, 0.75f, 150},
                                         HeightCase{1920, 1080, 0.5625f, 112},
                                         HeightCase{1000, 700, 0.699999988079071f, 139},
                                         HeightCase{3000, 2000, 0.666666686534882f, 133},
                                         HeightCase{1200, 1600, 1.33333337306976f, 266},
                                         HeightCase{2000, 3000, 1.5f, 300},
                                         HeightCase{2000, 10, 0.00499999988824129f, 0},
                                         HeightCase{1000, 7, 0.007f, 1},
                                         HeightCase{1, 1, 1.0f, 200}),
                         [](const testing::TestParamInfo<HeightCase>& info) {
                             // Test names are the picture size, so no size may appear twice in the
                             // table.
                             return std::to_string(info.param.pictureWidth) + "x" +
                                    std::to_string(info.param.pictureHeight);
                         });

TEST(ThumbnailHeight, ZeroByZeroIsAnInvalidOperationAndOverZeroADivisionByZero) {
    // Zero over zero raises EInvalidOp, a nonzero height over zero width raises EZeroDivide, and
    // zero over a positive width is simply 0.
    ExpectThrows<EInvalidOp>([] { AspectRatio(0, 0); }, "Invalid floating point operation");
    ExpectThrows<EZeroDivide>([] { AspectRatio(5, 0); }, "Floating point division by zero");
    EXPECT_EQ(AspectRatio(0, 7), 0.0f);
}

TEST(ThumbnailHeight, AHeightBeyondThe32BitRangeIsAnInvalidOperation) {
    const int largest = std::numeric_limits<std::int32_t>::max();
    // The largest 32-bit int times 1.0 comes back unchanged, so that bound is inclusive.
    EXPECT_EQ(ThumbnailHeight(largest, 1.0f), largest);
    // 2^30 x 2 is 2^31, one past the largest height.
    ExpectThrows<EInvalidOp>([] { ThumbnailHeight(1 << 30, 2.0f); },
                             "Invalid floating point operation");
    // The ratio 0.5 times 2^31 - 1 is 1073741823.5, which truncates to largest / 2.
    EXPECT_EQ(ThumbnailHeight(largest, AspectRatio(1, 2)), largest / 2);
    // A product far beyond the 32-bit range throws rather than wrapping.
    ExpectThrows<EInvalidOp>([&] { ThumbnailHeight(largest, AspectRatio(65535, 1)); },
                             "Invalid floating point operation");
}

TEST(ThumbnailWidth, ReadsTheFieldAndCountsNegativeWidthsAsZero) {
    EXPECT_EQ(ThumbnailWidth("200"), 200);
    // The field takes decimal or $-prefixed hexadecimal, $C8 being 200.
    EXPECT_EQ(ThumbnailWidth("$C8"), 200);
    EXPECT_EQ(ThumbnailWidth("-5"), 0);
    // $FFFFFFFF gives 0 just as -5 does, so a hexadecimal value with the top bit set counts as
    // negative.
    EXPECT_EQ(ThumbnailWidth("$FFFFFFFF"), 0);
    // A trailing space is not trimmed; the error quotes the field exactly as given.
    ExpectThrows<EConvertError>([] { ThumbnailWidth("200 "); },
                                "'200 ' is not a valid integer value");
}

} // namespace
