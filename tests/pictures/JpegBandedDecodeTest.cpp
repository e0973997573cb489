// JpegBandedDecode with the metadata that DecodeJpeg applies: a tagged picture's bands, decoded on
// threads of their own, convert their rows' colours as DecodeJpeg does; a turned one is not split.
#include "pictures/JpegBandedDecode.h"
#include "pictures/JpegDecode.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <lcms2.h>

using namespace testkit;

namespace {

Bytes AdobeRgbProfile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

struct BandedCase {
    std::string name;
    std::vector<Segment> segments;
    bool splits;
};

class BandedMetadataTest : public testing::TestWithParam<BandedCase> {};

TEST_P(BandedMetadataTest, GivesWhatDecodeJpegGives) {
    const BandedCase& c = GetParam();
    const Bytes jpeg = WithSegmentsAfterSoi(Cjpeg(TestImage(96, 1200, 3, 8)), c.segments);
    TBitmap whole;
    DecodeJpeg(jpeg, {}, whole);

    JpegBandedDecode banded(jpeg, {}, 2);
    EXPECT_EQ(banded.Bands() > 1, c.splits);
    std::vector<std::thread> threads;
    for (int band = 0; band < banded.Bands(); ++band)
        threads.emplace_back([&banded, band] { banded.DecodeBand(band); });
    for (std::thread& thread : threads)
        thread.join();
    TBitmap pixels;
    banded.Finish(pixels);

    EXPECT_EQ(pixels.Width(), whole.Width());
    EXPECT_EQ(pixels.Height(), whole.Height());
    EXPECT_TRUE(RgbOf(pixels).pixels == RgbOf(whole).pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Metadata, BandedMetadataTest,
    testing::Values(BandedCase{"AdobeRgbProfile", IccSegments(AdobeRgbProfile()), true},
                    BandedCase{"TurnedAQuarter", {{0xE1, 0, ExifPayload(6, true)}}, false},
                    BandedCase{"Mirrored", {{0xE1, 0, ExifPayload(2, false)}}, false}),
    RowName());

} // namespace
