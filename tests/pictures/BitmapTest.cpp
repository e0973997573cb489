// TBitmap: new pixels and their formats, copies that share pixels, and the size limit.
#include "pictures/Bitmap.h"
#include "platform/Exceptions.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace testkit;

namespace {

// Checks how TBitmap stores pixels. A bitmap stays empty until both dimensions are set, new pixels
// are black in whichever format was chosen before sizing, and scan lines are range-checked. Assign
// shares pixels until one side writes, format changes keep the colours, and a size past the memory
// limit throws while leaving the old size in place.
TEST(BitmapTest, NewPixelsAreBlackInTheFormatSetBeforeSizing) {
    TBitmap device;
    EXPECT_TRUE(device.Empty());
    device.SetWidth(3);
    EXPECT_TRUE(device.Empty());
    device.SetHeight(2);
    EXPECT_EQ(device.PixelFormat(), TPixelFormat::pfDevice);
    // pfDevice stores 4 bytes a pixel, so 3 pixels make 12 bytes, and black reads 0, 0, 0, 255.
    EXPECT_EQ(device.RowBytes(), 12u);
    const std::uint8_t black[4] = {0, 0, 0, 255};
    for (int x = 0; x < 3; ++x)
        EXPECT_TRUE(std::equal(black, black + 4, device.ScanLine(1) + x * 4));

    TBitmap rgb;
    rgb.SetPixelFormat(TPixelFormat::pf24bit);
    // A negative width is taken as 0.
    rgb.SetSize(-5, 4);
    EXPECT_EQ(rgb.Width(), 0);
    rgb.SetSize(5, 4);
    EXPECT_EQ(rgb.PixelFormat(), TPixelFormat::pf24bit);
    // pf24bit rows hold 3 bytes a pixel with no padding: 5 x 3 = 15. Valid rows run from 0 to 3.
    EXPECT_EQ(rgb.RowBytes(), 15u);
    ExpectThrows<EInvalidGraphic>([&] { rgb.ScanLine(4); }, "Scan line index out of range");
    ExpectThrows<EInvalidGraphic>([&] { rgb.ScanLine(-1); }, "Scan line index out of range");
}

TEST(BitmapTest, CopiesSharePixelsUntilOneIsWritten) {
    TBitmap original;
    original.SetSize(4, 4);
    original.ScanLine(0)[0] = 7;
    TBitmap copy;
    copy.Assign(&original);
    EXPECT_EQ(static_cast<const TBitmap&>(copy).ScanLine(0),
              static_cast<const TBitmap&>(original).ScanLine(0));
    // Writing through the non-const ScanLine gives the copy its own pixels, and the original keeps
    // its 7.
    copy.ScanLine(0)[0] = 9;
    EXPECT_EQ(static_cast<const TBitmap&>(original).ScanLine(0)[0], 7);
    EXPECT_EQ(static_cast<const TBitmap&>(copy).ScanLine(0)[0], 9);

    // Assigning null empties the bitmap, while a metafile is refused with EConvertError.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    TMetafile metafile;
    ExpectThrows<EConvertError>([&] { copy.Assign(&metafile); },
                                "Cannot assign a TMetafile to a TBitmap");
}

TEST(BitmapTest, FormatConversionsKeepTheColours) {
    const RgbImage image = TestPaletteImage(9, 5, 3);
    TBitmap bitmap;
    FillBitmap(bitmap, image, TPixelFormat::pf8bit);
    for (TPixelFormat format :
         {TPixelFormat::pf24bit, TPixelFormat::pfDevice, TPixelFormat::pf8bit}) {
        bitmap.SetPixelFormat(format);
        EXPECT_EQ(bitmap.PixelFormat(), format);
        EXPECT_TRUE(RgbOf(bitmap).pixels == image.pixels) << int(format);
    }
}

TEST(BitmapTest, SizesBeyondTheLimitFailBeforeAllocating) {
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    // 4 bytes x 16385 x 16385 is just over 1 GiB.
    ExpectThrows<EOutOfResources>([&] { bitmap.SetSize(16385, 16385); }, "Out of system resources");
    EXPECT_EQ(bitmap.Width(), 10);
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    // At pf8bit, 32769 x 32768 one-byte pixels come to 32768 bytes over 1 GiB; each failed call
    // keeps the 10 x 10 size.
    ExpectThrows<EOutOfResources>([&] { bitmap.SetSize(32769, 32768); }, "Out of system resources");
    EXPECT_EQ(bitmap.Height(), 10);
}

} // namespace
