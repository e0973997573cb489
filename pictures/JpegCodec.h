// JPEG decoding and encoding over libjpeg, from and to memory. This is the one place where
// libjpeg's fatal errors become exceptions, those that CoefficientArrays raises through libjpeg
// included; its warnings are ignored.
#pragma once

#include "pictures/Bitmap.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The libjpeg message codes that the program names by number ("JPEG error #53"): those its
// contracts promise and its tests expect. A code is a position in libjpeg's message list
// (jerror.h), and the positions differ between libjpeg's APIs (JERR_NO_SOI is 53 under the
// version-62 API, 55 under version 8), so JpegCodec.cpp checks each against the library it is built
// with.
namespace JpegErrorCodes {
inline constexpr int ImageTooBig = 41;  // JERR_IMAGE_TOO_BIG: a side over MaxJpegSide
inline constexpr int InputEmpty = 42;   // JERR_INPUT_EMPTY: no bytes at all
inline constexpr int NoQuantTable = 52; // JERR_NO_QUANT_TABLE: a quantisation table is missing
inline constexpr int NoSoi = 53;        // JERR_NO_SOI: no start-of-image marker at the start
} // namespace JpegErrorCodes

struct JpegHeader {
    int width = 0;
    int height = 0;
    bool hasMultipleScans = false;
    // What libjpeg's coefficients of the whole picture take while a file of several scans is
    // decoded; 0 for a file of one scan, which is decoded without them.
    std::uint64_t coefficientBytes = 0;
};

// Parses the header up to the first scan, an image being required. Throws EJPEG with libjpeg's
// code (JpegErrorCodes::InputEmpty for no bytes, NoSoi when the bytes do not start with the
// start-of-image marker).
JpegHeader ReadJpegHeader(std::span<const std::uint8_t> bytes);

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
    // final and their first `rows` rows are written.
    std::function<void(const TBitmap& pixels, int rows)> rowsDecoded;
    // Asked now and then while libjpeg reads the scans of a file of several scans, where the
    // other steps are far apart: false ends the decode with JpegDecodeStopped.
    std::function<bool()> stillWanted;
};

// Thrown by a decode that JpegDecodeSteps::stillWanted ended; not a failure of the stream.
struct JpegDecodeStopped {};

// Decodes the whole stream into `bitmap`: 24 bits (B, G, R) for colour output; 8 bits with a
// palette of 236 entries (grey ones for grey output) when the options ask for 8 bits or the
// output is grey, which libjpeg chooses for every one-component file. Four-component (CMYK/YCCK)
// files come out as 24 bits, converted to RGB as inverted (Adobe) CMYK. Otherwise the float DCT,
// fancy upsampling and, when quantising, Floyd-Steinberg dithering apply. Damaged or truncated data
// decodes as far as libjpeg can fill it in. The header is measured against the limits of
// PictureLimits.h before any pixel is decoded. Throws EJPEG with libjpeg's code, or with
// Texts::TooManyScans when its scans go past MaxJpegScans or MaxScanBlockVisits; EOutOfMemory when
// the header claims more pixels than MaxDecodePixelsFor(the stream's length), when the decoded
// pixels would take more than MaxBitmapBytes, or libjpeg's working memory more than
// MaxJpegWorkingMemory. `bitmap` is unchanged on failure.
void DecodeJpeg(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options,
                TBitmap& bitmap, const JpegDecodeSteps& steps = {});

// The decode of one picture split into bands of rows that separate decoders make at the same
// time, for a caller that waits for one large picture while processors are idle. Each band's
// decoder reads the stream from its start and skips the rows above its band
// (jpeg_skip_scanlines), so every pixel is the one DecodeJpeg makes; skipping still reads the
// entropy-coded data of the rows above, so a split pays off only for the rows' own work.
class JpegBandedDecode {
public:
    // Reads the header, measures it as DecodeJpeg does (throwing what it throws) and allocates
    // the pixels. Splits into at most `bands` bands of whole rows of blocks, and into one when the
    // stream or the options do not allow a split: a file of several scans, arithmetic coding,
    // output with a palette, scaled or fast output, or a picture too small to gain. `bytes` must
    // outlive the object.
    JpegBandedDecode(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options,
                     int bands);
    ~JpegBandedDecode();
    JpegBandedDecode(const JpegBandedDecode&) = delete;
    JpegBandedDecode& operator=(const JpegBandedDecode&) = delete;

    int Bands() const { return static_cast<int>(clean_.size()); }
    // The first row of each band, and the picture's height last.
    const std::vector<int>& BandStarts() const { return starts_; }
    // The pixels the bands write, of the picture's size and format from the making on. A band's
    // rows hold their final values once its DecodeBand has returned and BandClean says so.
    const TBitmap& Pixels() const { return pixels_; }
    // Whether the band, once DecodeBand has returned, ended without an error or a warning.
    bool BandClean(int band) const { return clean_[std::size_t(band)] != 0; }
    // Decodes band `band` (0 to Bands() - 1) into the pixels. Different bands may run on
    // different threads at once, each band once. Never throws: a failure is left for Finish.
    void DecodeBand(int band) noexcept;
    // Once every band has run (and the caller has seen each end): hands the pixels to `bitmap`.
    // When a band failed or met damaged data it decodes the whole stream again on the calling
    // thread with DecodeJpeg instead, so that what it gives or throws is exactly DecodeJpeg's.
    void Finish(TBitmap& bitmap);

private:
    const std::span<const std::uint8_t> bytes_;
    const JpegDecodeOptions options_;
    TBitmap pixels_;
    std::uint8_t* firstRow_ = nullptr;
    // Where each band starts, and the picture's height last.
    std::vector<int> starts_;
    // Whether each band ended without an error or a warning; each written by its band alone.
    std::vector<std::uint8_t> clean_;
};

struct JpegEncodeOptions {
    int quality = 90;         // 1 to 100, tables forced to baseline range
    bool grayscale = false;   // a one-component file instead of YCbCr
    bool progressive = false; // libjpeg's simple progression instead of baseline
};

// Encodes a bitmap of at least 1 x 1 pixels as a JFIF stream: libjpeg's defaults (JFIF 1.01, 2x2
// luminance sampling, standard tables) with the float DCT and the options above, nothing else.
// For the same RGB pixels the bytes equal those of `cjpeg -dct float -quality 90 -baseline`
// (or `-progressive`). Throws EJPEG, or EOutOfMemory when the stream cannot be held.
std::vector<std::uint8_t> EncodeJpeg(const TBitmap& bitmap, const JpegEncodeOptions& options);

// Throws EJPEG with JpegErrorCodes::ImageTooBig, libjpeg's own code for a side it cannot encode,
// when a side of this size is over MaxJpegSide; does nothing otherwise.
void RequireEncodableSize(int width, int height);
