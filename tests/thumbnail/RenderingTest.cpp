// RenderThumbnail: the full-size view's picture rendered into the thumbnail view's graphic.
#include "thumbnail/Rendering.h"
#include "pictures/Bitmap.h"
#include "pictures/JPEGImage.h"
#include "pictures/JpegDecode.h"
#include "pictures/Orientation.h"
#include "pictures/Picture.h"
#include "platform/Exceptions.h"
#include "thumbnail/StretchBitmap.h"
#include "thumbnail/ThumbnailSize.h"

#include "tests/PictureFixtures.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <lcms2.h>

namespace {

using testkit::Bytes;
using testkit::ExpectThrows;
using testkit::ReadBytes;
using testkit::RgbImage;
using testkit::TemporaryFolder;
using testkit::WriteBytes;
using testkit::WriteJpeg;

// Colour stripes: red rises from left to right, green from top to bottom, blue stays.
RgbImage Stripes(int width, int height) {
    RgbImage image{width, height, 3, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels.insert(
                image.pixels.end(),
                {std::uint8_t((x * 255) / std::max(1, width - 1)), std::uint8_t(y % 256), 128});
    return image;
}

// Grey levels from black on the left to white on the right.
RgbImage GreyRamp(int width, int height) {
    RgbImage image{width, height, 1, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels.push_back(std::uint8_t((x * 255) / std::max(1, width - 1)));
    return image;
}

// The same JPEG without its quantisation tables: the header still parses, decoding fails.
std::string WithoutQuantisationTables(const TemporaryFolder& folder, const std::string& jpeg) {
    const Bytes bytes = ReadBytes(jpeg);
    Bytes stripped(bytes.begin(), bytes.begin() + 2);
    for (const testkit::Segment& segment : testkit::HeaderSegments(bytes)) {
        const auto start = bytes.begin() + std::ptrdiff_t(segment.offset);
        if (segment.marker == 0xDA)
            stripped.insert(stripped.end(), start, bytes.end());
        else if (segment.marker != 0xDB)
            stripped.insert(stripped.end(), start,
                            start + 4 + std::ptrdiff_t(segment.payload.size()));
    }
    const std::string path = folder.File("no-tables.jpg");
    WriteBytes(path, stripped);
    return path;
}

std::vector<std::uint8_t> Pixels(const TBitmap& bitmap) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
        pixels.insert(pixels.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.RowBytes());
    return pixels;
}

// Both views as the window holds them: the thumbnail view with a loaded JPEG picture.
class RenderingTest : public testing::Test {
protected:
    void SetUp() override {
        thumbnailView.LoadFromFile(
            WriteJpeg(folder.File("previous.jpg"), Stripes(30, 20), "-quality 90 -progressive"));
        previousData = Thumbnail().Data();
    }
    TJPEGImage& Thumbnail() { return dynamic_cast<TJPEGImage&>(*thumbnailView.Graphic()); }
    void Render(const std::string& widthText) {
        RenderThumbnail(fullSizeView, *thumbnailView.Graphic(), widthText);
    }
    void ExpectThumbnailUntouched() {
        EXPECT_EQ(Thumbnail().Data(), previousData);
        EXPECT_FALSE(Thumbnail().HasBitmap());
        EXPECT_EQ(Thumbnail().Width(), 30);
        EXPECT_EQ(Thumbnail().Height(), 20);
    }

    TemporaryFolder folder;
    TPicture fullSizeView;
    TPicture thumbnailView;
    std::shared_ptr<const TJPEGData> previousData;
};

struct FailureCase {
    const char* name;
    // Prepares the full-size view; gives the width text.
    std::function<std::string(const TemporaryFolder&, TPicture&)> prepare;
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.name;
}

class RenderingFailureTest : public RenderingTest,
                             public testing::WithParamInterface<FailureCase> {};

TEST_P(RenderingFailureTest, ReportsTheFailureAndLeavesTheThumbnailAsItWas) {
    const std::string widthText = GetParam().prepare(folder, fullSizeView);
    ExpectThrows<Exception>([&] { Render(widthText); }, GetParam().message);
    ExpectThumbnailUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RenderingFailureTest,
    testing::Values(
        FailureCase{"NoGraphic", [](const TemporaryFolder&, TPicture&) { return "200"; },
                    "Cannot assign a nil to a TJPEGImage"},
        FailureCase{"EmptyFile",
                    [](const TemporaryFolder& folder, TPicture& view) {
                        WriteBytes(folder.File("empty.jpg"), {});
                        view.LoadFromFile(folder.File("empty.jpg"));
                        return "200";
                    },
                    "JPEG error #42"},
        FailureCase{"WidthNoInteger",
                    [](const TemporaryFolder& folder, TPicture& view) {
                        view.LoadFromFile(WriteJpeg(folder.File("source.jpg"), Stripes(40, 30)));
                        return "abc";
                    },
                    "'abc' is not a valid integer value"},
        FailureCase{"WidthWithTrailingSpace",
                    [](const TemporaryFolder& folder, TPicture& view) {
                        view.LoadFromFile(WriteJpeg(folder.File("source.jpg"), Stripes(40, 30)));
                        return "200 ";
                    },
                    "'200 ' is not a valid integer value"},
        FailureCase{"DecodingFailedWhenDrawn",
                    [](const TemporaryFolder& folder, TPicture& view) {
                        view.LoadFromFile(WithoutQuantisationTables(
                            folder, WriteJpeg(folder.File("source.jpg"), Stripes(40, 30))));
                        ExpectThrows<EJPEG>([&] { view.Graphic()->DrawingBitmap(); },
                                            "JPEG error #52");
                        EXPECT_EQ(view.Width(), 0);
                        return "200";
                    },
                    "Invalid floating point operation"},
        FailureCase{"HeightBeyond32Bits",
                    [](const TemporaryFolder& folder, TPicture& view) {
                        view.LoadFromFile(WriteJpeg(folder.File("source.jpg"), Stripes(1, 300)));
                        return "2147483647";
                    },
                    "Invalid floating point operation"},
        FailureCase{"BitmapOfWidthZero",
                    [](const TemporaryFolder&, TPicture& view) {
                        auto bitmap = std::make_unique<TBitmap>();
                        bitmap->SetSize(0, 5);
                        view.SetGraphic(std::move(bitmap));
                        return "200";
                    },
                    "Floating point division by zero"}),
    testkit::RowName());

struct SizeCase {
    const char* name;
    int sourceWidth;
    int sourceHeight;
    const char* widthText;
    int width;
    int height;
};

std::ostream& operator<<(std::ostream& out, const SizeCase& c) {
    return out << c.sourceWidth << " x " << c.sourceHeight << " at '" << c.widthText << "'";
}

class RenderingSizeTest : public RenderingTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(RenderingSizeTest, GivesTheThumbnailItsSizeAndNoCompressedData) {
    const SizeCase& c = GetParam();
    fullSizeView.LoadFromFile(
        WriteJpeg(folder.File("source.jpg"), Stripes(c.sourceWidth, c.sourceHeight)));
    Render(c.widthText);
    EXPECT_EQ(thumbnailView.Width(), c.width);
    EXPECT_EQ(thumbnailView.Height(), c.height);
    EXPECT_TRUE(Thumbnail().Data()->Bytes().empty());
    EXPECT_NE(Thumbnail().Data(), previousData);
    ASSERT_TRUE(Thumbnail().HasBitmap());
    if (c.width > 0 && c.height > 0) {
        EXPECT_EQ(Thumbnail().Bitmap().PixelFormat(), TPixelFormat::pfDevice);
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, RenderingSizeTest,
                         testing::Values(SizeCase{"Landscape", 400, 300, "200", 200, 150},
                                         SizeCase{"DollarWidth", 400, 300, "$C8", 200, 150},
                                         SizeCase{"TruncatedHeight", 1000, 700, "200", 200, 139},
                                         SizeCase{"OneRowHigh", 1000, 7, "200", 200, 1},
                                         SizeCase{"ZeroRowsHigh", 2000, 10, "200", 200, 0},
                                         SizeCase{"ZeroWidth", 400, 300, "0", 0, 0},
                                         SizeCase{"NegativeWidth", 400, 300, "-5", 0, 0},
                                         SizeCase{"Enlarged", 40, 30, "80", 80, 60}),
                         testkit::RowName());

TEST_F(RenderingTest, RendersAgainToTheSamePixelsInTheSameObjectWithItsSettings) {
    ASSERT_TRUE(Thumbnail().ProgressiveEncoding);
    const TGraphic* graphic = thumbnailView.Graphic();
    int changes = 0;
    thumbnailView.SetOnChange([&] { ++changes; });
    fullSizeView.LoadFromFile(WriteJpeg(folder.File("source.jpg"), Stripes(640, 480)));
    const auto sourceData = dynamic_cast<TJPEGImage&>(*fullSizeView.Graphic()).Data();

    Render("200");
    const std::vector<std::uint8_t> first = Pixels(Thumbnail().Bitmap());
    Render("200");

    EXPECT_EQ(thumbnailView.Graphic(), graphic);
    EXPECT_TRUE(Thumbnail().ProgressiveEncoding);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Pixels(Thumbnail().Bitmap()), first);
    EXPECT_EQ(first.size(), std::size_t(200) * 150 * 4);
    // The full-size view keeps its own data and is not decoded by the rendering.
    const auto& source = dynamic_cast<TJPEGImage&>(*fullSizeView.Graphic());
    EXPECT_EQ(source.Data(), sourceData);
    EXPECT_FALSE(source.HasBitmap());
}

// The rendering stretches a JPEG's rows while they are decoded; the thumbnail must be what the
// stretch of the whole decoded picture gives, whatever the bands the decoder hands over.
TEST_F(RenderingTest, DrawsWhatTheStretchOfTheDecodedPictureGives) {
    for (const char* encoding : {"-quality 90", "-quality 85 -progressive -sample 2x1"}) {
        SCOPED_TRACE(encoding);
        fullSizeView.LoadFromFile(
            WriteJpeg(folder.File("source.jpg"), Stripes(643, 377), encoding));
        Render("150");

        TJPEGImage decoded;
        decoded.Assign(fullSizeView.Graphic());
        TBitmap expected;
        expected.SetSize(150, 87);
        StretchBitmap(expected, decoded.Bitmap());
        EXPECT_EQ(Pixels(Thumbnail().Bitmap()), Pixels(expected));
    }
}

TEST_F(RenderingTest, TakesABitmapInTheFullSizeViewAsItsSource) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(4, 2);
    const std::uint8_t rows[2][16] = {
        {0, 0, 0, 255, 40, 40, 40, 255, 80, 80, 80, 255, 0, 0, 0, 255},
        {0, 0, 0, 255, 40, 40, 40, 255, 0, 0, 0, 255, 0, 0, 0, 255}};
    for (int y = 0; y < 2; ++y)
        std::copy_n(rows[y], 16, bitmap->ScanLine(y));
    fullSizeView.SetGraphic(std::move(bitmap));

    Render("2");
    EXPECT_EQ(Pixels(Thumbnail().Bitmap()),
              (std::vector<std::uint8_t>{20, 20, 20, 255, 20, 20, 20, 255}));

    // Pixels written in place after a rendering are what the next rendering of them shows.
    auto& source = dynamic_cast<TBitmap&>(*fullSizeView.Graphic());
    std::fill_n(source.ScanLine(0), 16, std::uint8_t{200});
    Render("2");
    EXPECT_EQ(Pixels(Thumbnail().Bitmap()),
              (std::vector<std::uint8_t>{110, 110, 110, 255, 100, 100, 100, 255}));
}

TEST_F(RenderingTest, AGreySourceGivesGreyPixels) {
    fullSizeView.LoadFromFile(WriteJpeg(folder.File("grey.jpg"), GreyRamp(300, 40)));
    Render("100");
    const TBitmap& thumbnail = Thumbnail().Bitmap();
    ASSERT_EQ(thumbnail.Width(), 100);
    ASSERT_EQ(thumbnail.Height(), 13);
    for (int y = 0; y < thumbnail.Height(); ++y)
        for (int x = 0; x < thumbnail.Width(); ++x) {
            const std::uint8_t* pixel = thumbnail.ScanLine(y) + x * 4;
            ASSERT_EQ(pixel[0], pixel[1]);
            ASSERT_EQ(pixel[1], pixel[2]);
        }
    // The ramp runs from black on the left to white on the right.
    EXPECT_LT(thumbnail.ScanLine(6)[0], 10);
    EXPECT_GT(thumbnail.ScanLine(6)[99 * 4], 245);
}

// A picture decoded in bands by several threads: each band's share of the thumbnail is drawn from
// its rows alone, in any order, and the whole equals the stretch of the whole picture.
struct BandCase {
    const char* name;
    int width;               // of the thumbnail
    std::vector<int> starts; // of the bands, and the picture's height last
};

class ThumbnailInBandsTest : public testing::TestWithParam<BandCase> {};

TEST_P(ThumbnailInBandsTest, DrawsEachBandFromItsRowsAndEndsAsTheWholeStretch) {
    const BandCase& c = GetParam();
    TBitmap whole;
    testkit::FillBitmap(whole, testkit::TestImage(37, c.starts.back(), 3, 5),
                        TPixelFormat::pf24bit);
    // The rows no band has written yet hold what no real row does here.
    TBitmap pixels;
    pixels.Assign(&whole);
    for (int y = 0; y < pixels.Height(); ++y)
        std::fill_n(pixels.ScanLine(y), pixels.RowBytes(), std::uint8_t{0xEE});
    ThumbnailInBands stretch(pixels, c.width, c.starts);
    for (int band = int(c.starts.size()) - 2; band >= 0; --band) {
        for (int y = c.starts[std::size_t(band)]; y < c.starts[std::size_t(band) + 1]; ++y)
            std::copy_n(whole.ScanLine(y), whole.RowBytes(), pixels.ScanLine(y));
        stretch.BandDecoded(band);
    }
    const std::unique_ptr<TBitmap> thumbnail = stretch.Take();
    ASSERT_TRUE(thumbnail);
    TBitmap expected;
    expected.SetSize(thumbnail->Width(), thumbnail->Height());
    StretchBitmap(expected, whole);
    EXPECT_EQ(testkit::RgbOf(*thumbnail).pixels, testkit::RgbOf(expected).pixels);
}

INSTANTIATE_TEST_SUITE_P(Bands, ThumbnailInBandsTest,
                         testing::Values(BandCase{"TwoUneven", 5, {0, 193, 300}},
                                         BandCase{"ThreeWithAThinOne", 7, {0, 100, 104, 300}},
                                         BandCase{"RowsReadByOneBandEach", 37, {0, 150, 300}},
                                         BandCase{"Enlarging", 74, {0, 20, 40}}),
                         testkit::RowName());

// A band that met damaged data draws no share: the picture is decoded again whole, and its
// thumbnail drawn from that.
TEST(ThumbnailInBands, GivesNothingUnlessEveryBandWasDrawn) {
    TBitmap pixels;
    testkit::FillBitmap(pixels, testkit::TestImage(37, 300, 3, 5), TPixelFormat::pf24bit);
    ThumbnailInBands stretch(pixels, 5, {0, 150, 300});
    stretch.BandDecoded(1);
    EXPECT_FALSE(stretch.Take());
}

// --- Photos as their camera meant them ----------------------------------------------------

// The stream with an Exif segment saying `orientation`, or an ICC profile, right after SOI.
Bytes WithExif(const Bytes& jpeg, int orientation) {
    const bool bigEndian = orientation % 2 == 0;
    return testkit::WithSegmentsAfterSoi(
        jpeg, {{0xE1, 0, testkit::ExifPayload(std::uint16_t(orientation), bigEndian)}});
}

Bytes WithProfile(const Bytes& jpeg, const Bytes& profile) {
    return testkit::WithSegmentsAfterSoi(jpeg, testkit::IccSegments(profile));
}

// What the picture of `jpeg` decodes to without any of its segments' meaning: the stream
// decoded, the segments it carries being of no concern to a stream without them.
void DecodeUntagged(const Bytes& jpeg, TBitmap& pixels) {
    DecodeJpeg(jpeg, {}, pixels);
}

// The stored picture's thumbnail: a file saved from the thumbnail view holds neither an Exif
// segment nor a profile, its pixels holding what they said.
void ExpectNoExifNorProfile(const TemporaryFolder& folder, TPicture& thumbnailView) {
    const std::string saved = folder.File("thumbnail.jpg");
    thumbnailView.SaveToFile(saved);
    for (const testkit::Segment& segment : testkit::HeaderSegments(ReadBytes(saved))) {
        EXPECT_NE(segment.marker, 0xE1);
        EXPECT_NE(segment.marker, 0xE2);
    }
}

class OrientationRenderingTest : public RenderingTest, public testing::WithParamInterface<int> {};

// An asymmetric picture of 300 x 200 stored with each orientation: the views give the upright
// size before decoding, and the thumbnail 200 wide is the stretch of the picture turned upright.
TEST_P(OrientationRenderingTest, RendersTheUprightPicture) {
    const int orientation = GetParam();
    const Bytes stored = testkit::Cjpeg(Stripes(300, 200), "-quality 90");
    const std::string path = folder.File("oriented.jpg");
    WriteBytes(path, WithExif(stored, orientation));
    fullSizeView.LoadFromFile(path);
    const bool onItsSide = orientation >= 5;
    EXPECT_EQ(fullSizeView.Width(), onItsSide ? 200 : 300);
    EXPECT_EQ(fullSizeView.Height(), onItsSide ? 300 : 200);

    Render("200");

    TBitmap upright;
    DecodeUntagged(stored, upright);
    ApplyOrientation(upright, orientation);
    const ThumbnailDimensions size = ThumbnailSizeFor(upright.Width(), upright.Height(), 200);
    EXPECT_EQ(size.width, 200);
    EXPECT_EQ(size.height, onItsSide ? 300 : 133);
    TBitmap expected;
    expected.SetSize(size.width, size.height);
    StretchBitmap(expected, upright);
    EXPECT_EQ(Thumbnail().Width(), size.width);
    EXPECT_EQ(Thumbnail().Height(), size.height);
    EXPECT_EQ(Pixels(Thumbnail().Bitmap()), Pixels(expected));
    // The full-size view's pixels are the upright picture's too.
    TJPEGImage decoded;
    decoded.Assign(fullSizeView.Graphic());
    EXPECT_EQ(Pixels(decoded.Bitmap()), Pixels(upright));
    ExpectNoExifNorProfile(folder, thumbnailView);
}

INSTANTIATE_TEST_SUITE_P(ExifOrientations, OrientationRenderingTest, testing::Range(1, 9),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Orientation" + std::to_string(info.param);
                         });

