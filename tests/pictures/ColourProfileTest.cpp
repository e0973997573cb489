// ColourProfile: profiles made with LittleCMS converted as LittleCMS's own transform converts,
// sRGB profiles and profiles that cannot be used changing nothing, and profiles carried in the
// APP2 segments of a JPEG.
#include "pictures/ColourProfile.h"
#include "pictures/MatrixShaper.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

using namespace testkit;

namespace {

constexpr cmsCIExyY D65 = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyY D50 = {0.3457, 0.3585, 1.0};
constexpr cmsCIExyYTRIPLE SrgbPrimaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};

Bytes RgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                 double version = 4.3) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsSetProfileVersion(profile, version);
    cmsFreeToneCurve(curve);
    return SavedProfile(profile);
}

cmsToneCurve* SrgbCurve() {
    const double parameters[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// The sRGB curve as a table of `entries` levels, as version 2 profiles store it.
cmsToneCurve* TabulatedSrgbCurve(int entries) {
    cmsToneCurve* srgb = SrgbCurve();
    std::vector<cmsUInt16Number> table(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i)
        table[std::size_t(i)] = cmsUInt16Number(
            std::lround(cmsEvalToneCurveFloat(srgb, float(i) / float(entries - 1)) * 65535));
    cmsFreeToneCurve(srgb);
    return cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(entries), table.data());
}

Bytes ProPhotoProfile() {
    return RgbProfile(D50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
                      cmsBuildGamma(nullptr, 1.8));
}

Bytes DisplayP3Profile() {
    return RgbProfile(D65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, SrgbCurve());
}

// sRGB as editors and cameras embed it: a version 2 profile with tables of 1024 levels and a white
// point a rounding away from LittleCMS's, which moves some colours by one level.
Bytes EditorsSrgbProfile() {
    return RgbProfile({0.3127, 0.3291, 1.0}, SrgbPrimaries, TabulatedSrgbCurve(1024), 2.1);
}

// The expectation: LittleCMS's own transform of R G B pixels from the profile to its sRGB, made
// apart from the code under test.
RgbImage ConvertedByLittleCms(const Bytes& profile, RgbImage image) {
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    EXPECT_NE(transform, nullptr);
    if (transform != nullptr) {
        cmsDoTransform(transform, image.pixels.data(), image.pixels.data(),
                       cmsUInt32Number(image.pixels.size() / 3));
        cmsDeleteTransform(transform);
    }
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    return image;
}

struct ProfileCase {
    std::string name;
    Bytes icc;
};

// --- Profiles that change nothing --------------------------------------------------------

std::vector<ProfileCase> ProfilesThatChangeNothing() {
    const Bytes adobe = AdobeRgbProfile();
    Bytes garbage(3000);
    std::mt19937 random(9);
    for (std::uint8_t& byte : garbage)
        byte = std::uint8_t(random());
    Bytes damagedTags = adobe;
    for (std::size_t at = 132; at < damagedTags.size(); ++at)
        damagedTags[at] = 0xFF;
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const Bytes grey = SavedProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    return {
        {"LittleCmsSrgb", SavedProfile(cmsCreate_sRGBProfile())},
        {"SrgbVersion4", RgbProfile(D65, SrgbPrimaries, SrgbCurve())},
        {"EditorsSrgb", EditorsSrgbProfile()},
        {"Grey", grey},
        {"Lab", SavedProfile(cmsCreateLab4Profile(nullptr))},
        {"Garbage", garbage},
        {"Empty", {}},
        {"CutAfterTheHeader", Bytes(adobe.begin(), adobe.begin() + 140)},
        {"DamagedTagTable", damagedTags},
    };
}

class UnchangingProfileTest : public testing::TestWithParam<ProfileCase> {};

TEST_P(UnchangingProfileTest, LeavesThePixelsAsTheyAre) {
    const ColourProfile profile(GetParam().icc);
    EXPECT_FALSE(profile.Converts());
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pfDevice}) {
        const RgbImage image = TestImage(40, 30, 3, 2);
        TBitmap bitmap;
        FillBitmap(bitmap, image, format);
        const std::uint64_t id = bitmap.PixelsId();
        profile.ConvertBitmap(bitmap);
        EXPECT_EQ(bitmap.PixelsId(), id) << FormatName(format);
        EXPECT_TRUE(RgbOf(bitmap).pixels == image.pixels) << FormatName(format);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, UnchangingProfileTest,
                         testing::ValuesIn(ProfilesThatChangeNothing()), testkit::RowName());

// Why an sRGB profile counts as sRGB within a level: the one editors embed moves some colours by
// one level through LittleCMS (saturated greens among them), and none by more.
TEST(UnchangingProfileTest, TheEditorsSrgbMovesColoursByOneLevelAtMost) {
    RgbImage cube{86 * 86, 86, 3, {}};
    for (int red = 0; red < 256; red += 3)
        for (int green = 0; green < 256; green += 3)
            for (int blue = 0; blue < 256; blue += 3)
                cube.pixels.insert(cube.pixels.end(),
                                   {std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue)});
    const RgbImage converted = ConvertedByLittleCms(EditorsSrgbProfile(), cube);
    int largest = 0;
    for (std::size_t i = 0; i < cube.pixels.size(); ++i)
        largest = std::max(largest, std::abs(converted.pixels[i] - cube.pixels[i]));
    EXPECT_EQ(largest, 1);
}

