// ApplyOrientation and OrientBand: a picture stored as a camera stores it under each EXIF
// orientation comes out as the upright picture, in every pixel format and in bands.
#include "pictures/Orientation.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace testkit;

namespace {

// The sides of the upright picture that the stored picture's first row and first column show, as
// the EXIF standard defines each orientation value.
enum class Side { Top, Bottom, Left, Right };

struct OrientationDefinition {
    int value;
    Side firstRow;
    Side firstColumn;
};

constexpr OrientationDefinition Definitions[] = {
    {1, Side::Top, Side::Left},     {2, Side::Top, Side::Right},   {3, Side::Bottom, Side::Right},
    {4, Side::Bottom, Side::Left},  {5, Side::Left, Side::Top},    {6, Side::Right, Side::Top},
    {7, Side::Right, Side::Bottom}, {8, Side::Left, Side::Bottom},
};

// The picture a camera stores for the upright picture under the orientation: stored row r is the
// upright line at r from the side the first row shows, stored column c the line at c from the side
// the first column shows.
RgbImage Stored(const RgbImage& upright, const OrientationDefinition& definition) {
    const bool rowsAreColumns =
        definition.firstRow == Side::Left || definition.firstRow == Side::Right;
    RgbImage stored{rowsAreColumns ? upright.height : upright.width,
                    rowsAreColumns ? upright.width : upright.height,
                    3,
                    {}};
    const auto line = [](Side side, int index, int count) {
        return side == Side::Bottom || side == Side::Right ? count - 1 - index : index;
    };
    for (int row = 0; row < stored.height; ++row)
        for (int column = 0; column < stored.width; ++column) {
            const int x = rowsAreColumns ? line(definition.firstRow, row, upright.width)
                                         : line(definition.firstColumn, column, upright.width);
            const int y = rowsAreColumns ? line(definition.firstColumn, column, upright.height)
                                         : line(definition.firstRow, row, upright.height);
            const auto pixel = upright.pixels.begin() + (std::ptrdiff_t(y) * upright.width + x) * 3;
            stored.pixels.insert(stored.pixels.end(), pixel, pixel + 3);
        }
    return stored;
}

struct OrientationCase {
    std::string name;
    OrientationDefinition definition;
    TPixelFormat format;
    int width; // of the upright picture
    int height;
};

std::vector<OrientationCase> OrientationCases() {
    std::vector<OrientationCase> cases;
    // A small picture, and one that spans several tiles of the quarter turns with partial ones at
    // the edges.
    const std::pair<int, int> sizes[] = {{5, 3}, {131, 70}};
    for (const OrientationDefinition& definition : Definitions)
        for (TPixelFormat format :
             {TPixelFormat::pfDevice, TPixelFormat::pf24bit, TPixelFormat::pf8bit})
            for (const auto& [width, height] : sizes)
                cases.push_back({"Orientation" + std::to_string(definition.value) + "_" +
                                     FormatName(format) + "_" + std::to_string(width) + "x" +
                                     std::to_string(height),
                                 definition, format, width, height});
    return cases;
}

class ApplyOrientationTest : public testing::TestWithParam<OrientationCase> {};

TEST_P(ApplyOrientationTest, GivesTheUprightPicture) {
    const OrientationCase& c = GetParam();
    const RgbImage upright = TestPaletteImage(c.width, c.height, 11);
    TBitmap bitmap;
    FillBitmap(bitmap, Stored(upright, c.definition), c.format);
    const std::vector<TPaletteEntry> palette = bitmap.Palette();
    TBitmap copy;
    copy.Assign(&bitmap);
    const RgbImage before = RgbOf(copy);

    ApplyOrientation(bitmap, c.definition.value);

    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    EXPECT_TRUE(bitmap.Palette() == palette);
    EXPECT_TRUE(RgbOf(bitmap).pixels == upright.pixels);
    EXPECT_TRUE(RgbOf(copy).pixels == before.pixels) << "a copy sharing the pixels changed";
    if (c.format == TPixelFormat::pfDevice) {
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x)
                ASSERT_EQ(static_cast<const TBitmap&>(bitmap).ScanLine(y)[x * 4 + 3], 255);
    }
}

INSTANTIATE_TEST_SUITE_P(OrientationsFormatsAndSizes, ApplyOrientationTest,
                         testing::ValuesIn(OrientationCases()), testkit::RowName());

