/*
 * Converts test images to and from bitmaps, builds rendered thumbnails and altered JPEG streams,
 * decodes with djpeg through files in a temporary folder, and makes ICC profile bytes with
 * LittleCMS. FillBitmap and RgbOf undo each other. For 24-bit and device formats both put pixels
 * in memory blue first. For 8 bits, FillBitmap builds a palette in the order colours first appear,
 * and RgbOf looks each index up in it. SavedProfile closes the profile handed to it, so a caller
 * must not use the handle afterwards.
 */
#include "tests/PictureFixtures.h"

#include <cstdint>
#include <map>
#include <sstream>
#include <vector>

namespace testkit {

// A value outside the three named cases still gets its own row name, "Format" followed by its
// integer value.
std::string FormatName(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pfDevice:
        return "Device";
    case TPixelFormat::pf24bit:
        return "24bit";
    case TPixelFormat::pf8bit:
        return "8bit";
    }
    return "Format" + std::to_string(int(format));
}

RgbImage TestPaletteImage(int width, int height, unsigned seed) {
    // Integer division truncates, so each byte becomes one of 0, 51, 102, 153, 204 or 255. For
    // example, 130 / 51 is 2, which gives 102, and 255 stays 255.
    RgbImage image = TestImage(width, height, 3, seed);
    // Six levels per channel: 216 colours.
    for (std::uint8_t& value : image.pixels)
        value = std::uint8_t(value / 51 * 51);
    return image;
}

void FillBitmap(TBitmap& bitmap, const RgbImage& image, TPixelFormat format) {
    // Maps each colour, packed as 0xRRGGBB, to its palette index. It is filled and read only for
    // the 8-bit format.
    std::map<std::uint32_t, std::uint8_t> indexOf;
    std::vector<TPaletteEntry> palette;
    if (format == TPixelFormat::pf8bit) {
        for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
            // For example, red 51, green 0 and blue 255 pack to 0x3300FF, so two pixels get the
            // same key only when all three channels match.
            const std::uint32_t colour =
                image.pixels[i] << 16 | image.pixels[i + 1] << 8 | image.pixels[i + 2];
            // emplace inserts only a colour not seen before, so that colour's index is the
            // palette's size when it first appears, and repeated colours add nothing.
            if (indexOf.emplace(colour, std::uint8_t(palette.size())).second)
                palette.push_back({image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]});
        }
        // An image of more than 256 colours fails the test here and returns before the bitmap's
        // palette, format or size is touched.
        ASSERT_LE(palette.size(), 256u);
        bitmap.SetPalette(palette);
    }
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(image.width, image.height);
    // This is the bytes per pixel in a scan line. The bitmap tests show 4 per device pixel (a
    // width of 3 gives 12 row bytes) and 3 per 24-bit pixel.
    const int stride = TBitmap::BytesPerPixel(format);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < image.width; ++x) {
            // The source is packed three bytes per pixel, row after row. In a 9-wide image, pixel
            // (2, 1) starts at (1 × 9 + 2) × 3 = 33.
            const std::uint8_t* rgb = &image.pixels[(std::size_t(y) * image.width + x) * 3];
            std::uint8_t* pixel = row + std::size_t(x) * stride;
            if (format == TPixelFormat::pf8bit) {
                // Every colour was entered in the first pass, so this lookup always finds an index
                // rather than adding a zero entry.
                pixel[0] = indexOf[rgb[0] << 16 | rgb[1] << 8 | rgb[2]];
                continue;
            }
            // The bitmap holds blue, green, red. A device pixel's fourth byte is left as sizing
            // made it.
            pixel[0] = rgb[2];
            pixel[1] = rgb[1];
            pixel[2] = rgb[0];
        }
    }
}

// Works for any of the three formats, so a test can compare pixels after a format change. For 8
// bits the palette entry's bytes are copied through its begin and end.
RgbImage RgbOf(const TBitmap& bitmap) {
    RgbImage image{bitmap.Width(), bitmap.Height(), 3, {}};
    const int stride = TBitmap::BytesPerPixel(bitmap.PixelFormat());
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const std::uint8_t* pixel = row + std::size_t(x) * stride;
            if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
                // The index is checked against the palette through at().
                const TPaletteEntry entry = bitmap.Palette().at(pixel[0]);
                image.pixels.insert(image.pixels.end(), entry.begin(), entry.end());
            } else {
                image.pixels.insert(image.pixels.end(), {pixel[2], pixel[1], pixel[0]});
            }
        }
    }
    return image;
}

