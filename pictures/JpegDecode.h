// JPEG decoding over libjpeg, from memory: a stream's header, and its pixels as a bitmap.
// Failures are thrown as JpegObject.h turns libjpeg's into exceptions; warnings are ignored.
#pragma once

#include "pictures/Bitmap.h"
#include "pictures/JpegErrors.h"

#include <cstdint>
#include <functional>
#include <span>

// The size is the upright picture's, as DecodeJpeg gives it: the stored width and height swapped
// for the EXIF orientations that turn the picture on its side.
struct JpegHeader {
    int width = 0;
    int height = 0;
    bool hasMultipleScans = false;
    int orientation = 1; // the EXIF orientation, 1 to 8 (pictures/ExifOrientation.h)
};

// Parses the header up to the first scan, an image being required. Throws EJPEG with libjpeg's
// code (JpegErrorCodes::InputEmpty for no bytes, NoSoi when the bytes do not start with the
// start-of-image marker).
JpegHeader ReadJpegHeader(std::span<const std::uint8_t> bytes);

// What libjpeg's coefficients of the whole picture take while DecodeJpeg decodes a stream of
// several scans (CoefficientArrays::BytesFor), read from its header; 0 for a stream of one scan,
// which is decoded without them. Throws as ReadJpegHeader.
std::uint64_t JpegCoefficientBytes(std::span<const std::uint8_t> bytes);

// What DecodeJpeg, and each band of a JpegBandedDecode, takes beside the pixels to turn a picture
// on its side (EXIF orientations 5 to 8): a band of its stored rows, `storedWidth` pixels of
// `pixelBytes` bytes each.
std::uint64_t JpegTurnBandBytes(int storedWidth, int pixelBytes);

struct JpegDecodeOptions {
    bool grayscale = false;     // grey output, whatever the file holds
    bool eightBit = false;      // 236 colours with a palette, even for colour output
    bool blockSmoothing = true; // libjpeg's smoothing of coarse progressive blocks
    int scaleDenominator = 1;   // 1, 2, 4 or 8
    bool fast = false;          // integer DCT, plain upsampling, ordered one-pass dithering
    bool operator==(const JpegDecodeOptions&) const = default;
};

// What a caller may run on the decoding thread while DecodeJpeg works; either may throw to end the
// decode, which then leaves `bitmap` as it was.
struct JpegDecodeSteps {
    // Just before the pixels are allocated. That is once libjpeg has read every scan of the file,
    // so that a file of several scans holds its coefficients and its pixels together only while
    // the pixels are made.
    std::function<void()> beforePixels;
    // After each band of rows, with the pixels being made: their size, format and palette are
    // final and their first `rows` rows are written, upright and in their final colours. A
    // picture that its orientation turns (any but 1) reports its rows once, all of them, as they
    // are final only then.
    std::function<void(const TBitmap& pixels, int rows)> rowsDecoded;
    // Asked now and then while libjpeg reads the scans of a file of several scans, where the
    // other steps are far apart: false ends the decode with JpegDecodeStopped.
    std::function<bool()> stillWanted;
};

// Decodes the whole stream into `bitmap` as the camera meant the picture to be seen: turned
// upright by its EXIF orientation (a bitmap of the swapped size for orientations 5 to 8), and, for
// a picture of three components decoded in colour, converted to sRGB from its embedded ICC profile
// (ColourProfile; a profile that cannot be used, or describes sRGB, changes nothing; for a palette,
// the palette's colours are converted, which only approximates converting the pixels). Then: 24
// bits (B, G, R) for colour output; 8 bits with a palette of 236 entries (grey ones for grey
// output) when the options ask for 8 bits or the output is grey, which libjpeg chooses for every
// one-component file. Four-component (CMYK/YCCK) files come out as 24 bits, converted to RGB as
// inverted (Adobe) CMYK. Otherwise the float DCT, fancy upsampling and, when quantising,
// Floyd-Steinberg dithering apply. Damaged or truncated data decodes as far as libjpeg can fill it
// in. The header is measured against the limits of PictureLimits.h before any pixel is decoded.
// Throws EJPEG with libjpeg's code, or with Texts::TooManyScans when its scans go past MaxJpegScans
// or MaxScanBlockVisits; EOutOfMemory when the header claims more pixels than
// MaxDecodePixelsFor(the stream's length), when the decoded pixels would take more than
// MaxBitmapBytes, or libjpeg's working memory more than MaxJpegWorkingMemory. `bitmap` is unchanged
// on failure.
void DecodeJpeg(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options,
                TBitmap& bitmap, const JpegDecodeSteps& steps = {});
