// The JPEG codec: decoding and encoding against the reference codec's own tools, and its refusals
// of hostile files.
#include "pictures/JPEGImage.h"
#include "pictures/JpegDecode.h"
#include "pictures/PictureLimits.h"
#include "platform/Exceptions.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include <jpeglib.h>

using namespace testkit;

namespace {

// Decodes with djpeg; the bytes' file and the result's are made in `folder`.
RgbImage Djpeg(const TemporaryFolder& folder, const std::string& options, const Bytes& jpeg) {
    // Each call writes and reads the same two files in folder, so an earlier call's files are
    // overwritten.
    const std::string source = folder.File("djpeg-in.jpg");
    const std::string target = folder.File("djpeg-out.pnm");
    WriteBytes(source, jpeg);
    std::vector<std::string> arguments;
    std::istringstream words(options);
    // Splits options on whitespace; an empty string adds no arguments.
    for (std::string word; words >> word;)
        arguments.push_back(word);
    // The input file goes last, after the output options.
    arguments.insert(arguments.end(), {"-pnm", "-outfile", target, source});
    testkit::RunCodecTool("djpeg", arguments);
    return ReadPnm(target);
}

// Writes jpeg to picture.jpg, loads it and decodes it; the returned bitmap belongs to picture,
// which must outlive the reference.
const TBitmap& Decoded(TJPEGImage& picture, const TemporaryFolder& folder, const Bytes& jpeg) {
    WriteBytes(folder.File("picture.jpg"), jpeg);
    picture.LoadFromFile(folder.File("picture.jpg"));
    return picture.Bitmap();
}

// --- Encoding -------------------------------------------------------------------------------

struct EncodeCase {
    int width;
    int height;
    TPixelFormat format;
    bool progressive;
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, WritesTheBytesOfCjpegWithFloatDctQuality90) {
    const EncodeCase& c = GetParam();
    TemporaryFolder folder;
    // The 8-bit cases start from a palette test image, the others from a three-channel one; cjpeg
    // is given the same image either way.
    const RgbImage image = c.format == TPixelFormat::pf8bit ? TestPaletteImage(c.width, c.height, 7)
                                                            : TestImage(c.width, c.height, 3, 7);
    TBitmap bitmap;
    FillBitmap(bitmap, image, c.format);
    TJPEGImage thumbnail;
    // Set before Assign, since assigning a bitmap keeps the target's settings.
    thumbnail.ProgressiveEncoding = c.progressive;
    thumbnail.Assign(&bitmap);
    // The file must match cjpeg's byte for byte, so the encoder is fixed at float DCT and quality
    // 90.
    thumbnail.SaveToFile(folder.File("thumbnail.jpg"));

    const Bytes expected = Cjpeg(image, std::string("-dct float -quality 90 ") +
                                            (c.progressive ? "-progressive" : "-baseline"));
    EXPECT_TRUE(ReadBytes(folder.File("thumbnail.jpg")) == expected);
    // After the save, the data carries the encoded size.
    EXPECT_EQ(thumbnail.Data()->Width(), c.width);
    EXPECT_EQ(thumbnail.Data()->Height(), c.height);
}

// 1 x 1 and 200 x 1 are degenerate sizes; 37 x 23 and 19 x 45 are no multiple of 8, so the last
// blocks are partial.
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
                             // Names a case from its size, format name and mode, such as 200x150,
                             // then the format name, then Progressive.
                             const EncodeCase& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) +
                                    testkit::FormatName(c.format) +
                                    (c.progressive ? "Progressive" : "Baseline");
                         });