// The expectation for a profile that converts: LittleCMS's own transform of the untagged pixels
// (B G R, in place) from the profile to its sRGB, made apart from the code under test.
void ConvertByLittleCms(const Bytes& profile, TBitmap& pixels) {
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    EXPECT_NE(transform, nullptr);
    for (int y = 0; transform != nullptr && y < pixels.Height(); ++y)
        cmsDoTransform(transform, pixels.ScanLine(y), pixels.ScanLine(y),
                       cmsUInt32Number(pixels.Width()));
    if (transform != nullptr)
        cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
}

struct ProfileCase {
    std::string name;
    Bytes profile;
    bool converts; // else the picture is shown as untagged
};

std::vector<ProfileCase> ProfileCases() {
    const Bytes adobe = testkit::AdobeRgbProfile();
    Bytes damaged = adobe;
    for (std::size_t at = 132; at < damaged.size(); ++at)
        damaged[at] = 0xFF;
    Bytes garbage(2000);
    for (std::size_t at = 0; at < garbage.size(); ++at)
        garbage[at] = std::uint8_t(at * 37 + 11);
    return {
        {"AdobeRgb", adobe, true},
        {"Srgb", testkit::SavedProfile(cmsCreate_sRGBProfile()), false},
        {"CutShort", Bytes(adobe.begin(), adobe.begin() + 140), false},
        {"DamagedTagTable", damaged, false},
        {"Garbage", garbage, false},
    };
}

