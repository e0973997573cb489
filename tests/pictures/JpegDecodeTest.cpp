// JpegDecode: pixels against the reference codec's own tools, the coefficients a decode holds, and
// the refusals of hostile files.
#include "pictures/JpegDecode.h"
#include "pictures/JPEGImage.h"
#include "pictures/PictureLimits.h"
#include "platform/Exceptions.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <jpeglib.h>

using namespace testkit;

namespace {

struct DecodeCase {
    const char* name;
    int channels;
    const char* cjpegOptions;
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesThePixelsOfDjpegWithFloatDct) {
    const DecodeCase& c = GetParam();
    TemporaryFolder folder;
    const Bytes jpeg = Cjpeg(TestImage(45, 31, c.channels, 11), c.cjpegOptions);
    TJPEGImage picture;
    const TBitmap& decoded = DecodedFromFile(picture, folder, jpeg);
    // Grey output is quantised to 236 levels, as djpeg -colors 236 does (one pass, dithered).
    const RgbImage expected =
        Djpeg(folder, c.channels == 1 ? "-dct float -colors 236" : "-dct float", jpeg);
    const RgbImage actual = RgbOf(decoded);
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    EXPECT_EQ(decoded.PixelFormat(),
              c.channels == 1 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    for (std::size_t i = 0; i < actual.pixels.size(); ++i)
        ASSERT_EQ(actual.pixels[i],
                  expected.pixels[i / 3 * expected.channels + (i % 3) % expected.channels])
            << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DecodeTest,
    testing::Values(DecodeCase{"Baseline420", 3, "-quality 75"},
                    DecodeCase{"Progressive420", 3, "-quality 75 -progressive"},
                    DecodeCase{"Sampled444", 3, "-quality 95 -sample 1x1"},
                    DecodeCase{"Sampled422", 3, "-quality 60 -sample 2x1 -progressive"},
                    DecodeCase{"Rgb", 3, "-rgb -quality 80"}, DecodeCase{"Grey", 1, "-quality 70"},
                    DecodeCase{"GreyProgressive", 1, "-quality 70 -progressive"}),
    testkit::RowName());

// Large pixel and coefficient memory is kept and handed out again; a multi-scan decode must not
// see what an earlier picture left in it. The coefficients of 1000 x 800 in 4:4:4 take 4.8 MB,
// enough to come from the kept blocks.
TEST(DecodeTest, AProgressiveFileInMemoryUsedBeforeGivesThePixelsOfDjpeg) {
    TemporaryFolder folder;
    const Bytes jpeg = Cjpeg(TestImage(1000, 800, 3, 7), "-quality 90 -sample 1x1 -progressive");
    const RgbImage expected = Djpeg(folder, "-dct float", jpeg);
    for (int round = 0; round < 2; ++round) {
        {
            TBitmap used;
            used.SetSize(1600, 1000);
            for (int y = 0; y < used.Height(); ++y)
                std::fill_n(used.ScanLine(y), used.RowBytes(), std::uint8_t{0xA5});
        }
        TBitmap decoded;
        DecodeJpeg(jpeg, {}, decoded);
        EXPECT_TRUE(RgbOf(decoded).pixels == expected.pixels) << "round " << round;
    }
}

// A decode of several scans holds one coefficient array a component, its blocks rounded up to
// whole MCUs, with a pointer for each row of blocks. 50 x 30 is 7 x 4 blocks of a component at
// full resolution, 4 x 2 of one halved both ways; 4:2:0 luminance rounds up to 8 x 4.
struct CoefficientCase {
    const char* name;
    const char* cjpegOptions;
    int channels;
    std::uint64_t bytes;
};

class CoefficientBytesTest : public testing::TestWithParam<CoefficientCase> {};

TEST_P(CoefficientBytesTest, CountsTheBlocksOfWholeMcusAndTheirRowPointers) {
    const CoefficientCase& c = GetParam();
    const Bytes jpeg = Cjpeg(TestImage(50, 30, c.channels, 3), c.cjpegOptions);
    EXPECT_EQ(JpegCoefficientBytes(jpeg), c.bytes);
}

constexpr std::uint64_t BlockRows(int rows, int blocksPerRow) {
    return std::uint64_t(rows) * (sizeof(JBLOCKROW) + std::uint64_t(blocksPerRow) * sizeof(JBLOCK));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CoefficientBytesTest,
    testing::Values(CoefficientCase{"Baseline", "-quality 90", 3, 0},
                    CoefficientCase{"Progressive420", "-quality 90 -progressive", 3,
                                    BlockRows(4, 8) + 2 * BlockRows(2, 4)},
                    CoefficientCase{"Progressive444", "-quality 90 -progressive -sample 1x1", 3,
                                    3 * BlockRows(4, 7)},
                    CoefficientCase{"GreyProgressive", "-quality 90 -progressive", 1,
                                    BlockRows(4, 7)}),
    testkit::RowName());

struct TruncationCase {
    const char* name;
    const char* cjpegOptions;
};

class TruncatedFileTest : public testing::TestWithParam<TruncationCase> {};

TEST_P(TruncatedFileTest, DecodesWithoutAnError) {
    TemporaryFolder folder;
    Bytes jpeg = Cjpeg(TestImage(80, 60, 3, 2), GetParam().cjpegOptions);
    const std::size_t firstScan = ScanOffsets(jpeg).front();
    jpeg.resize(firstScan + (jpeg.size() - firstScan) / 2);
    TJPEGImage picture;
    const TBitmap& decoded = DecodedFromFile(picture, folder, jpeg);
    EXPECT_EQ(decoded.Width(), 80);
    EXPECT_EQ(decoded.Height(), 60);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TruncatedFileTest,
                         testing::Values(TruncationCase{"Baseline", "-quality 90"},
                                         TruncationCase{"Progressive", "-quality 90 -progressive"}),
                         testkit::RowName());

TEST(DecodeTest, OneRowPictureDecodesLikeAnyOther) {
    TemporaryFolder folder;
    const Bytes jpeg = Cjpeg(TestImage(300, 1, 3, 4), "-quality 90");
    TJPEGImage picture;
    const TBitmap& decoded = DecodedFromFile(picture, folder, jpeg);
    EXPECT_TRUE(RgbOf(decoded).pixels == Djpeg(folder, "-dct float", jpeg).pixels);
}

// A four-component Adobe CMYK file, as only libjpeg itself writes one (cjpeg reads no CMYK).
// The fixture's input is valid, so libjpeg's default error handling never triggers.
Bytes CmykJpeg(int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    const RgbImage ink = TestImage(width * 4, height, 1, 6);
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<std::uint8_t*>(&ink.pixels[std::size_t(y) * width * 4]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

TEST(DecodeTest, CmykFilesDecodeToTheRgbOfDjpeg) {
    TemporaryFolder folder;
    const Bytes jpeg = CmykJpeg(21, 13);
    TJPEGImage picture;
    const TBitmap& decoded = DecodedFromFile(picture, folder, jpeg);
    EXPECT_EQ(decoded.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_TRUE(RgbOf(decoded).pixels == Djpeg(folder, "-dct float", jpeg).pixels);
}

// --- Hostile files --------------------------------------------------------------------------

struct ClaimedSize {
    const char* name;
    const char* options;
    int channels;
    int size;
};

class ClaimedSizeTest : public testing::TestWithParam<ClaimedSize> {};

// A file of a few hundred bytes may claim 8192 x 8192 pixels at most, whatever it holds.
TEST_P(ClaimedSizeTest, FailsWithOutOfMemoryBeforeAllocating) {
    const ClaimedSize& c = GetParam();
    TemporaryFolder folder;
    const Bytes jpeg =
        WithClaimedSize(Cjpeg(TestImage(16, 16, c.channels, 1), c.options), c.size, c.size);
    TJPEGImage picture;
    WriteBytes(folder.File("huge.jpg"), jpeg);
    picture.LoadFromFile(folder.File("huge.jpg"));
    EXPECT_EQ(picture.Width(), c.size);
    ExpectThrows<EOutOfMemory>([&] { picture.Bitmap(); }, "Out of memory");
    // The failure is reported once; afterwards the picture is empty.
    EXPECT_TRUE(picture.Bitmap().Empty());
    EXPECT_EQ(picture.Width(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    HostileFiles, ClaimedSizeTest,
    testing::Values(ClaimedSize{"Baseline", "-quality 90", 3, 60000},
                    ClaimedSize{"Progressive", "-quality 90 -progressive", 3, 60000},
                    ClaimedSize{"GreyProgressive", "-quality 90 -progressive", 1, 30000},
                    ClaimedSize{"JustPastTheSmallFilesLimit", "-quality 90", 1, 8193}),
    testkit::RowName());

TEST(HostileFileTest, ScansOverALargePictureAreRefusedSooner) {
    TemporaryFolder folder;
    const Bytes progressive =
        WithClaimedSize(Cjpeg(TestImage(16, 16, 1, 1), "-quality 90 -progressive"), 8192, 8192);
    const int ownScans = int(ScanOffsets(progressive).size());
    TJPEGImage picture;
    ExpectThrows<EJPEG>(
        [&] {
            DecodedFromFile(picture, folder, WithRepeatedFirstScan(progressive, 33 - ownScans));
        },
        "JPEG error: more than 32 scans");
}

TEST(HostileFileTest, MoreThanAThousandScansAreRefused) {
    TemporaryFolder folder;
    const Bytes progressive = Cjpeg(TestImage(8, 8, 1, 1), "-quality 90 -progressive");
    const int ownScans = int(ScanOffsets(progressive).size());
    {
        TJPEGImage picture;
        const TBitmap& decoded =
            DecodedFromFile(picture, folder, WithRepeatedFirstScan(progressive, 1000 - ownScans));
        EXPECT_EQ(decoded.Width(), 8);
    }
    TJPEGImage picture;
    ExpectThrows<EJPEG>(
        [&] {
            DecodedFromFile(picture, folder, WithRepeatedFirstScan(progressive, 1001 - ownScans));
        },
        "JPEG error: more than 1000 scans");
}

} // namespace