TEST(EncodeTest, GreySourceBecomesA236LevelBitmapAndAThreeComponentThumbnail) {
    TemporaryFolder folder;
    const RgbImage grey = TestImage(40, 30, 1, 3);
    TJPEGImage source;
    // A one-channel image decodes to an 8-bit bitmap whose 236 palette entries are all grey.
    const TBitmap& decoded = Decoded(source, folder, Cjpeg(grey, "-quality 85"));
    ASSERT_EQ(decoded.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(decoded.Palette().size(), 236u);
    for (const TPaletteEntry& entry : decoded.Palette())
        EXPECT_TRUE(entry[0] == entry[1] && entry[1] == entry[2]);

    TJPEGImage thumbnail;
    // Assigning the decoded palette bitmap and saving encodes it as a colour picture.
    thumbnail.Assign(&decoded);
    thumbnail.SaveToFile(folder.File("thumbnail.jpg"));
    const Bytes saved = ReadBytes(folder.File("thumbnail.jpg"));
    // Three components, each with its own id: YCbCr.
    const auto segments = HeaderSegments(saved);
    const auto frame = std::find_if(segments.begin(), segments.end(),
                                    [](const Segment& s) { return s.marker == 0xC0; });
    ASSERT_NE(frame, segments.end());
    // In a start-of-frame payload, precision (1 byte), height and width (2 each) come first, so
    // byte 5 is the component count, here 3.
    EXPECT_EQ(frame->payload[5], 3);
    // Byte-identical to cjpeg run on the decoded bitmap's RGB, so the grey bitmap is encoded as
    // three equal channels.
    EXPECT_TRUE(saved == Cjpeg(RgbOf(decoded), "-dct float -quality 90 -baseline"));
    const RgbImage back = Djpeg(folder, "-dct float", saved);
    ASSERT_EQ(back.channels, 3);
    // Decoded back, every pixel must still have equal R, G and B.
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
    // An APP1 segment of length 22 holding the Exif header and a little-endian TIFF header, then a
    // comment segment of length 6 holding four letters.
    const Bytes exif = {0xFF, 0xE1, 0x00, 0x16, 'E', 'x', 'i', 'f', 0,   0,  'I',
                        'I',  0x2A, 0,    8,    0,   0,   0,   0,   0,   0,  0,
                        0,    0,    0xFF, 0xFE, 0,   6,   'c', 'a', 'm', 'e'};
    // Removes the whole APP0 after start-of-image: 2 marker bytes, 2 length bytes and the payload.
    camera.erase(camera.begin() + 2, camera.begin() + 6 + std::ptrdiff_t(app0.payload.size()));
    camera.insert(camera.begin() + 2, exif.begin(), exif.end());

    TJPEGImage source;
    const TBitmap& decoded = Decoded(source, folder, camera);
    TJPEGImage thumbnail;
    thumbnail.Assign(&decoded);
    thumbnail.SaveToFile(folder.File("thumbnail.jpg"));
    const Bytes saved = ReadBytes(folder.File("thumbnail.jpg"));
    // Start-of-image, then a JFIF 1.01 APP0 segment of length 16 with no density units, a 1 x 1
    // density and no embedded thumbnail.
    const Bytes jfif101 = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F',
                           0,    1,    1,    0,    0,    1,    0,   1,   0,   0};
    ASSERT_GE(saved.size(), jfif101.size());
    EXPECT_TRUE(std::equal(jfif101.begin(), jfif101.end(), saved.begin()));
    // Neither the Exif segment nor the comment is carried into the thumbnail.
    for (const Segment& segment : HeaderSegments(saved))
        EXPECT_TRUE(segment.marker != 0xE1 && segment.marker != 0xFE) << int(segment.marker);
}

