#include "pictures/JpegDecode.h"

#include "pictures/CoefficientArrays.h"
#include "pictures/ExifOrientation.h"
#include "pictures/JpegDecompressor.h"
#include "pictures/Orientation.h"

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

// Reads every row of an upright picture into `decoded`, in bands of rows, so that a caller's step
// runs while they are fresh.
void ReadUpright(JpegDecompressor& decompressor, const JpegDecompressor::Output& output,
                 const ColourProfile& profile, TBitmap& decoded, const JpegDecodeSteps& steps) {
    j_decompress_ptr info = decompressor.Info();
    std::vector<std::uint8_t> cmykRow = JpegDecompressor::CmykRowFor(output);
    std::uint8_t* const firstRow = decoded.ScanLine(0);
    const std::size_t rowBytes = decoded.RowBytes();
    constexpr JDIMENSION BandRows = 16;
    while (info->output_scanline < info->output_height) {
        const JDIMENSION start = info->output_scanline;
        const JDIMENSION end = std::min(info->output_height, start + BandRows);
        std::uint8_t* const bandRow = firstRow + rowBytes * start;
        decompressor.ReadRows(output, bandRow, rowBytes, end, cmykRow);
        profile.ConvertRows(bandRow, rowBytes, output.width, int(end - start), output.format);
        if (steps.rowsDecoded)
            steps.rowsDecoded(decoded, static_cast<int>(end));
    }
}

// Reads the picture into `decoded` turned upright, a band at a time while it is in the cache,
// instead of turning the whole picture in a second pass over memory.
void ReadAndOrient(JpegDecompressor& decompressor, const JpegDecompressor::Output& output,
                   const ColourProfile& profile, TBitmap& decoded, const JpegDecodeSteps& steps) {
    decompressor.ReadRowsUpright(output, profile, decoded.RowStarts().data(),
                                 decompressor.Info()->output_height);
    if (steps.rowsDecoded)
        steps.rowsDecoded(decoded, decoded.Height());
}

} // namespace

JpegHeader ReadJpegHeader(std::span<const std::uint8_t> bytes) {
    JpegDecompressor decompressor;
    JpegHeader header;
    header.hasMultipleScans = ReadHeaderOf(decompressor, bytes);
    header.orientation = decompressor.Orientation();
    const bool swaps = OrientationSwapsSides(header.orientation);
    const auto width = static_cast<int>(decompressor.Info()->image_width);
    const auto height = static_cast<int>(decompressor.Info()->image_height);
    header.width = swaps ? height : width;
    header.height = swaps ? width : height;
    return header;
}

std::uint64_t JpegTurnBandBytes(int storedWidth, int pixelBytes) {
    const std::size_t rowBytes = std::size_t(std::max(storedWidth, 0)) * std::size_t(pixelBytes);
    return std::uint64_t(JpegDecompressor::TurnBandRowStride(rowBytes)) *
           JpegDecompressor::TurnBandRows;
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
    // Made once the header is read, before the scans of a multi-scan file fill libjpeg's memory.
    const ColourProfile profile = decompressor.Profile(output);

    // For a file of several scans this reads them all into libjpeg's coefficients.
    decompressor.Run([&] { jpeg_start_decompress(info); });
    if (steps.beforePixels)
        steps.beforePixels();
    TBitmap decoded;
    decoded.SetPixelFormat(output.format);
    // Every row is written below, libjpeg making up the rows of data that ends early, or the
    // decode fails.
    const bool swaps = OrientationSwapsSides(output.orientation);
    decoded.SetSizeForOverwrite(swaps ? output.height : output.width,
                                swaps ? output.width : output.height);
    if (output.quantise) {
        std::vector<TPaletteEntry> palette = decompressor.Palette();
        profile.ConvertPalette(palette);
        decoded.SetPalette(std::move(palette));
    }
    if (output.orientation == OrientationUpright)
        ReadUpright(decompressor, output, profile, decoded, steps);
    else
        ReadAndOrient(decompressor, output, profile, decoded, steps);
    decompressor.Run([&] { jpeg_finish_decompress(info); });
    bitmap.Assign(&decoded);
}
