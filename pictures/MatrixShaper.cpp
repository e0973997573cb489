/*
 * Builds integer tables that reproduce LittleCMS's matrix-shaper evaluation from an RGB profile to
 * sRGB, and converts B G R pixels in place with them. MatrixShaperOf first checks that LittleCMS
 * would take that path, then reads both profiles' colorants and tone curves. It fills the input
 * curve tables, the joined matrix and the output tables, then derives the per-level lane columns,
 * the shared output table pointers and, where possible, the wide-vector form.
 * ConvertByMatrixShaper only reads the finished MatrixShaper, so one built table serves any number
 * of conversions.
 */
#include "pictures/MatrixShaper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <lcms2_plugin.h>

namespace {

// The fixed-point and rounding helpers of LittleCMS, as it computes its tables.
std::int32_t ToFixed14(double value) {
    // Rounds to the nearest 1/16384, e.g. 0.5 gives 8192 and 1.0 gives 16384.
    return std::int32_t(std::floor(value * 16384.0 + 0.5));
}

// LittleCMS's quick floor: the value in 16.16 fixed point in the low half of a double.
int QuickFloor(double value) {
    // Adding 1.5 * 2^36 makes one unit in the mantissa's last place 2^-16, so the low 32 bits hold
    // the value in 16.16 form; e.g. 2.75 leaves 0x2C000, and the arithmetic shift by 16 gives 2.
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
    // Shifting by 32767 keeps QuickFloor's argument in its signed range, and the 16-bit wrap
    // undoes the shift; e.g. 1000.7 becomes 1001.2 after the half, its floor less 32767 is -31766,
    // and adding 32767 back gives 1001.
    return std::uint16_t(std::uint16_t(QuickFloor(value - 32767.0)) + 32767);
}

std::uint8_t WordToByte(std::uint16_t word) {
    // Divides by 257 with rounding in 32-bit arithmetic: 257 gives 1 and 65535 gives 255, with no
    // overflow even for 0xFFFF.
    return std::uint8_t(((std::uint32_t(word) * 65281u + 8388608u) >> 24) & 0xFFu);
}

// The profile's colorants as LittleCMS reads them: columns red, green, blue; rows X, Y, Z.
bool ColorantMatrix(cmsHPROFILE profile, cmsMAT3& matrix) {
    const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
    const auto* green = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigGreenColorantTag));
    const auto* blue = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigBlueColorantTag));
    // Any missing colorant makes the whole shaper unavailable.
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
    // Device links, abstract and named-colour profiles are never evaluated through colorants here.
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass)
        return false;
    // Any table LittleCMS could take for the relative colorimetric intent would replace the matrix
    // path.
    for (const cmsTagSignature table : {cmsSigDToB1Tag, cmsSigAToB1Tag, cmsSigAToB0Tag})
        if (cmsIsTag(source, table))
            return false;
    return cmsGetPCS(source) == cmsSigXYZData && cmsIsMatrixShaper(source);
}

struct ToneCurveFree {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};

