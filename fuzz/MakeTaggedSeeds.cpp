// Writes small JPEG files carrying Exif and ICC segments, well-formed and broken, for the fuzzer's
// seed corpus: cjpeg writes neither. Usage: make_tagged_seeds FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An Exif APP1 payload whose first directory holds one entry, orientation or not.
struct ExifFields {
    // The defaults make a well-formed little-endian entry with value 6; each seed changes one or
    // two fields to vary or break it, and cutTo at SIZE_MAX means no cut.
    bool bigEndian = false;
    std::uint16_t orientation = 6;
    std::uint16_t type = 3; // SHORT
    std::uint32_t count = 1;
    // Counted from the byte-order mark; 8 points just past the eight-byte header.
    std::uint32_t directoryOffset = 8;
    std::uint16_t entries = 1;
    std::size_t cutTo = SIZE_MAX;
};

// Lays out the signature, the byte-order mark, 42, the directory offset, the entry count, one
// twelve-byte entry and a zero next-directory offset: 32 bytes in all. The entry count and the
// offset are written as given even when no such entries or directory exist, and cutTo = 21 ends
// the payload five bytes into the entry.
Bytes ExifPayload(const ExifFields& fields) {
    Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    const auto put16 = [&](std::uint32_t value) {
        const std::uint8_t high = std::uint8_t(value >> 8), low = std::uint8_t(value);
        payload.push_back(fields.bigEndian ? high : low);
        payload.push_back(fields.bigEndian ? low : high);
    };
    const auto put32 = [&](std::uint32_t value) {
        // Splits a 32-bit value into halves and writes the high half first only when bigEndian, so
        // that both byte orders come out right.
        put16(fields.bigEndian ? value >> 16 : value & 0xFFFF);
        put16(fields.bigEndian ? value & 0xFFFF : value >> 16);
    };
    const std::uint8_t order = fields.bigEndian ? 'M' : 'I';
    payload.insert(payload.end(), {order, order});
    put16(42);
    put32(fields.directoryOffset);
    put16(fields.entries);
    put16(0x0112);
    put16(fields.type);
    put32(fields.count);
    // The two-byte value fills the first half of the four-byte value field, and the zeros fill the
    // rest.
    put16(fields.orientation);
    put16(0);
    put32(0);
    if (fields.cutTo < payload.size())
        payload.resize(fields.cutTo);
    return payload;
}

// Asks for the size with a null buffer, then saves into a buffer of that size; the profile is
// closed here, so the caller hands it over.
Bytes SavedProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// An Adobe RGB (1998) profile, with tone tables of `tableLength` levels when not 0 (long ones make
// a profile that takes more than one segment).
Bytes AdobeRgbProfile(int tableLength = 0) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curves[3];
    for (int channel = 0; channel < 3; ++channel) {
        if (tableLength == 0) {
            curves[channel] = cmsBuildGamma(nullptr, 563.0 / 256.0);
            continue;
        }
        // Each channel's table is one entry longer than the last, and entry i is (i / (n - 1))
        // raised to 2.2, times 65535: 0 first and 65535 last, and for n = 3 the middle entry is
        // 0.2176 * 65535, about 14263.
        std::vector<cmsUInt16Number> table(std::size_t(tableLength + channel));
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = cmsUInt16Number(
                std::lround(std::pow(double(i) / double(table.size() - 1), 2.2) * 65535));
        curves[channel] =
            cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    }
    const Bytes profile = SavedProfile(cmsCreateRGBProfile(&white, &primaries, curves));
    for (cmsToneCurve* curve : curves)
        cmsFreeToneCurve(curve);
    return profile;
}

// An APP2 payload of one ICC chunk as written by hand, for chunk numbers libjpeg would not write.
Bytes IccChunk(int number, int count, const Bytes& part) {
    Bytes payload = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    payload.push_back(std::uint8_t(number));
    payload.push_back(std::uint8_t(count));
    payload.insert(payload.end(), part.begin(), part.end());
    return payload;
}

struct Seed {
    std::string name;
    int components = 3;
    std::vector<Bytes> exif;      // APP1 payloads
    Bytes profile;                // written by jpeg_write_icc_profile when not empty
    std::vector<Bytes> iccChunks; // APP2 payloads written as they are
};

