#include "pictures/JpegDecode.h"

#include "pictures/CoefficientArrays.h"
#include "pictures/JpegDecompressor.h"

#include <algorithm>

namespace {

// Reads the header of `bytes` into the decompressor; whether the stream has several scans.
bool ReadHeaderOf(JpegDecompressor& decompressor, std::span<const std::uint8_t> bytes) {
    decompressor.ReadHeader(bytes);
    bool multipleScans = false;
    j_decompress_ptr info = decompressor.Info();
    decompressor.Run([&] { multipleScans = jpeg_has_multiple_scans(info); });
    return multipleScans;
}

} // namespace

JpegHeader ReadJpegHeader(std::span<const std::uint8_t> bytes) {
    JpegDecompressor decompressor;
    JpegHeader header;
    header.hasMultipleScans = ReadHeaderOf(decompressor, bytes);
    header.width = static_cast<int>(decompressor.Info()->image_width);
    header.height = static_cast<int>(decompressor.Info()->image_height);
    return header;
}

std::uint64_t JpegCoefficientBytes(std::span<const std::uint8_t> bytes) {
    JpegDecompressor decompressor;
    if (!ReadHeaderOf(decompressor, bytes))
        return 0;
    return CoefficientArrays::BytesFor(*decompressor.Info());
}

void DecodeJpeg(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options,
                TBitmap& bitmap, const JpegDecodeSteps& steps) {
    JpegDecompressor decompressor;
    j_decompress_ptr info = decompressor.Info();
    decompressor.StopUnless(steps.stillWanted);
    const JpegDecompressor::Output output = decompressor.Prepare(bytes, options);

    // For a file of several scans this reads them all into libjpeg's coefficients.
    decompressor.Run([&] { jpeg_start_decompress(info); });
    if (steps.beforePixels)
        steps.beforePixels();
    TBitmap decoded;
    decoded.SetPixelFormat(output.format);
    // Every row is written below, libjpeg making up the rows of data that ends early, or the
    // decode fails.
    decoded.SetSizeForOverwrite(output.width, output.height);
    if (output.quantise)
        decoded.SetPalette(decompressor.Palette());

    std::vector<std::uint8_t> cmykRow = JpegDecompressor::CmykRowFor(output);
    std::uint8_t* const firstRow = decoded.ScanLine(0);
    // Bands of rows, so that a caller's step runs while they are fresh.
    constexpr JDIMENSION BandRows = 16;
    while (info->output_scanline < info->output_height) {
        const JDIMENSION end = std::min(info->output_height, info->output_scanline + BandRows);
        decompressor.ReadRows(output, firstRow, decoded.RowBytes(), end, cmykRow);
        if (steps.rowsDecoded)
            steps.rowsDecoded(decoded, static_cast<int>(info->output_scanline));
    }
    decompressor.Run([&] { jpeg_finish_decompress(info); });
    bitmap.Assign(&decoded);
}
