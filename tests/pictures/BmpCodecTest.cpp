// The BMP codec: bitmaps saved and loaded back in each format, and the files it refuses.
#include "pictures/Bitmap.h"
#include "pictures/Picture.h"
#include "platform/Exceptions.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

using namespace testkit;

namespace {

// Saves a bitmap built from a test palette image to a BMP file in each pixel format, then loads it
// back through TPicture. The result must be a TBitmap with the same format and colours. A
// truncated file must be refused with EInvalidGraphic.
class BmpRoundTripTest : public testing::TestWithParam<TPixelFormat> {};

TEST_P(BmpRoundTripTest, LoadsWithTheFormatAndTheColoursSaved) {
    const TPixelFormat format = GetParam();
    TemporaryFolder folder;
    // A width of 7 gives rows of 7 and 21 bytes at 8 and 24 bits, so the file's rows need padding
    // to a multiple of four.
    const RgbImage image = TestPaletteImage(7, 3, 8);
    TBitmap bitmap;
    FillBitmap(bitmap, image, format);
    bitmap.SaveToFile(folder.File("b.bmp"));
    TPicture picture;
    picture.LoadFromFile(folder.File("b.bmp"));
    auto* loaded = dynamic_cast<TBitmap*>(picture.Graphic());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->PixelFormat(), format);
    EXPECT_TRUE(RgbOf(*loaded).pixels == image.pixels);
}

INSTANTIATE_TEST_SUITE_P(Formats, BmpRoundTripTest,
                         testing::Values(TPixelFormat::pf8bit, TPixelFormat::pf24bit,
                                         TPixelFormat::pfDevice),
                         [](const testing::TestParamInfo<TPixelFormat>& info) {
                             return FormatName(info.param);
                         });

TEST(BmpCodecTest, AnInvalidBmpFileIsRefused) {
    TemporaryFolder folder;
    // Only the BM signature followed by three bytes, too short for a BMP header.
    WriteBytes(folder.File("bad.bmp"), {'B', 'M', 1, 2, 3});
    TBitmap bitmap;
    ExpectThrows<EInvalidGraphic>([&] { bitmap.LoadFromFile(folder.File("bad.bmp")); },
                                  "Bitmap image is not valid");
}

} // namespace
