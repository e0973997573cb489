#include "pictures/JpegBandedDecode.h"

#include "pictures/JpegDecompressor.h"
#include "pictures/Orientation.h"

#include <algorithm>
#include <cmath>

namespace {

// The fewest rows a band of a split decode gets: below that, what each band's decoder spends
// on the rows above it outweighs what the split saves.
constexpr int MinRowsPerBand = 256;

// What skipping a row costs a band's decoder against decoding it: libjpeg still reads a skipped
// row's entropy-coded data, and only leaves out the inverse DCT and the colour conversion. About
// 0.45 on photos of 4000 x 3000 to 6000 x 4000 at quality 92.
constexpr double SkipCost = 0.45;

// The first row of each of `bands` bands of a `height`-row picture, and `height` last. Band i
// starting at s_i costs SkipCost * s_i + (s_{i+1} - s_i) (as fractions of the picture); so that
// every band costs the same, each band is the first band's size plus what the band before it
// saves on skipping: s_{i+1} = s_1 + (1 - SkipCost) s_i, with s_bands = 1. Each start is rounded
// to a whole row of blocks (`blockRows` rows).
std::vector<int> StartsOfBands(int height, int bands, int blockRows) {
    const double kept = 1 - SkipCost;
    const double first = SkipCost / (1 - std::pow(kept, bands));
    std::vector<int> starts{0};
    double start = 0;
    for (int band = 1; band < bands; ++band) {
        start = first + kept * start;
        const int rows = int(std::lround(start * height / blockRows)) * blockRows;
        starts.push_back(std::clamp(rows, starts.back(), height));
    }
    starts.push_back(height);
    return starts;
}

} // namespace

JpegBandedDecode::JpegBandedDecode(std::span<const std::uint8_t> bytes,
                                   const JpegDecodeOptions& options, int bands)
    : bytes_(bytes), options_(options) {
    JpegDecompressor decompressor;
    j_decompress_ptr info = decompressor.Info();
    const JpegDecompressor::Output output = decompressor.Prepare(bytes, options);
    const bool splittable = !jpeg_has_multiple_scans(info) && !info->arith_code &&
                            !output.quantise && !options.fast && options.scaleDenominator == 1;
    profile_ = decompressor.Profile(output);
    // Bands start at a row of blocks (of the most sampled component), where no row above is
    // needed but for the smoothing of upsampled colours, which the skip handles.
    const int blockRows = info->max_v_samp_factor * DCTSIZE;
    bands = splittable ? std::clamp(output.height / MinRowsPerBand, 1, std::max(bands, 1)) : 1;
    starts_ = StartsOfBands(output.height, bands, blockRows);
    clean_.assign(std::size_t(bands), 0);
    orientation_ = output.orientation;
    const bool swaps = OrientationSwapsSides(orientation_);
    pixels_.SetPixelFormat(output.format);
    pixels_.SetSizeForOverwrite(swaps ? output.height : output.width,
                                swaps ? output.width : output.height);
    uprightRows_ = pixels_.RowStarts();
}

JpegBandedDecode::~JpegBandedDecode() = default;

void JpegBandedDecode::DecodeBand(int band) noexcept {
    try {
        JpegDecompressor decompressor;
        j_decompress_ptr info = decompressor.Info();
        const JpegDecompressor::Output output = decompressor.Prepare(bytes_, options_);
        const bool swaps = OrientationSwapsSides(output.orientation);
        if (output.quantise || output.orientation != orientation_ ||
            (swaps ? output.height : output.width) != pixels_.Width() ||
            (swaps ? output.width : output.height) != pixels_.Height())
            return;
        const auto start = JDIMENSION(starts_[std::size_t(band)]);
        const auto end = JDIMENSION(starts_[std::size_t(band) + 1]);
        decompressor.Run([&] {
            jpeg_start_decompress(info);
            if (start > 0)
                jpeg_skip_scanlines(info, start);
        });
        if (info->output_scanline != start)
            return;
        decompressor.ReadRowsUpright(output, profile_, uprightRows_.data(), end);
        // The last band reads the stream to its end, where a whole decode meets its last errors.
        if (end == JDIMENSION(output.height))
            decompressor.Run([&] { jpeg_finish_decompress(info); });
        clean_[std::size_t(band)] = info->err->num_warnings == 0;
    } catch (...) {
        // Left for Finish, which decodes the whole stream to meet the failure as it would.
    }
}

void JpegBandedDecode::Finish(TBitmap& bitmap) {
    if (std::ranges::all_of(clean_, [](std::uint8_t clean) { return clean != 0; }))
        bitmap.Assign(&pixels_);
    else
        DecodeJpeg(bytes_, options_, bitmap);
}
