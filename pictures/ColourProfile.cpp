#include "pictures/ColourProfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

#include <lcms2.h>
#include <lcms2_plugin.h>

namespace {

// Every LittleCMS handle is owned, and the context outlives what was made in it.
struct ContextDeleter {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter>;
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// A profile that LittleCMS cannot read is shown as untagged, so its complaints go nowhere.
void IgnoreError(cmsContext, cmsUInt32Number, const char*) {}

// The colours a transform must leave in place, within a level, for its profile to count as sRGB:
// every grey, every level of each primary (where the tone curves of a near-sRGB profile part from
// sRGB most, in the shadows) and a grid through the whole cube (where the primaries show).
std::vector<std::uint8_t> ProbeColours() {
    std::vector<std::uint8_t> probes;
    const auto add = [&](int red, int green, int blue) {
        probes.insert(probes.end(), {std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue)});
    };
    for (int level = 0; level < 256; ++level) {
        add(level, level, level);
        add(level, 0, 0);
        add(0, level, 0);
        add(0, 0, level);
    }
    constexpr int GridStep = 15;
    for (int red = 0; red < 256; red += GridStep)
        for (int green = 0; green < 256; green += GridStep)
            for (int blue = 0; blue < 256; blue += GridStep)
                add(red, green, blue);
    return probes;
}

// True when the RGB transform moves no probe colour by more than one level.
bool LeavesColoursInPlace(cmsHTRANSFORM rgbTransform) {
    const std::vector<std::uint8_t> probes = ProbeColours();
    std::vector<std::uint8_t> converted(probes.size());
    cmsDoTransform(rgbTransform, probes.data(), converted.data(),
                   cmsUInt32Number(probes.size() / 3));
    return std::equal(probes.begin(), probes.end(), converted.begin(),
                      [](int before, int after) { return std::abs(before - after) <= 1; });
}

// LittleCMS's own evaluation of an 8-bit transform between two matrix/shaper RGB profiles
// (its matrix-shaper optimisation): each input level through its channel's tone curve to 1.14
// fixed point, a 3 x 3 matrix in 1.14 fixed point, and each result, clipped to 0 .. 0x4000,
// through a table of the output's inverse tone curve. Made here from the same tags, curves and
// arithmetic, so that it gives LittleCMS's very bytes, in a loop without the per-pixel calls of
// cmsDoTransform, which take most of its time.
// Four 32-bit lanes, added and compared lane by lane in one instruction each.
using Lanes = std::int32_t __attribute__((vector_size(16)));

struct MatrixShaper {
    static constexpr int OutputLevels = 0x4000 + 1;
    std::array<std::array<std::int32_t, 256>, 3> input{}; // R, G, B
    std::int32_t matrix[3][3]{};
    // For each input channel and level: its input value times the matrix's column, the three
    // rows' terms in the first three lanes, so that a pixel's three sums take two additions.
    std::array<std::array<Lanes, 256>, 3> columns{};
    std::array<std::vector<std::uint8_t>, 3> output; // R, G, B
    // The table of each channel, one for all when they are the same, as sRGB's are: one stays
    // in the first-level cache where three would not.
    std::array<const std::uint8_t*, 3> outputTables{};
};

// The fixed-point and rounding helpers of LittleCMS, as it computes its tables.
std::int32_t ToFixed14(double value) {
    return std::int32_t(std::floor(value * 16384.0 + 0.5));
}

// LittleCMS's quick floor: the value in 16.16 fixed point in the low half of a double.
int QuickFloor(double value) {
    const double shifted = value + 68719476736.0 * 1.5;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &shifted, sizeof bits);
    return std::int32_t(std::uint32_t(bits)) >> 16;
}

std::uint16_t QuickSaturateWord(double value) {
    value += 0.5;
    if (value <= 0)
        return 0;
    if (value >= 65535.0)
        return 0xFFFF;
    return std::uint16_t(std::uint16_t(QuickFloor(value - 32767.0)) + 32767);
}

std::uint8_t WordToByte(std::uint16_t word) {
    return std::uint8_t(((std::uint32_t(word) * 65281u + 8388608u) >> 24) & 0xFFu);
}

// The profile's colorants as LittleCMS reads them: columns red, green, blue; rows X, Y, Z.
bool ColorantMatrix(cmsHPROFILE profile, cmsMAT3& matrix) {
    const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
    const auto* green = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigGreenColorantTag));
    const auto* blue = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigBlueColorantTag));
    if (red == nullptr || green == nullptr || blue == nullptr)
        return false;
    matrix.v[0] = {{red->X, green->X, blue->X}};
    matrix.v[1] = {{red->Y, green->Y, blue->Y}};
    matrix.v[2] = {{red->Z, green->Z, blue->Z}};
    return true;
}