// --- Profiles that convert -----------------------------------------------------------------

struct ConversionCase {
    std::string name;
    Bytes icc;
    TPixelFormat format;
};

std::vector<ConversionCase> ConversionCases() {
    const ProfileCase profiles[] = {
        {"AdobeRgb", AdobeRgbProfile()},
        {"ProPhoto", ProPhotoProfile()},
        {"DisplayP3", DisplayP3Profile()},
    };
    std::vector<ConversionCase> cases;
    for (const ProfileCase& profile : profiles)
        for (TPixelFormat format :
             {TPixelFormat::pf24bit, TPixelFormat::pfDevice, TPixelFormat::pf8bit})
            cases.push_back({profile.name + "_" + FormatName(format), profile.icc, format});
    return cases;
}

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, GivesTheColoursOfLittleCmsOwnTransform) {
    const ConversionCase& c = GetParam();
    const ColourProfile profile(c.icc);
    ASSERT_TRUE(profile.Converts());
    const RgbImage image =
        c.format == TPixelFormat::pf8bit ? TestPaletteImage(37, 21, 6) : TestImage(37, 21, 3, 6);
    TBitmap bitmap;
    FillBitmap(bitmap, image, c.format);

    profile.ConvertBitmap(bitmap);

    const RgbImage expected = ConvertedByLittleCms(c.icc, image);
    EXPECT_FALSE(expected.pixels == image.pixels) << "the profile should change colours";
    EXPECT_TRUE(RgbOf(bitmap).pixels == expected.pixels);
    if (c.format == TPixelFormat::pfDevice) {
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x)
                ASSERT_EQ(static_cast<const TBitmap&>(bitmap).ScanLine(y)[x * 4 + 3], 255);
    }
}

INSTANTIATE_TEST_SUITE_P(ProfilesAndFormats, ConversionTest, testing::ValuesIn(ConversionCases()),
                         testkit::RowName());

TEST(ConversionTest, ConvertsOnlyTheRowsAsked) {
    const ColourProfile profile(AdobeRgbProfile());
    const RgbImage image = TestImage(9, 10, 3, 1);
    TBitmap bitmap;
    FillBitmap(bitmap, image, TPixelFormat::pf24bit);

    profile.ConvertRows(bitmap, 3, 4);

    const RgbImage converted = ConvertedByLittleCms(AdobeRgbProfile(), image);
    const RgbImage result = RgbOf(bitmap);
    const std::size_t rowBytes = 9 * 3;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::size_t row = i / rowBytes;
        const Bytes& expected = row >= 3 && row < 7 ? converted.pixels : image.pixels;
        ASSERT_EQ(result.pixels[i], expected[i]) << "row " << row;
    }
}

TEST(ConversionTest, OneProfileConvertsOnSeveralThreadsAtOnce) {
    const ColourProfile profile(ProPhotoProfile());
    const RgbImage image = TestImage(64, 64, 3, 12);
    TBitmap once;
    FillBitmap(once, image, TPixelFormat::pf24bit);
    TBitmap shared;
    shared.Assign(&once);
    profile.ConvertBitmap(once);

    std::uint8_t* pixels = shared.ScanLine(0);
    const std::size_t half = 64 * 32;
    std::thread top([&] { profile.ConvertPixels(pixels, half, TPixelFormat::pf24bit); });
    std::thread bottom(
        [&] { profile.ConvertPixels(pixels + half * 3, half, TPixelFormat::pf24bit); });
    top.join();
    bottom.join();

    EXPECT_TRUE(RgbOf(shared).pixels == RgbOf(once).pixels);
}