// --- Decoding -------------------------------------------------------------------------------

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
    const TBitmap& decoded = Decoded(picture, folder, jpeg);
    // Grey output is quantised to 236 levels, as djpeg -colors 236 does (one pass, dithered).
    const RgbImage expected =
        Djpeg(folder, c.channels == 1 ? "-dct float -colors 236" : "-dct float", jpeg);
    const RgbImage actual = RgbOf(decoded);
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    EXPECT_EQ(decoded.PixelFormat(),
              c.channels == 1 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    // The loop takes actual as three bytes a pixel, while expected may have one channel. With one
    // channel, byte 7 compares with expected[7 / 3 * 1 + (7 % 3) % 1] = expected[2], pixel 2's
    // grey; with three channels the index is i itself.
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
    // Two rounds, so the second decodes into memory that the first decode and the 0xA5 fill have
    // just used.
    for (int round = 0; round < 2; ++round) {
        {
            TBitmap used;
            // A bitmap larger than the picture, filled with 0xA5 and released at the scope's end,
            // so that its memory is handed out again.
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

// Each row of blocks costs one JBLOCKROW pointer plus its blocks; BlockRows(4, 7) is 4 pointers
// and 28 blocks.
constexpr std::uint64_t BlockRows(int rows, int blocksPerRow) {
    return std::uint64_t(rows) * (sizeof(JBLOCKROW) + std::uint64_t(blocksPerRow) * sizeof(JBLOCK));
}

// A baseline file decodes in one pass and keeps no coefficients, so it counts 0. For 4:2:0,
// luminance's 7 x 4 blocks round up to 8 x 4 for whole 2 x 2 MCUs, beside two 4 x 2 chroma arrays.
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
    // Offset of the first scan; the header before it is kept whole.
    const std::size_t firstScan = ScanOffsets(jpeg).front();
    // Keeps half of what follows the first scan's start, cutting the entropy-coded data midway.
    jpeg.resize(firstScan + (jpeg.size() - firstScan) / 2);
    TJPEGImage picture;
    const TBitmap& decoded = Decoded(picture, folder, jpeg);
    // The full size comes back even though half the data is missing.
    EXPECT_EQ(decoded.Width(), 80);
    EXPECT_EQ(decoded.Height(), 60);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TruncatedFileTest,
                         testing::Values(TruncationCase{"Baseline", "-quality 90"},
                                         TruncationCase{"Progressive", "-quality 90 -progressive"}),
                         testkit::RowName());

TEST(DecodeTest, OneRowPictureDecodesLikeAnyOther) {
    TemporaryFolder folder;
    // A single row is less than one MCU tall, whatever the sampling.
    const Bytes jpeg = Cjpeg(TestImage(300, 1, 3, 4), "-quality 90");
    TJPEGImage picture;
    const TBitmap& decoded = Decoded(picture, folder, jpeg);
    EXPECT_TRUE(RgbOf(decoded).pixels == Djpeg(folder, "-dct float", jpeg).pixels);
}

// A four-component Adobe CMYK file, as only libjpeg itself writes one (cjpeg reads no CMYK).
// The fixture's input is valid, so libjpeg's default error handling never triggers.
Bytes CmykJpeg(int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The standard error manager ends the process on a fatal error, which valid input never
    // reaches.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates and grows buffer itself; size receives the final length when
    // compression finishes.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    // Set before jpeg_set_defaults, which chooses the stored colour space from in_color_space.
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // One channel over width × 4 columns gives each of the width pixels in a row four bytes, one
    // per ink.
    const RgbImage ink = TestImage(width * 4, height, 1, 6);
    for (int y = 0; y < height; ++y) {
        // jpeg_write_scanlines takes non-const rows, hence the const_cast; rows go in one at a
        // time.
        JSAMPROW row = const_cast<std::uint8_t*>(&ink.pixels[std::size_t(y) * width * 4]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copied before the encoder is destroyed and the buffer freed.
    Bytes bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    // The buffer jpeg_mem_dest made is the caller's to free.
    std::free(buffer);
    return bytes;
}

TEST(DecodeTest, CmykFilesDecodeToTheRgbOfDjpeg) {
    TemporaryFolder folder;
    const Bytes jpeg = CmykJpeg(21, 13);
    TJPEGImage picture;
    const TBitmap& decoded = Decoded(picture, folder, jpeg);
    // Four-component input still decodes to a 24-bit RGB bitmap.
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
    // Only the header's size changes; the data stays that of a 16 x 16 image.
    const Bytes jpeg =
        WithClaimedSize(Cjpeg(TestImage(16, 16, c.channels, 1), c.options), c.size, c.size);
    TJPEGImage picture;
    WriteBytes(folder.File("huge.jpg"), jpeg);
    picture.LoadFromFile(folder.File("huge.jpg"));
    // Loading takes the size from the header, before any decode.
    EXPECT_EQ(picture.Width(), c.size);
    // Decoding fails with EOutOfMemory and the message shown.
    ExpectThrows<EOutOfMemory>([&] { picture.Bitmap(); }, "Out of memory");
    // The failure is reported once; afterwards the picture is empty.
    EXPECT_TRUE(picture.Bitmap().Empty());
    // After the failure, the size reads as 0 too.
    EXPECT_EQ(picture.Width(), 0);
}

// 8193 is one past the 8192 x 8192 that a small file may claim.
INSTANTIATE_TEST_SUITE_P(
    HostileFiles, ClaimedSizeTest,
    testing::Values(ClaimedSize{"Baseline", "-quality 90", 3, 60000},
                    ClaimedSize{"Progressive", "-quality 90 -progressive", 3, 60000},
                    ClaimedSize{"GreyProgressive", "-quality 90 -progressive", 1, 30000},
                    ClaimedSize{"JustPastTheSmallFilesLimit", "-quality 90", 1, 8193}),
    testkit::RowName());

TEST(HostileFileTest, ScansOverALargePictureAreRefusedSooner) {
    TemporaryFolder folder;
    // 8192 x 8192 is within the small-file limit, so only the scan count is refused here.
    const Bytes progressive =
        WithClaimedSize(Cjpeg(TestImage(16, 16, 1, 1), "-quality 90 -progressive"), 8192, 8192);
    // The encoder's own scans, so that repeating the first one 33 − ownScans times gives 33 scans
    // in all.
    const int ownScans = int(ScanOffsets(progressive).size());
    TJPEGImage picture;
    // 33 scans exceed the 32 allowed over a picture this large.
    ExpectThrows<EJPEG>(
        [&] { Decoded(picture, folder, WithRepeatedFirstScan(progressive, 33 - ownScans)); },
        "JPEG error: more than 32 scans");
}

TEST(HostileFileTest, MoreThanAThousandScansAreRefused) {
    TemporaryFolder folder;
    // An 8 x 8 picture, small enough for the higher limit of 1000 scans.
    const Bytes progressive = Cjpeg(TestImage(8, 8, 1, 1), "-quality 90 -progressive");
    const int ownScans = int(ScanOffsets(progressive).size());
    {
        TJPEGImage picture;
        const TBitmap& decoded =
            Decoded(picture, folder, WithRepeatedFirstScan(progressive, 1000 - ownScans));
        EXPECT_EQ(decoded.Width(), 8);
    }
    TJPEGImage picture;
    // One scan more, 1001 in all, is refused.
    ExpectThrows<EJPEG>(
        [&] { Decoded(picture, folder, WithRepeatedFirstScan(progressive, 1001 - ownScans)); },
        "JPEG error: more than 1000 scans");
}

} // namespace