bool ToneCurves(cmsHPROFILE profile, const cmsToneCurve* curves[3]) {
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int channel = 0; channel < 3; ++channel) {
        curves[channel] = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tags[channel]));
        if (curves[channel] == nullptr)
            return false;
    }
    return true;
}

// Whether LittleCMS builds the relative colorimetric transform of `source` from its matrix and
// tone curves: an RGB profile of XYZ connection space with those tags and no table for the intent.
bool TransformsByMatrixShaper(cmsHPROFILE source) {
    const cmsProfileClassSignature kind = cmsGetDeviceClass(source);
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass)
        return false;
    for (const cmsTagSignature table : {cmsSigDToB1Tag, cmsSigAToB1Tag, cmsSigAToB0Tag})
        if (cmsIsTag(source, table))
            return false;
    return cmsGetPCS(source) == cmsSigXYZData && cmsIsMatrixShaper(source);
}

struct ToneCurveFree {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};

// The tables of LittleCMS's matrix-shaper evaluation from `source` to `srgb`, or null when it
// would not evaluate the transform so, or when the fixed-point sums could overflow.
std::unique_ptr<MatrixShaper> MatrixShaperOf(cmsHPROFILE source, cmsHPROFILE srgb) {
    // The adjustments that LittleCMS makes to its XYZ connection space, which is encoded up to
    // 1 + 32767/32768.
    constexpr double MaxEncodableXyz = 1.0 + 32767.0 / 32768.0;
    cmsMAT3 input, output, inverse, joined;
    const cmsToneCurve* inputCurves[3];
    const cmsToneCurve* srgbCurves[3];
    if (!TransformsByMatrixShaper(source) || !ColorantMatrix(source, input) ||
        !ColorantMatrix(srgb, output) || !ToneCurves(source, inputCurves) ||
        !ToneCurves(srgb, srgbCurves) || !_cmsMAT3inverse(&output, &inverse))
        return nullptr;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            input.v[row].n[column] *= 1.0 / MaxEncodableXyz;
            inverse.v[row].n[column] *= MaxEncodableXyz;
        }
    _cmsMAT3per(&joined, &inverse, &input);
    // An identity matrix LittleCMS folds into the curves, a path of its own.
    if (_cmsMAT3isIdentity(&joined))
        return nullptr;

    auto shaper = std::make_unique<MatrixShaper>();
    std::int64_t largestInput = 0;
    for (int channel = 0; channel < 3; ++channel)
        for (int level = 0; level < 256; ++level) {
            const float value = cmsEvalToneCurveFloat(inputCurves[channel], float(level / 255.0));
            if (!(std::fabs(value) < 131072.0f))
                return nullptr;
            const std::int32_t fixed = ToFixed14(value);
            shaper->input[std::size_t(channel)][std::size_t(level)] = fixed;
            largestInput = std::max<std::int64_t>(largestInput, std::abs(std::int64_t(fixed)));
        }
    for (int row = 0; row < 3; ++row) {
        std::int64_t sum = 0x2000;
        for (int column = 0; column < 3; ++column) {
            const double element = joined.v[row].n[column];
            if (!(std::fabs(element) < 65536.0))
                return nullptr;
            shaper->matrix[row][column] = ToFixed14(element);
            sum += std::abs(std::int64_t(shaper->matrix[row][column])) * largestInput;
        }
        // Sums in 32 bits, as LittleCMS's, may not overflow here.
        if (sum > std::numeric_limits<std::int32_t>::max())
            return nullptr;
    }
    for (int channel = 0; channel < 3; ++channel) {
        const std::unique_ptr<cmsToneCurve, ToneCurveFree> inverseCurve(
            cmsReverseToneCurve(srgbCurves[channel]));
        if (!inverseCurve)
            throw std::bad_alloc();
        std::vector<std::uint8_t>& table = shaper->output[std::size_t(channel)];
        table.resize(MatrixShaper::OutputLevels);
        for (int index = 0; index < MatrixShaper::OutputLevels; ++index) {
            float value = cmsEvalToneCurveFloat(inverseCurve.get(), float(index / 16384.0));
            value = std::clamp(value, 0.0f, 1.0f);
            table[std::size_t(index)] = WordToByte(QuickSaturateWord(value * 65535.0));
        }
    }
    for (std::size_t channel = 0; channel < 3; ++channel)
        for (std::size_t level = 0; level < 256; ++level) {
            const std::int32_t value = shaper->input[channel][level];
            shaper->columns[channel][level] =
                Lanes{shaper->matrix[0][channel] * value, shaper->matrix[1][channel] * value,
                      shaper->matrix[2][channel] * value, 0};
        }
    for (std::size_t channel = 0; channel < 3; ++channel)
        shaper->outputTables[channel] = shaper->output[channel] == shaper->output[0]
                                            ? shaper->output[0].data()
                                            : shaper->output[channel].data();
    return shaper;
}

