// The resources compiled into the program: the application icon at its sizes.
#include "resources/Resources.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <string>

namespace {

class IconTest : public testing::TestWithParam<int> {};

// For side 16 this checks pixel (0, 15), the bottom-left corner, for full transparency and pixel
// (8, 8) for full opacity.
TEST_P(IconTest, ComesInTheSizeWithTransparency) {
    const int side = GetParam();
    const QImage image = ApplicationIcon().pixmap(side, side).toImage();
    EXPECT_EQ(image.size(), QSize(side, side));
    EXPECT_EQ(qAlpha(image.pixel(0, side - 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(side / 2, side / 2)), 255);
}

// The generator names the rows Side16 and Side32.
INSTANTIATE_TEST_SUITE_P(Sides, IconTest, testing::Values(16, 32),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Side" + std::to_string(info.param);
                         });

} // namespace