// Converts B G R pixels `N` bytes apart: the same integer sums as LittleCMS's, the three rows'
// at once.
template <int N>
void ConvertByLanes(const MatrixShaper& shaper, std::uint8_t* pixels, std::size_t pixelCount) {
    const Lanes* red = shaper.columns[0].data();
    const Lanes* green = shaper.columns[1].data();
    const Lanes* blue = shaper.columns[2].data();
    const auto [outRed, outGreen, outBlue] = shaper.outputTables;
    const Lanes half = {0x2000, 0x2000, 0x2000, 0};
    const Lanes zero = {0, 0, 0, 0};
    constexpr std::int32_t Last = MatrixShaper::OutputLevels - 1;
    const Lanes last = {Last, Last, Last, Last};
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel, pixels += N) {
        // Each column lane already holds the matrix element times the curve value, so three
        // additions plus the 0x2000 rounding, shifted by 14, give the 1.14 results; the fourth
        // lane stays 0.
        Lanes sums = (red[pixels[2]] + green[pixels[1]] + blue[pixels[0]] + half) >> 14;
        // Clamped by masks (a comparison gives all ones or zeros a lane), which every compiler
        // takes for these vectors.
        sums &= sums > zero;
        const Lanes over = sums > last;
        // Lanes above 0x4000 become 0x4000, e.g. 17000 reads table entry 16384.
        sums = (sums & ~over) | (last & over);
        const std::uint8_t newRed = outRed[sums[0]];
        const std::uint8_t newGreen = outGreen[sums[1]];
        const std::uint8_t newBlue = outBlue[sums[2]];
        pixels[2] = newRed;
        pixels[1] = newGreen;
        pixels[0] = newBlue;
    }
}

} // namespace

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
            // In exact arithmetic these two scales cancel in the product, so only the rounding of
            // the doubles depends on them.
            input.v[row].n[column] *= 1.0 / MaxEncodableXyz;
            inverse.v[row].n[column] *= MaxEncodableXyz;
        }
    // Maps source RGB through XYZ to sRGB RGB.
    _cmsMAT3per(&joined, &inverse, &input);
    // An identity matrix LittleCMS folds into the curves, a path of its own.
    if (_cmsMAT3isIdentity(&joined))
        return nullptr;

    auto shaper = std::make_unique<MatrixShaper>();
    std::int64_t largestInput = 0;
    for (int channel = 0; channel < 3; ++channel)
        for (int level = 0; level < 256; ++level) {
            const float value = cmsEvalToneCurveFloat(inputCurves[channel], float(level / 255.0));
            // Also refuses NaN; below 2^17 the 1.14 value stays below 2^31.
            if (!(std::fabs(value) < 131072.0f))
                return nullptr;
            const std::int32_t fixed = ToFixed14(value);
            shaper->input[std::size_t(channel)][std::size_t(level)] = fixed;
            largestInput = std::max<std::int64_t>(largestInput, std::abs(std::int64_t(fixed)));
        }
    for (int row = 0; row < 3; ++row) {
        // The rounding plus each |element| times the largest input bounds any sum; e.g. elements
        // of 0x4000 and inputs of 0x4000 give 3 * 2^28 + 0x2000, which is accepted.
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
        // A failed curve reversal is reported as lack of memory; the unique_ptr frees each
        // reversed curve once its table is filled.
        if (!inverseCurve)
            throw std::bad_alloc();
        std::vector<std::uint8_t>& table = shaper->output[std::size_t(channel)];
        table.resize(MatrixShaper::OutputLevels);
        for (int index = 0; index < MatrixShaper::OutputLevels; ++index) {
            // Entry i holds the curve at i / 16384, so the clamped sums 0 .. 0x4000 each find
            // their byte; a value of 1 becomes 65535 and then 255.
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
    // Null when the processor or the tables do not allow it; the lane loop then converts
    // everything.
    shaper->vectors = MatrixShaperVectorsFor(shaper->input, shaper->matrix, shaper->outputTables);
    return shaper;
}

void ConvertByMatrixShaper(const MatrixShaper& shaper, std::uint8_t* pixels, std::size_t pixelCount,
                           int pixelBytes, ShaperLoop loop) {
    // Four-byte pixels always take the lane loop.
    if (pixelBytes == 4) {
        ConvertByLanes<4>(shaper, pixels, pixelCount);
        return;
    }
    std::size_t converted = 0;
    // ConvertByVectors handles whole runs of 64 pixels and returns how many it did; e.g. of 1000
    // pixels it converts 960, and the lane loop converts the last 40 from byte 2880.
    if (shaper.vectors && loop == ShaperLoop::Fastest)
        converted = ConvertByVectors(*shaper.vectors, pixels, pixelCount);
    ConvertByLanes<3>(shaper, pixels + converted * 3, pixelCount - converted);
}
