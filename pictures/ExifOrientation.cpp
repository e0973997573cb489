/*
 * Finds the orientation value of an Exif APP1 payload. ExifOrientationOfMarkers walks libjpeg's
 * saved markers to the first Exif segment, and ExifOrientation strips the six-byte Exif header.
 * TiffReader learns the byte order from the TIFF header, and OrientationInDirectory scans the
 * first directory's twelve-byte entries for the orientation tag. Every malformed or missing value
 * gives OrientationUpright rather than a failure.
 */
#include "pictures/ExifOrientation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace {

// Compared byte for byte with the payload's start; the TIFF offsets that follow count from the
// byte after these six.
constexpr std::array<std::uint8_t, 6> ExifHeader = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t TiffHeaderBytes = 8;
constexpr std::size_t EntryBytes = 12;
constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t ShortType = 3;

// Reads the numbers of a TIFF structure in its own byte order; every read is checked against the
// structure's end.
class TiffReader {
public:
    explicit TiffReader(std::span<const std::uint8_t> tiff) : tiff_(tiff) {}

    // False when the header is not "II" or "MM" followed by 42.
    bool ReadByteOrder() {
        if (tiff_.size() < TiffHeaderBytes)
            return false;
        if (tiff_[0] == 'I' && tiff_[1] == 'I')
            bigEndian_ = false;
        else if (tiff_[0] == 'M' && tiff_[1] == 'M')
            bigEndian_ = true;
        else
            return false;
        return Fits(2, 2) && Short(2) == 42;
    }

    bool Fits(std::size_t offset, std::size_t bytes) const {
        return offset <= tiff_.size() && bytes <= tiff_.size() - offset;
    }
    std::size_t Size() const { return tiff_.size(); }

    // The caller has checked that the bytes fit.
    std::uint16_t Short(std::size_t offset) const {
        const std::uint16_t first = tiff_[offset];
        const std::uint16_t second = tiff_[offset + 1];
        // Example: the bytes 0x2A 0x00 read as 42 in "II" order and as 0x2A00 in "MM" order.
        return bigEndian_ ? std::uint16_t(first << 8 | second) : std::uint16_t(second << 8 | first);
    }
    std::uint32_t Long(std::size_t offset) const {
        const std::uint32_t high = Short(offset);
        const std::uint32_t low = Short(offset + 2);
        // Both halves are already in host order from Short, so only their places swap:
        // little-endian bytes 01 02 03 04 give halves 0x0201 and 0x0403, and the value 0x04030201.
        return bigEndian_ ? high << 16 | low : low << 16 | high;
    }

private:
    std::span<const std::uint8_t> tiff_;
    bool bigEndian_ = false;
};

// The orientation entry's value in the directory at `directory`, or 1.
int OrientationInDirectory(const TiffReader& tiff, std::size_t directory) {
    if (!tiff.Fits(directory, 2))
        return OrientationUpright;
    const std::size_t claimed = tiff.Short(directory);
    // The entries that fit after the two-byte count bound the loop, whatever the count claims. A
    // 40-byte structure with its directory at 8 holds (40 - 8 - 2) / 12 = 2 entries, so a claim of
    // 10 reads two, each wholly inside the bytes.
    const std::size_t fitting = (tiff.Size() - directory - 2) / EntryBytes;
    for (std::size_t index = 0; index < std::min(claimed, fitting); ++index) {
        const std::size_t entry = directory + 2 + index * EntryBytes;
        if (tiff.Short(entry) != OrientationTag)
            continue;
        // The first orientation entry decides: a wrong type or count gives 1 instead of searching
        // further.
        if (tiff.Short(entry + 2) != ShortType || tiff.Long(entry + 4) != 1)
            return OrientationUpright;
        // A SHORT of count 1 sits in the first two bytes of the value field.
        const int value = tiff.Short(entry + 8);
        return value >= OrientationUpright && value <= OrientationRotate270Clockwise
                   ? value
                   : OrientationUpright;
    }
    return OrientationUpright;
}

bool IsExifPayload(std::span<const std::uint8_t> payload) {
    return payload.size() >= ExifHeader.size() &&
           std::equal(ExifHeader.begin(), ExifHeader.end(), payload.begin());
}

} // namespace

int ExifOrientation(std::span<const std::uint8_t> app1Payload) {
    if (!IsExifPayload(app1Payload))
        return OrientationUpright;
    TiffReader tiff(app1Payload.subspan(ExifHeader.size()));
    if (!tiff.ReadByteOrder())
        return OrientationUpright;
    // ReadByteOrder has checked the eight header bytes, so the directory offset at 4 can be read;
    // OrientationInDirectory checks where it points.
    return OrientationInDirectory(tiff, tiff.Long(4));
}

int ExifOrientationOfMarkers(const jpeg_marker_struct* savedMarkers) {
    for (const jpeg_marker_struct* marker = savedMarkers; marker != nullptr;
         marker = marker->next) {
        // Only APP1 segments that hold data are looked at; the Exif header test below passes over
        // XMP and any other APP1 payload.
        if (marker->marker != JPEG_APP0 + 1 || marker->data == nullptr)
            continue;
        const std::span<const std::uint8_t> payload(marker->data, marker->data_length);
        if (IsExifPayload(payload))
            return ExifOrientation(payload);
    }
    return OrientationUpright;
}