// Decodes on two workers make the profiles of their files at once, the same profile among them:
// what each converts is what a profile made alone converts.
TEST(ConversionTest, ProfilesMadeOnSeveralThreadsAtOnceConvertAlike) {
    const std::vector<Bytes> profiles{AdobeRgbProfile(), ProPhotoProfile(), AdobeRgbProfile()};
    const RgbImage image = TestImage(32, 32, 3, 13);
    std::vector<RgbImage> alone;
    for (const Bytes& icc : profiles) {
        TBitmap bitmap;
        FillBitmap(bitmap, image, TPixelFormat::pf24bit);
        ColourProfile(icc).ConvertBitmap(bitmap);
        alone.push_back(RgbOf(bitmap));
    }
    std::vector<RgbImage> together(profiles.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < profiles.size(); ++i)
        threads.emplace_back([&, i] {
            TBitmap bitmap;
            FillBitmap(bitmap, image, TPixelFormat::pf24bit);
            ColourProfile(profiles[i]).ConvertBitmap(bitmap);
            together[i] = RgbOf(bitmap);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < profiles.size(); ++i)
        EXPECT_TRUE(together[i].pixels == alone[i].pixels) << i;
}

// Every one of the 2^24 colours through the class's own matrix/shaper loop and through
// LittleCMS's transform: the loop must give LittleCMS's bytes, at most a level off.
class EveryColourTest : public testing::TestWithParam<ProfileCase> {};

TEST_P(EveryColourTest, MatchesLittleCmsOnEveryColour) {
    const ColourProfile profile(GetParam().icc);
    ASSERT_TRUE(profile.ConvertsByMatrixShaper());
    RgbImage cube{4096, 4096, 3, Bytes(std::size_t(3) << 24)};
    for (std::uint32_t colour = 0; colour < (1u << 24); ++colour) {
        cube.pixels[colour * 3] = std::uint8_t(colour >> 16);
        cube.pixels[colour * 3 + 1] = std::uint8_t(colour >> 8);
        cube.pixels[colour * 3 + 2] = std::uint8_t(colour);
    }
    const RgbImage expected = ConvertedByLittleCms(GetParam().icc, cube);
    // The loop takes B G R.
    Bytes converted = cube.pixels;
    for (std::size_t at = 0; at < converted.size(); at += 3)
        std::swap(converted[at], converted[at + 2]);
    profile.ConvertPixels(converted.data(), std::size_t(1) << 24, TPixelFormat::pf24bit);

    int largest = 0;
    std::size_t differing = 0;
    for (std::size_t at = 0; at < converted.size(); at += 3)
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const int difference =
                std::abs(converted[at + 2 - channel] - expected.pixels[at + channel]);
            largest = std::max(largest, difference);
            differing += difference != 0;
        }
    EXPECT_LE(largest, 1);
    std::printf("%s: largest difference %d, %zu of %zu values differ\n", GetParam().name.c_str(),
                largest, differing, converted.size());
}

// The loops of the matrix/shaper evaluation, the widest this processor has and the one that runs
// everywhere, give the same bytes for every colour.
TEST_P(EveryColourTest, EveryLoopGivesTheSameBytes) {
    const Bytes& icc = GetParam().icc;
    cmsHPROFILE source = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const std::unique_ptr<MatrixShaper> shaper = MatrixShaperOf(source, srgb);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    ASSERT_TRUE(shaper);
    std::printf("%s: %s\n", GetParam().name.c_str(),
                shaper->vectors ? "vectors and the portable loop" : "the portable loop alone");
    Bytes fastest(std::size_t(3) << 24);
    for (std::uint32_t colour = 0; colour < (1u << 24); ++colour)
        std::memcpy(&fastest[colour * 3], &colour, 3);
    Bytes portable = fastest;
    // A count that is no whole number of vector runs leaves a tail to the portable loop.
    const std::size_t count = (std::size_t(1) << 24) - 37;
    ConvertByMatrixShaper(*shaper, fastest.data(), count, 3, ShaperLoop::Fastest);
    ConvertByMatrixShaper(*shaper, portable.data(), count, 3, ShaperLoop::Portable);
    EXPECT_TRUE(fastest == portable);
}

INSTANTIATE_TEST_SUITE_P(MatrixShaperProfiles, EveryColourTest,
                         testing::Values(ProfileCase{"AdobeRgb", AdobeRgbProfile()},
                                         ProfileCase{"ProPhoto", ProPhotoProfile()},
                                         ProfileCase{"DisplayP3", DisplayP3Profile()}),
                         testkit::RowName());

// --- Profiles in a JPEG ------------------------------------------------------------------

// The profile libjpeg puts together from the APP2 segments of a stream.
Bytes ProfileReadByLibjpeg(const Bytes& jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    JOCTET* data = nullptr;
    unsigned int size = 0;
    Bytes profile;
    if (jpeg_read_icc_profile(&info, &data, &size))
        profile.assign(data, data + size);
    std::free(data);
    jpeg_destroy_decompress(&info);
    return profile;
}

TEST(ColourProfileInJpegTest, AProfileOverSeveralSegmentsConverts) {
    // Three tables this long (LittleCMS reads none much longer) make the profile need two
    // segments; tables of different lengths are kept apart, where equal ones would be stored once.
    cmsToneCurve* curves[3] = {TabulatedSrgbCurve(16000), TabulatedSrgbCurve(16001),
                               TabulatedSrgbCurve(16002)};
    const cmsCIExyYTRIPLE adobe = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    const Bytes icc = SavedProfile(cmsCreateRGBProfile(&D65, &adobe, curves));
    for (cmsToneCurve* curve : curves)
        cmsFreeToneCurve(curve);
    ASSERT_GT(icc.size(), 65519u);
    const std::vector<Segment> segments = testkit::IccSegments(icc);
    EXPECT_EQ(segments.size(), 2u);
    const Bytes jpeg = testkit::WithSegmentsAfterSoi(Cjpeg(TestImage(16, 8, 3, 5)), segments);

    const Bytes read = ProfileReadByLibjpeg(jpeg);

    EXPECT_TRUE(read == icc);
    EXPECT_TRUE(ColourProfile(read).Converts());
}

} // namespace