// Converts B G R pixels `N` bytes apart: the same integer sums as LittleCMS's, the three rows'
// at once.
template <int N>
void ConvertByMatrixShaper(const MatrixShaper& shaper, std::uint8_t* pixels,
                           std::size_t pixelCount) {
    const Lanes* red = shaper.columns[0].data();
    const Lanes* green = shaper.columns[1].data();
    const Lanes* blue = shaper.columns[2].data();
    const auto [outRed, outGreen, outBlue] = shaper.outputTables;
    const Lanes half = {0x2000, 0x2000, 0x2000, 0};
    const Lanes zero = {0, 0, 0, 0};
    constexpr std::int32_t Last = MatrixShaper::OutputLevels - 1;
    const Lanes last = {Last, Last, Last, Last};
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel, pixels += N) {
        Lanes sums = (red[pixels[2]] + green[pixels[1]] + blue[pixels[0]] + half) >> 14;
        // Clamped by masks (a comparison gives all ones or zeros a lane), which every compiler
        // takes for these vectors.
        sums &= sums > zero;
        const Lanes over = sums > last;
        sums = (sums & ~over) | (last & over);
        const std::uint8_t newRed = outRed[sums[0]];
        const std::uint8_t newGreen = outGreen[sums[1]];
        const std::uint8_t newBlue = outBlue[sums[2]];
        pixels[2] = newRed;
        pixels[1] = newGreen;
        pixels[0] = newBlue;
    }
}

// Whether the matrix-shaper tables give what LittleCMS's transform gives for every probe colour.
bool AgreesWithLittleCms(const MatrixShaper& shaper, cmsHTRANSFORM rgbTransform) {
    std::vector<std::uint8_t> probes = ProbeColours();
    std::vector<std::uint8_t> expected(probes.size());
    cmsDoTransform(rgbTransform, probes.data(), expected.data(),
                   cmsUInt32Number(probes.size() / 3));
    // The loop takes B G R; the probes are R G B.
    for (std::size_t at = 0; at < probes.size(); at += 3)
        std::swap(probes[at], probes[at + 2]);
    ConvertByMatrixShaper<3>(shaper, probes.data(), probes.size() / 3);
    for (std::size_t at = 0; at < probes.size(); at += 3)
        std::swap(probes[at], probes[at + 2]);
    return probes == expected;
}

} // namespace

// One transform per pixel layout: B G R rows, B G R X rows and R G B palette entries.
struct ColourProfile::Transforms {
    Context context;
    Transform bgr;
    Transform bgrx;
    Transform rgb;
    // LittleCMS's own evaluation, for matrix/shaper profiles; else null and cmsDoTransform.
    std::unique_ptr<const MatrixShaper> matrixShaper;
};

ColourProfile::ColourProfile() = default;
ColourProfile::~ColourProfile() = default;
ColourProfile::ColourProfile(ColourProfile&&) noexcept = default;
ColourProfile& ColourProfile::operator=(ColourProfile&&) noexcept = default;