class ProfileRenderingTest : public RenderingTest,
                             public testing::WithParamInterface<ProfileCase> {};

// A tagged photo's pixels, in both views, are LittleCMS's conversion of the untagged decode to
// sRGB; a profile that describes sRGB or cannot be used leaves them byte for byte as untagged,
// without an error.
TEST_P(ProfileRenderingTest, RendersThePictureInSrgb) {
    const ProfileCase& c = GetParam();
    const Bytes untagged = testkit::Cjpeg(testkit::TestImage(211, 97, 3, 4), "-quality 90");
    const std::string path = folder.File("tagged.jpg");
    WriteBytes(path, WithProfile(untagged, c.profile));
    fullSizeView.LoadFromFile(path);

    Render("150");

    TBitmap plain;
    DecodeUntagged(untagged, plain);
    TBitmap expectedPixels;
    expectedPixels.Assign(&plain);
    if (c.converts)
        ConvertByLittleCms(c.profile, expectedPixels);
    EXPECT_EQ(c.converts, Pixels(expectedPixels) != Pixels(plain));
    TJPEGImage decoded;
    decoded.Assign(fullSizeView.Graphic());
    EXPECT_EQ(Pixels(decoded.Bitmap()), Pixels(expectedPixels));
    const ThumbnailDimensions size = ThumbnailSizeFor(211, 97, 150);
    TBitmap expected;
    expected.SetSize(size.width, size.height);
    StretchBitmap(expected, expectedPixels);
    EXPECT_EQ(Pixels(Thumbnail().Bitmap()), Pixels(expected));
    ExpectNoExifNorProfile(folder, thumbnailView);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfileRenderingTest, testing::ValuesIn(ProfileCases()),
                         testkit::RowName());

} // namespace