// Only the size is set, so the bitmap keeps the default device format, and its new pixels are
// black.
std::unique_ptr<TBitmap> BlackBitmap(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(width, height);
    return bitmap;
}

// The bitmap is first wrapped in a JPEG picture, so the thumbnail is assigned from another JPEG
// picture that holds pixels and empty data. The fixed seed 21 gives the same pixels on every call
// of a given size.
void Render(TJPEGImage& thumbnail, int width, int height) {
    TBitmap bitmap;
    FillBitmap(bitmap, TestImage(width, height, 3, 21), TPixelFormat::pfDevice);
    TJPEGImage wrapped;
    wrapped.Assign(&bitmap);
    thumbnail.Assign(&wrapped);
}

Bytes WithRepeatedFirstScan(const Bytes& jpeg, int copies) {
    // The code only uses scans[0], the offset where the first scan's marker begins. The two bytes
    // skipped next are that marker.
    const std::vector<std::size_t> scans = ScanOffsets(jpeg);
    std::size_t end = scans[0] + 2;
    // Stops at 0xFF followed by a real marker. A 0 after 0xFF is a stuffed byte inside the entropy
    // data, and 0xD0 to 0xD7 are restart markers inside the scan. The stream must hold a later
    // marker, such as the end of image, for the loop to stop.
    while (!(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
        ++end;
    // The result is everything up to the end of the first scan, then `copies` more copies of that
    // scan, then the rest. With copies = 2, the first scan appears three times in a row.
    Bytes repeated(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(end));
    for (int copy = 0; copy < copies; ++copy)
        repeated.insert(repeated.end(), jpeg.begin() + std::ptrdiff_t(scans[0]),
                        jpeg.begin() + std::ptrdiff_t(end));
    repeated.insert(repeated.end(), jpeg.begin() + std::ptrdiff_t(end), jpeg.end());
    return repeated;
}

RgbImage Djpeg(const TemporaryFolder& folder, const std::string& options, const Bytes& jpeg) {
    // The fixed names mean a second call in the same folder overwrites the files of the first.
    const std::string source = folder.File("djpeg-in.jpg");
    const std::string target = folder.File("djpeg-out.pnm");
    WriteBytes(source, jpeg);
    std::vector<std::string> arguments;
    // Options are split on whitespace into separate arguments, so no single argument can contain a
    // space.
    std::istringstream words(options);
    for (std::string word; words >> word;)
        arguments.push_back(word);
    // The output options follow the caller's options, and the input file comes last.
    arguments.insert(arguments.end(), {"-pnm", "-outfile", target, source});
    RunCodecTool("djpeg", arguments);
    return ReadPnm(target);
}

const TBitmap& DecodedFromFile(TJPEGImage& picture, const TemporaryFolder& folder,
                               const Bytes& jpeg) {
    // Going through a file makes the picture load the way a view loads it. The reference returned
    // is owned by `picture`.
    WriteBytes(folder.File("picture.jpg"), jpeg);
    picture.LoadFromFile(folder.File("picture.jpg"));
    return picture.Bitmap();
}

Bytes SavedProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    Bytes bytes;
    // The first call, with a null buffer, only reports the size. The second call fills a buffer of
    // that size. A null profile or a failed size query leaves the bytes empty.
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    // EXPECT rather than ASSERT, so the profile is still closed and an empty result is returned.
    EXPECT_FALSE(bytes.empty()) << "LittleCMS made no profile";
    cmsCloseProfile(profile);
    return bytes;
}

Bytes AdobeRgbProfile() {
    // These are the D65 white point chromaticities. The primaries follow in red, green, blue
    // order.
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    // 563 / 256 is 2.19921875. One curve object serves all three channels.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // Marks the profile as version 2.
    cmsSetProfileVersion(profile, 2.1);
    cmsFreeToneCurve(gamma);
    return SavedProfile(profile);
}

} // namespace testkit