TEST(ApplyOrientationTest, ValuesOutsideTwoToEightLeaveThePixels) {
    TBitmap bitmap;
    FillBitmap(bitmap, TestPaletteImage(6, 4, 3), TPixelFormat::pf24bit);
    const std::uint64_t id = bitmap.PixelsId();
    for (int value : {-1, 0, 1, 9, 0x106}) {
        ApplyOrientation(bitmap, value);
        EXPECT_EQ(bitmap.PixelsId(), id) << value;
        EXPECT_EQ(bitmap.Width(), 6) << value;
    }
}

TEST(ApplyOrientationTest, SidesSwapForFiveToEight) {
    for (int value = 0; value <= 9; ++value)
        EXPECT_EQ(OrientationSwapsSides(value), value >= 5 && value <= 8) << value;
}

TEST(ApplyOrientationTest, EmptyBitmapsStayEmpty) {
    for (int value = 1; value <= 8; ++value) {
        TBitmap bitmap;
        bitmap.SetSize(0, 3);
        ApplyOrientation(bitmap, value);
        EXPECT_TRUE(bitmap.Empty()) << value;
    }
}

// --- Bands -----------------------------------------------------------------------------

struct BandCase {
    std::string name;
    int orientation;
    TurnInstructions instructions;
};

std::vector<BandCase> BandCases() {
    const std::pair<const char*, TurnInstructions> choices[] = {
        {"Portable", TurnInstructions::Portable},
        {"Ssse3", TurnInstructions::Ssse3},
        {"Avx512", TurnInstructions::Avx512}};
    std::vector<BandCase> cases;
    for (const OrientationDefinition& definition : Definitions)
        for (const auto& [name, instructions] : choices)
            cases.push_back({"Orientation" + std::to_string(definition.value) + "_" + name,
                             definition.value, instructions});
    return cases;
}

class OrientBandTest : public testing::TestWithParam<BandCase> {};

// Bands of a picture placed from two threads at once give what turning the whole picture gives,
// with each choice of instructions (a choice this processor lacks falls back to a narrower one).
TEST_P(OrientBandTest, BandsPlacedAtOnceMakeTheWholePicture) {
    const int value = GetParam().orientation;
    TBitmap stored;
    FillBitmap(stored, TestImage(131, 70, 3, 4), TPixelFormat::pf24bit);
    TBitmap whole;
    whole.Assign(&stored);
    ApplyOrientation(whole, value);

    TBitmap upright;
    upright.SetPixelFormat(TPixelFormat::pf24bit);
    upright.SetSize(whole.Width(), whole.Height());
    std::vector<std::uint8_t*> uprightRows;
    for (int row = 0; row < upright.Height(); ++row)
        uprightRows.push_back(upright.ScanLine(row));
    const TBitmap& source = stored;
    std::vector<const std::uint8_t*> storedRows;
    for (int row = 0; row < source.Height(); ++row)
        storedRows.push_back(source.ScanLine(row));
    const int bands[][2] = {{0, 1}, {1, 37}, {38, 32}}; // first row, height
    std::vector<std::thread> threads;
    for (const auto& band : bands)
        threads.emplace_back([&, first = band[0], height = band[1]] {
            OrientBand(storedRows.data() + first, first, height, source.Width(), source.Height(), 3,
                       uprightRows.data(), value, GetParam().instructions);
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_TRUE(RgbOf(upright).pixels == RgbOf(whole).pixels);
}

INSTANTIATE_TEST_SUITE_P(OrientationsAndInstructions, OrientBandTest,
                         testing::ValuesIn(BandCases()), testkit::RowName());

// A row mirrored in place with each choice of instructions, at widths around the runs of 16
// pixels that the widest take from both ends.
TEST(MirrorRowInPlaceTest, ReversesThePixels) {
    for (const TurnInstructions instructions :
         {TurnInstructions::Portable, TurnInstructions::Ssse3, TurnInstructions::Avx512})
        for (const int bytesPerPixel : {1, 3, 4})
            for (const int width : {0, 1, 2, 16, 31, 32, 33, 47, 64, 100}) {
                std::vector<std::uint8_t> row(std::size_t(width * bytesPerPixel) + 1);
                for (std::size_t at = 0; at < row.size(); ++at)
                    row[at] = std::uint8_t(at * 7 + 1);
                std::vector<std::uint8_t> expected = row;
                for (int x = 0; x < width; ++x)
                    std::copy_n(row.begin() + (width - 1 - x) * bytesPerPixel, bytesPerPixel,
                                expected.begin() + x * bytesPerPixel);
                MirrorRowInPlace(row.data(), width, bytesPerPixel, instructions);
                EXPECT_EQ(row, expected)
                    << int(instructions) << " " << bytesPerPixel << " " << width;
            }
}

} // namespace
