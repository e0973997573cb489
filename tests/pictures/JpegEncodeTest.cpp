// JpegEncode: thumbnails written as cjpeg writes them, whatever the source.
#include "pictures/JpegEncode.h"
#include "pictures/JPEGImage.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testkit;

namespace {

// One thumbnail source: its size, the pixel format of the bitmap it is put in, and whether the
// thumbnail is written progressive or baseline; the same fields pick the cjpeg options the saved
// bytes must match.
struct EncodeCase {
    int width;
    int height;
    TPixelFormat format;
    bool progressive;
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

// The comparison is byte for byte, so the saved file must match cjpeg in every segment, table and
// coefficient, not just decode to similar pixels.
TEST_P(EncodeTest, WritesTheBytesOfCjpegWithFloatDctQuality90) {
    const EncodeCase& c = GetParam();
    TemporaryFolder folder;
    // 8-bit sources get a palette test image and the others a three-channel one; the same RgbImage
    // then goes to cjpeg, so both encoders see identical pixels.
    const RgbImage image = c.format == TPixelFormat::pf8bit ? TestPaletteImage(c.width, c.height, 7)
                                                            : TestImage(c.width, c.height, 3, 7);
    TBitmap bitmap;
    FillBitmap(bitmap, image, c.format);
    TJPEGImage thumbnail;
    // Set before SaveToFile; it is the only setting that differs between cases, and it mirrors the
    // -progressive or -baseline choice at the Cjpeg call.
    thumbnail.ProgressiveEncoding = c.progressive;
    thumbnail.Assign(&bitmap);
    thumbnail.SaveToFile(folder.File("thumbnail.jpg"));

    const Bytes expected = Cjpeg(image, std::string("-dct float -quality 90 ") +
                                            (c.progressive ? "-progressive" : "-baseline"));
    EXPECT_TRUE(ReadBytes(folder.File("thumbnail.jpg")) == expected);
    // The thumbnail keeps the source's own size: Assign then SaveToFile does not scale.
    EXPECT_EQ(thumbnail.Data()->Width(), c.width);
    EXPECT_EQ(thumbnail.Data()->Height(), c.height);
}

// Sizes not a multiple of 8 (37 x 23, 19 x 45) leave partial blocks at the right and bottom edges,
// 1 x 1 and 200 x 1 test the smallest and one-row pictures, and each of pf24bit and pf8bit is
// written both ways.
INSTANTIATE_TEST_SUITE_P(SizesFormatsAndModes, EncodeTest,
                         testing::Values(EncodeCase{1, 1, TPixelFormat::pfDevice, false},
                                         EncodeCase{200, 1, TPixelFormat::pfDevice, false},
                                         EncodeCase{200, 150, TPixelFormat::pfDevice, false},
                                         EncodeCase{200, 150, TPixelFormat::pfDevice, true},
                                         EncodeCase{37, 23, TPixelFormat::pf24bit, false},
                                         EncodeCase{37, 23, TPixelFormat::pf24bit, true},
                                         EncodeCase{19, 45, TPixelFormat::pf8bit, false},
                                         EncodeCase{19, 45, TPixelFormat::pf8bit, true}),
                         [](const testing::TestParamInfo<EncodeCase>& info) {
                             // Names such as 200x150 plus the format name plus Progressive must
                             // stay distinct across cases, since gtest rejects two instances with
                             // the same name.
                             const EncodeCase& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) +
                                    testkit::FormatName(c.format) +
                                    (c.progressive ? "Progressive" : "Baseline");
                         });

TEST(EncodeTest, GreySourceBecomesA236LevelBitmapAndAThreeComponentThumbnail) {
    TemporaryFolder folder;
    const RgbImage grey = TestImage(40, 30, 1, 3);
    TJPEGImage source;
    const TBitmap& decoded = DecodedFromFile(source, folder, Cjpeg(grey, "-quality 85"));
    ASSERT_EQ(decoded.PixelFormat(), TPixelFormat::pf8bit);
    // A grey JPEG decodes to a palette of 236 entries, the count the grey decode quantises to, and
    // every entry has equal red, green and blue.
    ASSERT_EQ(decoded.Palette().size(), 236u);
    for (const TPaletteEntry& entry : decoded.Palette())
        EXPECT_TRUE(entry[0] == entry[1] && entry[1] == entry[2]);

    TJPEGImage thumbnail;
    // The 8-bit palette bitmap goes into the thumbnail as it is; the saved file still has three
    // components, not one.
    thumbnail.Assign(&decoded);
    thumbnail.SaveToFile(folder.File("thumbnail.jpg"));
    const Bytes saved = ReadBytes(folder.File("thumbnail.jpg"));
    // Three components, each with its own id: YCbCr.
    const auto segments = HeaderSegments(saved);
    // 0xC0 is the baseline frame header; after the precision byte and the two-byte height and
    // width, payload[5] is its component count.
    const auto frame = std::find_if(segments.begin(), segments.end(),
                                    [](const Segment& s) { return s.marker == 0xC0; });
    ASSERT_NE(frame, segments.end());
    EXPECT_EQ(frame->payload[5], 3);
    // The expected bytes are cjpeg's for the palette expanded to RGB, so the grey source takes the
    // same path as any colour one.
    EXPECT_TRUE(saved == Cjpeg(RgbOf(decoded), "-dct float -quality 90 -baseline"));
    const RgbImage back = Djpeg(folder, "-dct float", saved);
    ASSERT_EQ(back.channels, 3);
    // Three components that decode back with equal channels everywhere show the chroma carries no
    // colour.
    for (std::size_t i = 0; i < back.pixels.size(); i += 3)
        ASSERT_TRUE(back.pixels[i] == back.pixels[i + 1] && back.pixels[i] == back.pixels[i + 2])
            << "pixel " << i / 3 << " is not grey";
}

TEST(EncodeTest, ExifSourceGivesAPlainJfifThumbnail) {
    TemporaryFolder folder;
    Bytes camera = Cjpeg(TestImage(64, 48, 3, 5), "-quality 80");
    // A camera file: Exif in place of the JFIF segment, and a comment.
    const auto app0 = HeaderSegments(camera).front();
    ASSERT_EQ(app0.marker, 0xE0);
    // The APP1 length 0x16 is 22, counting its own two bytes and 20 of payload; the comment
    // segment that follows has length 6, its two bytes plus four of text.
    const Bytes exif = {0xFF, 0xE1, 0x00, 0x16, 'E', 'x', 'i', 'f', 0,   0,  'I',
                        'I',  0x2A, 0,    8,    0,   0,   0,   0,   0,   0,  0,
                        0,    0,    0xFF, 0xFE, 0,   6,   'c', 'a', 'm', 'e'};
    // Erases from just after the start-of-image marker through the JFIF segment: two marker bytes,
    // two length bytes and the payload, so the Exif bytes take its place.
    camera.erase(camera.begin() + 2, camera.begin() + 6 + std::ptrdiff_t(app0.payload.size()));
    camera.insert(camera.begin() + 2, exif.begin(), exif.end());

    TJPEGImage source;
    const TBitmap& decoded = DecodedFromFile(source, folder, camera);
    TJPEGImage thumbnail;
    thumbnail.Assign(&decoded);
    thumbnail.SaveToFile(folder.File("thumbnail.jpg"));
    const Bytes saved = ReadBytes(folder.File("thumbnail.jpg"));
    // The start-of-image, then a JFIF segment of length 16: version 1.01, density units 0, density
    // 1 by 1, and no embedded thumbnail.
    const Bytes jfif101 = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F',
                           0,    1,    1,    0,    0,    1,    0,   1,   0,   0};
    ASSERT_GE(saved.size(), jfif101.size());
    EXPECT_TRUE(std::equal(jfif101.begin(), jfif101.end(), saved.begin()));
    // Neither the Exif segment nor the comment is carried over into the thumbnail.
    for (const Segment& segment : HeaderSegments(saved))
        EXPECT_TRUE(segment.marker != 0xE1 && segment.marker != 0xFE) << int(segment.marker);
}

} // namespace
