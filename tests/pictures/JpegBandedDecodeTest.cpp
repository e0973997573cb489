// The banded decode against the whole one: whatever the stream, the bands' pixels or their fallback
// must give exactly what DecodeJpeg gives or throws, with the bands decoded in turn or each on its
// own thread at once.
#include "pictures/JpegBandedDecode.h"
#include "pictures/JpegDecode.h"
#include "platform/Exceptions.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include <lcms2.h>

using namespace testkit;

namespace {

// What a decode ended with: its pixels, or the class and text of what it threw.
struct Outcome {
    std::string failure;
    TPixelFormat format = TPixelFormat::pf24bit;
    int width = 0;
    int height = 0;
    std::vector<TPaletteEntry> palette;
    Bytes pixels;
    bool operator==(const Outcome&) const = default;
};

std::string Describe(const Outcome& outcome) {
    if (!outcome.failure.empty())
        return "throws " + outcome.failure;
    return std::to_string(outcome.width) + " x " + std::to_string(outcome.height) + " " +
           FormatName(outcome.format) + " pixels";
}

// Where two outcomes part, for the failure's message.
std::string Difference(const Outcome& banded, const Outcome& whole) {
    if (banded.failure != whole.failure || banded.width != whole.width ||
        banded.height != whole.height || banded.format != whole.format)
        return "banded: " + Describe(banded) + "; whole: " + Describe(whole);
    if (banded.palette != whole.palette)
        return "the palettes differ";
    const auto [b, w] = std::ranges::mismatch(banded.pixels, whole.pixels);
    const auto at = std::size_t(b - banded.pixels.begin());
    const std::size_t rowBytes = banded.pixels.size() / std::size_t(std::max(banded.height, 1));
    return "the pixels differ first in row " + std::to_string(at / rowBytes);
}

Outcome OutcomeOf(const std::function<void(TBitmap&)>& decode) {
    Outcome outcome;
    TBitmap bitmap;
    try {
        decode(bitmap);
    } catch (const std::exception& e) {
        outcome.failure = ClassName(typeid(e)) + " \"" + e.what() + "\"";
        return outcome;
    }
    outcome.format = bitmap.PixelFormat();
    outcome.width = bitmap.Width();
    outcome.height = bitmap.Height();
    outcome.palette = bitmap.Palette();
    // Only the pixels: what pads a row is nobody's.
    const auto pixelBytes =
        std::size_t(bitmap.Width() * TBitmap::BytesPerPixel(bitmap.PixelFormat()));
    for (int row = 0; row < bitmap.Height(); ++row)
        outcome.pixels.insert(outcome.pixels.end(), bitmap.ScanLine(row),
                              bitmap.ScanLine(row) + pixelBytes);
    return outcome;
}

Outcome WholeDecode(const Bytes& jpeg, const JpegDecodeOptions& options = {}) {
    return OutcomeOf([&](TBitmap& bitmap) { DecodeJpeg(jpeg, options, bitmap); });
}

enum class BandOrder { InTurn, AtOnce };

void DecodeBands(JpegBandedDecode& decode, BandOrder order) {
    if (order == BandOrder::InTurn) {
        for (int band = 0; band < decode.Bands(); ++band)
            decode.DecodeBand(band);
        return;
    }
    std::vector<std::thread> threads;
    for (int band = 0; band < decode.Bands(); ++band)
        threads.emplace_back([&decode, band] { decode.DecodeBand(band); });
    for (std::thread& thread : threads)
        thread.join();
}

// Picture memory is handed out again as it was given back, so a band that left rows unwritten
// would find there the rows of the decode before it. Fills and gives back memory for the pixels
// of the picture `jpeg` claims, when it is a test picture's size, so that such rows show.
void SpoilPixelMemoryFor(const Bytes& jpeg) {
    JpegHeader header;
    try {
        header = ReadJpegHeader(jpeg);
    } catch (const Exception&) {
        return;
    }
    if (std::uint64_t(header.width) * std::uint64_t(header.height) > 4 << 20)
        return;
    TBitmap used;
    used.SetSize(header.width, header.height);
    for (int row = 0; row < used.Height(); ++row)
        std::fill_n(used.ScanLine(row), used.RowBytes(), std::uint8_t{0xA5});
}

Outcome BandedDecode(const Bytes& jpeg, int bands, BandOrder order,
                     const JpegDecodeOptions& options = {}) {
    SpoilPixelMemoryFor(jpeg);
    return OutcomeOf([&](TBitmap& bitmap) {
        JpegBandedDecode decode(jpeg, options, bands);
        DecodeBands(decode, order);
        decode.Finish(bitmap);
    });
}

// The offset of the entropy-coded data of the (only) scan and of its end, before EOI.
std::pair<std::size_t, std::size_t> ScanData(const Bytes& jpeg) {
    const std::vector<Segment> header = HeaderSegments(jpeg);
    EXPECT_TRUE(!header.empty() && header.back().marker == 0xDA) << "no scan";
    const Segment& scan = header.back();
    return {scan.offset + 4 + scan.payload.size(), jpeg.size() - 2};
}

// Roughly where the data of `row` lies: the test images spread their detail evenly over the rows.
std::size_t OffsetOfRow(const Bytes& jpeg, int row, int height) {
    const auto [begin, end] = ScanData(jpeg);
    return begin + (end - begin) * std::size_t(row) / std::size_t(height);
}

// Flips bits in 24 bytes from `at`, leaving every marker and every stuffed 0xFF as it was. The
// Huffman decoder may read such bytes as other coefficients without a warning.
Bytes WithFlippedBytes(Bytes jpeg, std::size_t at) {
    for (std::size_t i = at; i < at + 24; ++i)
        if (jpeg[i] != 0xFF && jpeg[i - 1] != 0xFF && (jpeg[i] ^ 0x55) != 0xFF)
            jpeg[i] ^= 0x55;
    return jpeg;
}

// Where `marker` would stand in the data from about `at` on, as damage that libjpeg meets there.
// A restart marker out of its place is a warning; a second start-of-image marker a fatal error at
// the end of the scan, after every row has been made.
Bytes WithStrayMarker(Bytes jpeg, std::size_t at, std::uint8_t marker) {
    while (jpeg[at - 1] == 0xFF || jpeg[at] == 0xFF || jpeg[at + 1] == 0xFF)
        ++at;
    jpeg[at] = 0xFF;
    jpeg[at + 1] = marker;
    return jpeg;
}

// --- The table: bands × sampling × restart markers × data -----------------------------------

enum class Data { Intact, FlippedBytes, StrayRestartMarker, StrayImageStart, Truncated };

struct TableCase {
    std::string name;
    int bands;
    const char* sampling; // cjpeg's options
    bool grey;
    const char* restart; // cjpeg's options
    Data data;
};

// Tall enough for four bands of at least 256 rows; a width and a height that are no multiple of
// a block, so that the last row and column of blocks are partial.
constexpr int Width = 75;
constexpr int Height = 1037;

class BandedTableTest : public testing::TestWithParam<TableCase> {};

TEST_P(BandedTableTest, GivesOrThrowsWhatTheWholeDecodeDoes) {
    const TableCase& c = GetParam();
    const Bytes intact = Cjpeg(TestImage(Width, Height, 3, 23),
                               std::string("-quality 85 ") + c.sampling + " " + c.restart);
    ASSERT_FALSE(intact.empty());

    // Split as the decode splits, to spoil the data of a middle band.
    const JpegBandedDecode measure(intact, {}, c.bands);
    const std::vector<int>& starts = measure.BandStarts();
    const int middle = measure.Bands() / 2;
    const int middleRow = (starts[std::size_t(middle)] + starts[std::size_t(middle) + 1]) / 2;
    const std::size_t at = OffsetOfRow(intact, middleRow, Height);
    Bytes jpeg = intact;
    if (c.data == Data::FlippedBytes)
        jpeg = WithFlippedBytes(intact, at);
    else if (c.data == Data::StrayRestartMarker)
        jpeg = WithStrayMarker(intact, at, 0xD3);
    else if (c.data == Data::StrayImageStart)
        jpeg = WithStrayMarker(intact, at, 0xD8);
    else if (c.data == Data::Truncated)
        jpeg.resize(at);

    const Outcome whole = WholeDecode(jpeg);
    // libjpeg makes up what damage hides; only the second image start ends the decode.
    EXPECT_EQ(whole.failure.empty(), c.data != Data::StrayImageStart) << Describe(whole);
    for (const BandOrder order : {BandOrder::InTurn, BandOrder::AtOnce}) {
        const Outcome banded = BandedDecode(jpeg, c.bands, order);
        EXPECT_TRUE(banded == whole) << (order == BandOrder::InTurn ? "in turn: " : "at once: ")
                                     << Difference(banded, whole);
    }

    // Grey files come out with a palette, which no band can make alone.
    JpegBandedDecode decode(jpeg, {}, c.bands);
    ASSERT_EQ(decode.Bands(), c.grey ? 1 : c.bands);
    DecodeBands(decode, BandOrder::AtOnce);
    // An intact colour stream gives the bands' own pixels. A band leaves grey output to the whole
    // decode, and meets every spoilt stream but flipped bytes, so that the comparison above saw
    // the fallback.
    bool clean = true;
    for (int band = 0; band < decode.Bands(); ++band)
        clean = clean && decode.BandClean(band);
    if (c.data != Data::FlippedBytes) {
        EXPECT_EQ(clean, !c.grey && c.data == Data::Intact);
    }
}

std::vector<TableCase> TableCases() {
    struct Sampling {
        const char* name;
        const char* options;
        bool grey;
    };
    const Sampling samplings[] = {{"444", "-sample 1x1", false},
                                  {"422", "-sample 2x1", false},
                                  {"420", "-sample 2x2", false},
                                  {"Grey", "-grayscale", true}};
    const std::pair<const char*, const char*> restarts[] = {{"NoRestarts", ""},
                                                            {"Restart2Rows", "-restart 2"}};
    const std::pair<const char*, Data> dataKinds[] = {
        {"Intact", Data::Intact},
        {"FlippedBytes", Data::FlippedBytes},
        {"StrayRestartMarker", Data::StrayRestartMarker},
        {"StrayImageStart", Data::StrayImageStart},
        {"Truncated", Data::Truncated},
    };
    std::vector<TableCase> cases;
    for (int bands = 2; bands <= 4; ++bands)
        for (const Sampling& sampling : samplings)
            for (const auto& [restartName, restart] : restarts)
                for (const auto& [dataName, data] : dataKinds)
                    cases.push_back(
                        {std::to_string(bands) + "Bands" + sampling.name + restartName + dataName,
                         bands, sampling.options, sampling.grey, restart, data});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BandsSamplingRestartsData, BandedTableTest,
                         testing::ValuesIn(TableCases()), RowName());

// --- Streams refused before any band runs ---------------------------------------------------

struct RefusedCase {
    std::string name;
    std::function<Bytes(const Bytes& jpeg)> spoil;
};

class BandedRefusalTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(BandedRefusalTest, ThrowsWhatTheWholeDecodeThrows) {
    const Bytes jpeg = GetParam().spoil(Cjpeg(TestImage(64, 600, 3, 5), "-quality 80"));
    const Outcome whole = WholeDecode(jpeg);
    ASSERT_FALSE(whole.failure.empty());
    const Outcome banded = BandedDecode(jpeg, 3, BandOrder::AtOnce);
    EXPECT_TRUE(banded == whole) << Difference(banded, whole);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BandedRefusalTest,
    testing::Values(
        RefusedCase{"Empty", [](const Bytes&) { return Bytes{}; }},
        RefusedCase{"NoStartOfImage",
                    [](const Bytes& jpeg) { return Bytes(jpeg.begin() + 2, jpeg.end()); }},
        RefusedCase{"CutBeforeTheScan",
                    [](const Bytes& jpeg) {
                        return Bytes(jpeg.begin(),
                                     jpeg.begin() + std::ptrdiff_t(ScanOffsets(jpeg)[0]));
                    }},
        RefusedCase{"ClaimsMorePixelsThanItsLengthAllows",
                    [](const Bytes& jpeg) { return WithClaimedSize(jpeg, 20000, 20000); }}),
    RowName());

// --- How a picture is split -----------------------------------------------------------------

struct SplitCase {
    std::string name;
    int width;
    int height;
    const char* cjpegOptions;
    JpegDecodeOptions options;
    int bands;         // asked for
    int expectedBands; // made
};

class BandedSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(BandedSplitTest, SplitsOnlyWhatItCanIntoWholeRowsOfBlocks) {
    const SplitCase& c = GetParam();
    const Bytes jpeg = Cjpeg(TestImage(c.width, c.height, 3, 9), c.cjpegOptions);
    SpoilPixelMemoryFor(jpeg);
    JpegBandedDecode decode(jpeg, c.options, c.bands);
    ASSERT_EQ(decode.Bands(), c.expectedBands);
    const std::vector<int>& starts = decode.BandStarts();
    ASSERT_EQ(starts.size(), std::size_t(c.expectedBands) + 1);
    EXPECT_EQ(starts.front(), 0);
    EXPECT_EQ(starts.back(), decode.Pixels().Height());
    const int blockRows = std::string(c.cjpegOptions).find("2x2") != std::string::npos ? 16 : 8;
    for (std::size_t band = 1; band < starts.size(); ++band) {
        EXPECT_LT(starts[band - 1], starts[band]) << "band " << band - 1 << " is empty";
        if (band + 1 < starts.size()) {
            EXPECT_EQ(starts[band] % blockRows, 0) << "band " << band << " starts within a block";
        }
    }
    DecodeBands(decode, BandOrder::AtOnce);
    const Outcome banded = OutcomeOf([&](TBitmap& bitmap) { decode.Finish(bitmap); });
    const Outcome whole = WholeDecode(jpeg, c.options);
    EXPECT_TRUE(banded == whole) << Difference(banded, whole);
}

JpegDecodeOptions EightBit() {
    JpegDecodeOptions options;
    options.eightBit = true;
    return options;
}

JpegDecodeOptions Grayscale() {
    JpegDecodeOptions options;
    options.grayscale = true;
    return options;
}

JpegDecodeOptions Scaled() {
    JpegDecodeOptions options;
    options.scaleDenominator = 2;
    return options;
}

JpegDecodeOptions Fast() {
    JpegDecodeOptions options;
    options.fast = true;
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BandedSplitTest,
    testing::Values(SplitCase{"Baseline420", 96, 600, "-sample 2x2", {}, 4, 2},
                    SplitCase{"Baseline444", 96, 1100, "-sample 1x1", {}, 4, 4},
                    SplitCase{"AskedForOne", 96, 1100, "-sample 2x2", {}, 1, 1},
                    SplitCase{"TooShortToGain", 96, 511, "-sample 2x2", {}, 4, 1},
                    SplitCase{"Progressive", 96, 1100, "-progressive", {}, 4, 1},
                    SplitCase{"Arithmetic", 96, 1100, "-arithmetic", {}, 4, 1},
                    SplitCase{"EightBitOutput", 96, 1100, "-sample 2x2", EightBit(), 4, 1},
                    SplitCase{"GreyOutput", 96, 1100, "-sample 2x2", Grayscale(), 4, 1},
                    SplitCase{"ScaledOutput", 96, 1100, "-sample 2x2", Scaled(), 4, 1},
                    SplitCase{"FastOutput", 96, 1100, "-sample 2x2", Fast(), 4, 1}),
    RowName());

// With the metadata DecodeJpeg applies: a tagged or turned picture's bands, decoded on threads of
// their own, convert their rows' colours and place them in the upright picture as DecodeJpeg does.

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
    // A band that failed would be decoded again whole, hiding what the bands made.
    for (int band = 0; band < banded.Bands(); ++band)
        EXPECT_TRUE(banded.BandClean(band)) << band;
    TBitmap pixels;
    banded.Finish(pixels);

    EXPECT_EQ(pixels.Width(), whole.Width());
    EXPECT_EQ(pixels.Height(), whole.Height());
    EXPECT_TRUE(RgbOf(pixels).pixels == RgbOf(whole).pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Metadata, BandedMetadataTest,
    testing::Values(BandedCase{"AdobeRgbProfile", IccSegments(AdobeRgbProfile()), true},
                    BandedCase{"TurnedAQuarter", {{0xE1, 0, ExifPayload(6, true)}}, true},
                    BandedCase{"TurnedBackAQuarter", {{0xE1, 0, ExifPayload(8, false)}}, true},
                    BandedCase{"Transverse", {{0xE1, 0, ExifPayload(7, true)}}, true},
                    BandedCase{"UpsideDown", {{0xE1, 0, ExifPayload(3, false)}}, true},
                    BandedCase{"Mirrored", {{0xE1, 0, ExifPayload(2, false)}}, true},
                    BandedCase{"TurnedAndTagged",
                               [] {
                                   std::vector<Segment> segments = IccSegments(AdobeRgbProfile());
                                   segments.push_back({0xE1, 0, ExifPayload(6, true)});
                                   return segments;
                               }(),
                               true}),
    RowName());

} // namespace
