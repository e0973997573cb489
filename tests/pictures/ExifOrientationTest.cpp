// ExifOrientation: the orientation tag of well-formed Exif segments in both byte orders, 1 for
// every broken one, and the choice of the Exif segment among the markers libjpeg saves.
#include "pictures/ExifOrientation.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

using namespace testkit;
using testkit::ExifEntryOffset;
using testkit::ExifPayload;

namespace {

// Offsets within the payload of ExifPayload: the TIFF header, and the parts of the orientation
// entry (the second of the first directory).
constexpr std::size_t TiffStart = 6;
constexpr std::size_t OrientationEntry = ExifEntryOffset(1);

// Writes the low 16 bits of value as two bytes in the payload's byte order: 0x0106 becomes 01 06
// when big-endian and 06 01 when little-endian. at() throws on a position past the end instead of
// writing there.
void Put16(Bytes& payload, std::size_t at, std::uint32_t value, bool bigEndian) {
    payload.at(at + (bigEndian ? 0 : 1)) = std::uint8_t(value >> 8);
    payload.at(at + (bigEndian ? 1 : 0)) = std::uint8_t(value);
}

// Splits value into halves and puts the high half first when big-endian. For example, 0x10000
// little-endian gives 00 00 01 00.
void Put32(Bytes& payload, std::size_t at, std::uint32_t value, bool bigEndian) {
    Put16(payload, at + (bigEndian ? 0 : 2), value >> 16, bigEndian);
    Put16(payload, at + (bigEndian ? 2 : 0), value & 0xFFFF, bigEndian);
}

struct ExifCase {
    std::string name;
    Bytes payload;
    int expected;
};

// Cases are named by byte order, II for little-endian and MM for big-endian, followed by the
// value. Every orientation value from 1 to 8 must be read back as written.
std::vector<ExifCase> WellFormedCases() {
    std::vector<ExifCase> cases;
    for (bool bigEndian : {false, true})
        for (int value = 1; value <= 8; ++value)
            cases.push_back({std::string(bigEndian ? "MM" : "II") + std::to_string(value),
                             ExifPayload(std::uint16_t(value), bigEndian), value});
    return cases;
}

// Each breakage of a payload whose orientation is 6, so that a reader that misses the breakage
// gives 6 instead of 1.
struct Breakage {
    std::string name;
    // Receives the byte order so that Put16 and Put32 write numbers the way the payload's own TIFF
    // header says to read them.
    std::function<void(Bytes&, bool bigEndian)> apply;
    // Every breakage expects upright except the one case that sets 6, where the entry still lies
    // inside the payload.
    int expected = 1;
};

std::vector<Breakage> Breakages() {
    // These helpers build breakages that write one number at a fixed offset. Entry offsets follow
    // the TIFF entry layout: tag at +0, type at +2, count at +4, value at +8.
    const auto put16 = [](std::size_t at, std::uint32_t value) {
        return [=](Bytes& payload, bool bigEndian) { Put16(payload, at, value, bigEndian); };
    };
    const auto put32 = [](std::size_t at, std::uint32_t value) {
        return [=](Bytes& payload, bool bigEndian) { Put32(payload, at, value, bigEndian); };
    };
    const auto cutTo = [](std::size_t size) {
        return [=](Bytes& payload, bool) { payload.resize(size); };
    };
    // The first directory starts right after the 8-byte TIFF header, and its first two bytes are
    // the entry count.
    const std::size_t directory = TiffStart + 8;
    // Each breakage changes one thing the reader must check: the entry's tag, type, count or
    // value; where the payload ends; where the directory lies; the entry count; the byte-order
    // mark; the TIFF magic number; or the Exif header bytes.
    return {
        {"TagMissing", put16(OrientationEntry, 0x0113)},
        {"TypeLong", put16(OrientationEntry + 2, 4)},
        {"TypeAscii", put16(OrientationEntry + 2, 2)},
        {"CountTwo", put32(OrientationEntry + 4, 2)},
        {"CountZero", put32(OrientationEntry + 4, 0)},
        {"ValueZero", put16(OrientationEntry + 8, 0)},
        {"ValueNine", put16(OrientationEntry + 8, 9)},
        {"ValueWithAHighByte", put16(OrientationEntry + 8, 0x0106)},
        {"CutInTheValue", cutTo(OrientationEntry + 9)},
        {"CutInTheEntryBefore", cutTo(ExifEntryOffset(0) + 5)},
        {"CutInTheTiffHeader", cutTo(TiffStart + 5)},
        {"CutAfterExifHeader", cutTo(TiffStart)},
        {"Empty", cutTo(0)},
        {"DirectoryAtTheEnd",
         [](Bytes& payload, bool bigEndian) {
             // Directory offsets count from the TIFF header, so this offset points exactly at the
             // end of the payload, leaving no room even for the count.
             Put32(payload, TiffStart + 4, std::uint32_t(payload.size() - TiffStart), bigEndian);
         }},
        {"DirectoryPastTheEnd", put32(TiffStart + 4, 0x10000)},
        {"DirectoryAtTheLargestOffset", put32(TiffStart + 4, 0xFFFFFFFF)},
        {"DirectoryWithRoomForNoEntry",
         [](Bytes& payload, bool bigEndian) {
             // This offset leaves 3 bytes, enough for the 2-byte count but not for any entry.
             Put32(payload, TiffStart + 4, std::uint32_t(payload.size() - TiffStart - 3),
                   bigEndian);
         }},
        {"HugeCountWithoutTheTag",
         [=](Bytes& payload, bool bigEndian) {
             // The count claims more entries than fit, and the orientation entry no longer has its
             // tag. The reader must stop at the end of the payload and give 1, not read beyond it.
             Put16(payload, directory, 0xFFFF, bigEndian);
             Put16(payload, OrientationEntry, 0x0113, bigEndian);
         }},
        {"HugeCountReadsTheEntriesThatFit", put16(directory, 0xFFFF), 6},
        {"NoEntries", put16(directory, 0)},
        {"UnknownByteOrder", [](Bytes& payload, bool) { payload[TiffStart + 1] = 'X'; }},
        {"NotTiff", put16(TiffStart + 2, 43)},
        {"NotExif", [](Bytes& payload, bool) { payload[3] = 'F'; }},
        {"NoPadAfterExif", [](Bytes& payload, bool) { payload[5] = 1; }},
    };
}

std::vector<ExifCase> BrokenCases() {
    std::vector<ExifCase> cases;
    for (bool bigEndian : {false, true})
        for (const Breakage& breakage : Breakages()) {
            // Each breakage starts from a payload with orientation 6, in the same byte order the
            // breakage writes with.
            Bytes payload = ExifPayload(6, bigEndian);
            breakage.apply(payload, bigEndian);
            cases.push_back(
                {breakage.name + (bigEndian ? "MM" : "II"), payload, breakage.expected});
        }
    return cases;
}

class ExifOrientationTest : public testing::TestWithParam<ExifCase> {};

// Runs both the well-formed cases, which expect their own value, and the broken cases, which
// mostly expect 1.
TEST_P(ExifOrientationTest, ReadsTheTagOrGivesUpright) {
    EXPECT_EQ(ExifOrientation(GetParam().payload), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(WellFormed, ExifOrientationTest, testing::ValuesIn(WellFormedCases()),
                         testkit::RowName());
INSTANTIATE_TEST_SUITE_P(Broken, ExifOrientationTest, testing::ValuesIn(BrokenCases()),
                         testkit::RowName());

TEST(ExifOrientationTest, AnXmpSegmentIsNoExifSegment) {
    // The count of 29 takes the string's terminating zero byte into the payload.
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/", 29) + "<x:xmpmeta/>";
    EXPECT_EQ(ExifOrientation(Bytes(xmp.begin(), xmp.end())), 1);
}

// --- The segments libjpeg saves -----------------------------------------------------------

// The orientation from the markers libjpeg saves of a JPEG stream, as the decoder keeps them: the
// APP1 segments for Exif and the APP2 ones for an ICC profile.
int OrientationOfSavedMarkers(const Bytes& jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    // The 0xFFFF limit saves each segment whole. Both APP1 and APP2 are saved so that Exif
    // segments have other saved markers around them.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    // The marker list is filled only once the header has been read.
    jpeg_read_header(&info, TRUE);
    const int orientation = ExifOrientationOfMarkers(info.marker_list);
    // The list belongs to the decompress object, so the orientation must be taken before the
    // object is destroyed.
    jpeg_destroy_decompress(&info);
    return orientation;
}

struct MarkersCase {
    std::string name;
    std::vector<Segment> segments;
    int expected;
};

Segment App1(Bytes payload) {
    // 0xE1 is the JPEG APP1 marker code.
    return {0xE1, 0, std::move(payload)};
}

std::vector<MarkersCase> MarkersCases() {
    const std::string xmpText = std::string("http://ns.adobe.com/xap/1.0/", 29) + "<x:xmpmeta/>";
    const Segment xmp = App1(Bytes(xmpText.begin(), xmpText.end()));
    // These are arbitrary bytes, not a real profile; they only give IccSegments something to split
    // into APP2 segments.
    const Bytes icc(300, 0x5A);
    std::vector<Segment> iccThenExif = testkit::IccSegments(icc);
    iccThenExif.push_back(App1(ExifPayload(8, true)));
    // Only the first APP1 segment that starts like Exif counts. A broken one gives 1 even when a
    // good one follows, and Exif bytes inside an APP2 segment are ignored.
    return {
        {"NoSegments", {}, 1},
        {"Exif", {App1(ExifPayload(6, false))}, 6},
        {"XmpBeforeExif", {xmp, App1(ExifPayload(5, true))}, 5},
        {"FirstExifDecides", {App1(ExifPayload(3, false)), App1(ExifPayload(6, false))}, 3},
        {"BrokenFirstExifDecides",
         {App1(Bytes{'E', 'x', 'i', 'f', 0, 0, 'M'}), App1(ExifPayload(6, false))},
         1},
        {"ExifPayloadInAnApp2Segment", {{0xE2, 0, ExifPayload(6, false)}}, 1},
        {"IccSegmentsBeforeExif", iccThenExif, 8},
        {"OnlyXmp", {xmp}, 1},
    };
}

class SavedMarkersTest : public testing::TestWithParam<MarkersCase> {};

TEST_P(SavedMarkersTest, TheFirstExifSegmentDecides) {
    // The segments are inserted right after the start-of-image marker of a freshly encoded
    // picture, so libjpeg sees them before any other header.
    const Bytes jpeg = Cjpeg(TestImage(16, 8, 3, 5));
    EXPECT_EQ(OrientationOfSavedMarkers(testkit::WithSegmentsAfterSoi(jpeg, GetParam().segments)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Segments, SavedMarkersTest, testing::ValuesIn(MarkersCases()),
                         testkit::RowName());

TEST(SavedMarkersTest, NoMarkersGiveUpright) {
    // A null marker list means no segment was saved and gives 1.
    EXPECT_EQ(ExifOrientationOfMarkers(nullptr), 1);
}

} // namespace
