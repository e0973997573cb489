#include "pictures/JpegDecompressor.h"

#include "pictures/ExifOrientation.h"
#include "pictures/Orientation.h"
#include "pictures/PictureLimits.h"
#include "platform/Exceptions.h"

// jerror.h after jpeglib.h, which it needs.
#include <jerror.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// libjpeg's progress monitor, called before each step of its work: of input while it absorbs the
// scans of a multi-scan file, and of output (every jpeg_read_scanlines). Counts every scan as it
// begins, and ends the decode as a fatal error would once the scans pass their limits.
void LimitScans(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    JpegErrorState& state = ErrorStateOf(info);
    if (state.stillWanted && *state.stillWanted && !(*state.stillWanted)()) {
        state.stopped = true;
        std::longjmp(state.resume, 1);
    }
    if (decompress->input_scan_number == state.scans)
        return;
    // A scan has just begun: count the blocks it will walk before it walks them.
    state.scans = decompress->input_scan_number;
    for (int component = 0; component < decompress->comps_in_scan; ++component) {
        const jpeg_component_info& scanned = *decompress->cur_comp_info[component];
        state.blockVisits += std::uint64_t{scanned.width_in_blocks} * scanned.height_in_blocks;
    }
    if (state.scans <= MaxJpegScans && state.blockVisits <= MaxScanBlockVisits)
        return;
    state.tooManyScans = true;
    std::longjmp(state.resume, 1);
}

// Sets the decoder from the options; true when the output is quantised to a palette.
bool ApplyOptions(const JpegDecodeOptions& options, jpeg_decompress_struct& info) {
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(options.scaleDenominator);
    info.dct_method = options.fast ? JDCT_IFAST : JDCT_FLOAT;
    info.do_block_smoothing = options.blockSmoothing;
    if (options.fast) {
        info.do_fancy_upsampling = FALSE;
        info.two_pass_quantize = FALSE;
        info.dither_mode = JDITHER_ORDERED;
    }
    if (options.grayscale)
        info.out_color_space = JCS_GRAYSCALE;
    const bool quantise = info.out_color_space == JCS_GRAYSCALE ||
                          (options.eightBit && info.out_color_space == JCS_RGB);
    if (quantise) {
        info.quantize_colors = TRUE;
        info.desired_number_of_colors = 236;
    } else if (info.out_color_space == JCS_RGB) {
        // The bitmap's own byte order; the colour conversion is the same as for RGB.
        info.out_color_space = JCS_EXT_BGR;
    } else if (info.out_color_space != JCS_CMYK) {
        ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
    }
    return quantise;
}

// CMYK as Adobe's files store it, inverted (255 for no ink), which is what writers of CMYK JPEG
// files do and what djpeg assumes.
void CmykToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, std::size_t pixels) {
    for (std::size_t pixel = 0; pixel < pixels; ++pixel, cmyk += 4, bgr += 3)
        for (int channel = 0; channel < 3; ++channel)
            bgr[2 - channel] = static_cast<std::uint8_t>((cmyk[channel] * cmyk[3] + 127) / 255);
}

} // namespace

JpegDecompressor::JpegDecompressor() {
    Info()->mem->max_memory_to_use = MaxJpegWorkingMemory;
    progress_.progress_monitor = LimitScans;
    Info()->progress = &progress_;
    coefficients_.Install(*Info());
}

void JpegDecompressor::StopUnless(const std::function<bool()>& stillWanted) {
    Errors().stillWanted = &stillWanted;
}

void JpegDecompressor::ReadHeader(std::span<const std::uint8_t> bytes) {
    j_decompress_ptr info = Info();
    Run([&] {
        jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        // libjpeg keeps them within its working memory, whose limit bounds them.
        constexpr unsigned int WholeSegment = 0xFFFF;
        jpeg_save_markers(info, JPEG_APP0 + 1, WholeSegment);
        jpeg_save_markers(info, JPEG_APP0 + 2, WholeSegment);
        jpeg_read_header(info, TRUE);
    });
}

JpegDecompressor::Output JpegDecompressor::Prepare(std::span<const std::uint8_t> bytes,
                                                   const JpegDecodeOptions& options) {
    ReadHeader(bytes);
    j_decompress_ptr info = Info();
    Output output;
    Run([&] {
        output.quantise = ApplyOptions(options, *info);
        jpeg_calc_output_dimensions(info);
    });
    output.cmyk = info->out_color_space == JCS_CMYK;
    output.format = output.quantise ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
    output.width = static_cast<int>(info->output_width);
    output.height = static_cast<int>(info->output_height);
    output.orientation = Orientation();
    const std::uint64_t pixels = std::uint64_t{info->image_width} * info->image_height;
    if (pixels > MaxDecodePixelsFor(bytes.size()) ||
        TBitmap::PixelBytesFor(output.width, output.height, output.format) > MaxBitmapBytes)
        throw EOutOfMemory();
    return output;
}

