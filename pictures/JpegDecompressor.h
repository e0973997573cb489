// The libjpeg decompressor that DecodeJpeg and JpegBandedDecode share, for the codec's own files:
// its working memory and its scans limited, the coefficients of a multi-scan file in the kept
// large blocks, and the steps both decoders take (the header read and measured, rows read).
#pragma once

#include "pictures/Bitmap.h"
#include "pictures/CoefficientArrays.h"
#include "pictures/ColourProfile.h"
#include "pictures/JpegDecode.h"
#include "pictures/JpegObject.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class JpegDecompressor : public JpegObject<jpeg_decompress_struct> {
public:
    // What decoding the header makes under the decoder's options.
    struct Output {
        bool quantise = false; // 8 bits with a palette
        bool cmyk = false;     // libjpeg gives CMYK, which ReadRows converts
        TPixelFormat format = TPixelFormat::pf24bit;
        int width = 0; // as stored: before the orientation is applied
        int height = 0;
        int orientation = 1; // the EXIF orientation (pictures/ExifOrientation.h)
    };

    JpegDecompressor();

    // Has the scan monitor ask `stillWanted` (which must outlive the decompressor's decode); its
    // false ends the decode with JpegDecodeStopped.
    void StopUnless(const std::function<bool()>& stillWanted);

    // Reads the header of the stream in `bytes`, which must outlive the decode, keeping its APP1
    // (Exif) and APP2 (ICC profile) segments for Orientation and Profile. The memory source
    // never suspends: past the end of the bytes it supplies an end-of-image marker (with a
    // warning), so no libjpeg call on it returns for want of data. Throws as ReadJpegHeader.
    void ReadHeader(std::span<const std::uint8_t> bytes);

    // Once the header is read: the EXIF orientation of its first Exif segment, 1 without one.
    int Orientation();

    // Once prepared: the ICC profile embedded in a picture of three components decoded in colour,
    // which converts nothing for any other picture, for no profile or for one that cannot be used.
    ColourProfile Profile(const Output& output);

    // Reads the header, applies `options` and measures the picture against the limits of
    // PictureLimits.h, throwing EOutOfMemory past them (see DecodeJpeg), EJPEG for a stream
    // libjpeg refuses.
    Output Prepare(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options);

    // Once started: reads the rows from the next one up to `end` into the rows from `nextRow` on,
    // `rowBytes` apart, converting CMYK as inverted (Adobe) CMYK through `cmykRow`
    // (CmykRowFor). Throws as DecodeJpeg.
    void ReadRows(const Output& output, std::uint8_t* nextRow, std::size_t rowBytes, JDIMENSION end,
                  std::vector<std::uint8_t>& cmykRow);

    // Once started: reads the stored rows from the next one up to `end` into the upright picture
    // whose rows are `uprightRows`, converting their colours through `profile` while they are in
    // the cache: each row into its upright row, mirrored there, for orientations 1 to 4; a band
    // at a time into a buffer of its own and placed from there by OrientBand for 5 to 8.
    // Different decompressors of one picture may place disjoint rows at once. Throws as
    // DecodeJpeg.
    void ReadRowsUpright(const Output& output, const ColourProfile& profile,
                         std::uint8_t* const* uprightRows, JDIMENSION end);

    // Once started with a quantised output: the palette libjpeg chose, grey for grey output.
    std::vector<TPaletteEntry> Palette();

    // The working row ReadRows needs for `output`: a row of CMYK pixels, or nothing.
    static std::vector<std::uint8_t> CmykRowFor(const Output& output);

    // The rows of the band ReadRowsUpright turns a picture on its side through, as many as make
    // each upright row's share of a band whole cache lines, and the bytes from one row of the
    // band to the next for rows of `rowBytes`.
    static constexpr JDIMENSION TurnBandRows = 64;
    static std::size_t TurnBandRowStride(std::size_t rowBytes);

private:
    jpeg_progress_mgr progress_{};
    CoefficientArrays coefficients_;
};