bool WriteSeed(const std::string& folder, const Seed& seed) {
    const std::string path = folder + "/" + seed.name + ".jpg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    constexpr int Width = 24;
    constexpr int Height = 16;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = Width;
    info.image_height = Height;
    info.input_components = seed.components;
    // Any count other than 3 is treated as greyscale, so components must be 1 or 3.
    info.in_color_space = seed.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Markers go after jpeg_start_compress and before the first scanline, where libjpeg accepts
    // them, in the order Exif, then profile, then hand-made chunks.
    for (const Bytes& payload : seed.exif)
        jpeg_write_marker(&info, JPEG_APP0 + 1, payload.data(), unsigned(payload.size()));
    if (!seed.profile.empty())
        jpeg_write_icc_profile(&info, seed.profile.data(), unsigned(seed.profile.size()));
    for (const Bytes& payload : seed.iccChunks)
        jpeg_write_marker(&info, JPEG_APP0 + 2, payload.data(), unsigned(payload.size()));
    std::vector<JSAMPLE> row(std::size_t(Width * seed.components));
    while (info.next_scanline < info.image_height) {
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = JSAMPLE(x * 7 + info.next_scanline * 15);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

std::vector<Seed> Seeds() {
    const Bytes adobe = AdobeRgbProfile();
    // Tables of 16000, 16001 and 16002 entries make this profile too long for one segment.
    const Bytes large = AdobeRgbProfile(16000);
    Bytes garbage(700);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = std::uint8_t(i * 131 + 7);
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const Bytes grey = SavedProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    // Half of the long profile, sent as chunk 1 of 2 with no chunk 2 following.
    const Bytes firstHalf(large.begin(), large.begin() + std::ptrdiff_t(large.size() / 2));
    // Names give the orientation value and the byte order where they matter; each broken seed
    // changes one field of the default entry or one property of the profile chunks.
    return {
        {"exif-6-ii", 3, {ExifPayload({})}, {}, {}},
        {"exif-8-mm", 3, {ExifPayload({.bigEndian = true, .orientation = 8})}, {}, {}},
        {"exif-3-ii", 3, {ExifPayload({.orientation = 3})}, {}, {}},
        {"exif-5-mm-grey", 1, {ExifPayload({.bigEndian = true, .orientation = 5})}, {}, {}},
        {"exif-value-9", 3, {ExifPayload({.orientation = 9})}, {}, {}},
        {"exif-type-long", 3, {ExifPayload({.type = 4})}, {}, {}},
        {"exif-count-2", 3, {ExifPayload({.count = 2})}, {}, {}},
        {"exif-huge-count", 3, {ExifPayload({.entries = 0xFFFF})}, {}, {}},
        {"exif-offset-past-end", 3, {ExifPayload({.directoryOffset = 0xFFFFFF00})}, {}, {}},
        {"exif-truncated", 3, {ExifPayload({.cutTo = 21})}, {}, {}},
        {"icc-adobe", 3, {}, adobe, {}},
        {"icc-srgb", 3, {}, SavedProfile(cmsCreate_sRGBProfile()), {}},
        {"icc-two-segments", 3, {}, large, {}},
        {"icc-grey-profile", 3, {}, grey, {}},
        {"icc-on-grey-picture", 1, {}, adobe, {}},
        {"icc-garbage", 3, {}, garbage, {}},
        {"icc-truncated", 3, {}, Bytes(adobe.begin(), adobe.begin() + 200), {}},
        {"icc-missing-segment", 3, {}, {}, {IccChunk(1, 2, firstHalf)}},
        {"icc-chunk-zero", 3, {}, {}, {IccChunk(0, 1, adobe)}},
        {"icc-chunk-twice", 3, {}, {}, {IccChunk(1, 1, adobe), IccChunk(1, 1, adobe)}},
        {"exif-and-icc", 3, {ExifPayload({.orientation = 7})}, adobe, {}},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Stops at the first file that cannot be written and leaves the ones already written.
    for (const Seed& seed : Seeds())
        if (!WriteSeed(argv[1], seed))
            return 1;
    return 0;
}