int JpegDecompressor::Orientation() {
    return ExifOrientationOfMarkers(Info()->marker_list);
}

ColourProfile JpegDecompressor::Profile(const Output& output) {
    j_decompress_ptr info = Info();
    if (info->num_components != 3 || info->out_color_components != 3 || output.cmyk)
        return {};
    JOCTET* data = nullptr;
    unsigned int size = 0;
    Run([&] {
        if (!jpeg_read_icc_profile(info, &data, &size))
            data = nullptr;
    });
    const std::unique_ptr<JOCTET, decltype(&std::free)> owned(data, &std::free);
    if (data == nullptr)
        return {};
    return ColourProfile({data, size});
}

void JpegDecompressor::ReadRows(const Output& output, std::uint8_t* nextRow, std::size_t rowBytes,
                                JDIMENSION end, std::vector<std::uint8_t>& cmykRow) {
    j_decompress_ptr info = Info();
    const JDIMENSION first = info->output_scanline;
    Run([&] {
        while (info->output_scanline < end) {
            std::uint8_t* row = nextRow + rowBytes * (info->output_scanline - first);
            JSAMPROW target = output.cmyk ? cmykRow.data() : row;
            // Each call gives its row, as the memory source never suspends (ReadHeader).
            if (jpeg_read_scanlines(info, &target, 1) != 1)
                ERREXIT(info, JERR_CANT_SUSPEND);
            if (output.cmyk)
                CmykToBgr(cmykRow.data(), row, info->output_width);
        }
    });
}

void JpegDecompressor::ReadRowsUpright(const Output& output, const ColourProfile& profile,
                                       std::uint8_t* const* uprightRows, JDIMENSION end) {
    j_decompress_ptr info = Info();
    const int pixelBytes = TBitmap::BytesPerPixel(output.format);
    const std::size_t rowBytes = std::size_t(output.width) * std::size_t(pixelBytes);
    std::vector<std::uint8_t> cmykRow = CmykRowFor(output);
    if (!OrientationSwapsSides(output.orientation)) {
        // Each stored row read straight into its upright row, and mirrored there while it is in
        // the cache.
        while (info->output_scanline < end) {
            const JDIMENSION row = info->output_scanline;
            std::uint8_t* upright =
                uprightRows[OrientationFlipsRows(output.orientation) ? output.height - 1 - int(row)
                                                                     : int(row)];
            ReadRows(output, upright, rowBytes, row + 1, cmykRow);
            profile.ConvertRows(upright, rowBytes, output.width, 1, output.format);
            if (OrientationMirrorsRows(output.orientation))
                MirrorRowInPlace(upright, output.width, pixelBytes);
        }
        return;
    }
    const std::size_t rowStride = TurnBandRowStride(rowBytes);
    std::vector<std::uint8_t> band(rowStride * TurnBandRows);
    std::vector<const std::uint8_t*> storedRows(TurnBandRows);
    for (JDIMENSION row = 0; row < TurnBandRows; ++row)
        storedRows[row] = band.data() + rowStride * row;
    while (info->output_scanline < end) {
        const JDIMENSION start = info->output_scanline;
        const JDIMENSION bandEnd = std::min(end, start + TurnBandRows);
        ReadRows(output, band.data(), rowStride, bandEnd, cmykRow);
        profile.ConvertRows(band.data(), rowStride, output.width, int(bandEnd - start),
                            output.format);
        OrientBand(storedRows.data(), int(start), int(bandEnd - start), output.width, output.height,
                   pixelBytes, uprightRows, output.orientation);
    }
}

std::vector<TPaletteEntry> JpegDecompressor::Palette() {
    const jpeg_decompress_struct& info = *Info();
    std::vector<TPaletteEntry> palette(static_cast<std::size_t>(info.actual_number_of_colors));
    const bool grey = info.out_color_components == 1;
    for (std::size_t index = 0; index < palette.size(); ++index) {
        const auto red = static_cast<std::uint8_t>(info.colormap[0][index]);
        palette[index] =
            grey ? TPaletteEntry{red, red, red}
                 : TPaletteEntry{red, static_cast<std::uint8_t>(info.colormap[1][index]),
                                 static_cast<std::uint8_t>(info.colormap[2][index])};
    }
    return palette;
}

std::size_t JpegDecompressor::TurnBandRowStride(std::size_t rowBytes) {
    // Rows an odd number of cache lines apart, so that a column read down the band spreads over
    // the first-level cache's sets instead of crowding a few of them, as rows of 1024 or 5120
    // pixels would.
    constexpr std::size_t Line = 64;
    return ((rowBytes + Line - 1) / Line | 1) * Line;
}

std::vector<std::uint8_t> JpegDecompressor::CmykRowFor(const Output& output) {
    return std::vector<std::uint8_t>(output.cmyk ? std::size_t(output.width) * 4 : 0);
}