namespace {

// The transforms of the profile in `icc`, or null when it converts nothing.
std::shared_ptr<const ColourProfile::Transforms> MakeTransforms(std::span<const std::uint8_t> icc) {
    if (icc.empty() || icc.size() > std::numeric_limits<cmsUInt32Number>::max())
        return nullptr;
    auto transforms = std::make_shared<ColourProfile::Transforms>();
    transforms->context.reset(cmsCreateContext(nullptr, nullptr));
    cmsContext context = transforms->context.get();
    if (context == nullptr)
        throw std::bad_alloc();
    cmsSetLogErrorHandlerTHR(context, IgnoreError);
    const Profile source(
        cmsOpenProfileFromMemTHR(context, icc.data(), cmsUInt32Number(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData)
        return nullptr;
    const Profile srgb(cmsCreate_sRGBProfileTHR(context));
    if (!srgb)
        throw std::bad_alloc();
    // Without the one-pixel cache a transform is only read while it converts, so one transform
    // serves every thread at once.
    const auto make = [&](cmsUInt32Number layout) {
        return Transform(cmsCreateTransformTHR(context, source.get(), layout, srgb.get(), layout,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    };
    transforms->rgb = make(TYPE_RGB_8);
    if (!transforms->rgb || LeavesColoursInPlace(transforms->rgb.get()))
        return nullptr;
    transforms->bgr = make(TYPE_BGR_8);
    // The fourth byte is an extra channel that LittleCMS leaves as it is without
    // cmsFLAGS_COPY_ALPHA.
    transforms->bgrx = make(TYPE_BGRA_8);
    if (!transforms->bgr || !transforms->bgrx)
        return nullptr;
    std::unique_ptr<MatrixShaper> shaper = MatrixShaperOf(source.get(), srgb.get());
    if (shaper && AgreesWithLittleCms(*shaper, transforms->rgb.get()))
        transforms->matrixShaper = std::move(shaper);
    return transforms;
}

// The profiles met last, by their bytes, with their transforms (null for one that converts
// nothing): a camera's or a phone's photos all carry the same profile, whose transforms and
// checks take longer to make than converting a picture of a few megapixels takes. Safe to use from
// any thread.
class RecentProfiles {
public:
    static RecentProfiles& Shared() {
        static RecentProfiles& recent = *new RecentProfiles;
        return recent;
    }

    std::shared_ptr<const ColourProfile::Transforms>
    TransformsOf(std::span<const std::uint8_t> icc) {
        {
            const std::lock_guard lock(mutex_);
            for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
                if (std::ranges::equal(entry->bytes, icc)) {
                    std::rotate(entries_.begin(), entry, entry + 1);
                    return entries_.front().transforms;
                }
            }
        }
        // Made unlocked: another thread may make the same at once, which costs time, not
        // correctness.
        std::shared_ptr<const ColourProfile::Transforms> transforms = MakeTransforms(icc);
        const std::lock_guard lock(mutex_);
        entries_.insert(entries_.begin(), {{icc.begin(), icc.end()}, transforms});
        if (entries_.size() > Kept)
            entries_.pop_back();
        return transforms;
    }

private:
    static constexpr std::size_t Kept = 4;
    struct Entry {
        std::vector<std::uint8_t> bytes;
        std::shared_ptr<const ColourProfile::Transforms> transforms;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_; // the most recently used first
};

} // namespace

ColourProfile::ColourProfile(std::span<const std::uint8_t> icc)
    : transforms_(RecentProfiles::Shared().TransformsOf(icc)) {}

bool ColourProfile::ConvertsByMatrixShaper() const {
    return Converts() && transforms_->matrixShaper != nullptr;
}

void ColourProfile::ConvertPixels(std::uint8_t* pixels, std::size_t pixelCount,
                                  TPixelFormat format) const {
    if (!Converts() || format == TPixelFormat::pf8bit)
        return;
    if (const MatrixShaper* shaper = transforms_->matrixShaper.get()) {
        if (format == TPixelFormat::pf24bit)
            ConvertByMatrixShaper<3>(*shaper, pixels, pixelCount);
        else
            ConvertByMatrixShaper<4>(*shaper, pixels, pixelCount);
        return;
    }
    cmsHTRANSFORM transform =
        format == TPixelFormat::pf24bit ? transforms_->bgr.get() : transforms_->bgrx.get();
    const std::size_t pixelBytes = std::size_t(TBitmap::BytesPerPixel(format));
    constexpr std::size_t MostPerCall = std::numeric_limits<cmsUInt32Number>::max();
    while (pixelCount > 0) {
        const std::size_t count = std::min(pixelCount, MostPerCall);
        cmsDoTransform(transform, pixels, pixels, cmsUInt32Number(count));
        pixels += count * pixelBytes;
        pixelCount -= count;
    }
}

void ColourProfile::ConvertPalette(std::vector<TPaletteEntry>& palette) const {
    if (!Converts() || palette.empty())
        return;
    static_assert(sizeof(TPaletteEntry) == 3, "palette entries are packed R G B");
    cmsDoTransform(transforms_->rgb.get(), palette.data(), palette.data(),
                   cmsUInt32Number(palette.size()));
}

void ColourProfile::ConvertRows(TBitmap& bitmap, int firstRow, int rowCount) const {
    if (!Converts() || bitmap.PixelFormat() == TPixelFormat::pf8bit)
        return;
    for (int row = firstRow; row < firstRow + rowCount; ++row)
        ConvertPixels(bitmap.ScanLine(row), std::size_t(bitmap.Width()), bitmap.PixelFormat());
}

void ColourProfile::ConvertBitmap(TBitmap& bitmap) const {
    if (!Converts())
        return;
    if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
        std::vector<TPaletteEntry> palette = bitmap.Palette();
        ConvertPalette(palette);
        bitmap.SetPalette(std::move(palette));
        return;
    }
    ConvertRows(bitmap, 0, bitmap.Height());
}
