#include "pictures/MatrixShaperVectors.h"

#include <algorithm>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The steps of the output table that one bucket can hold: its value at the bucket's start, and
// up to this many levels within the bucket where it rises by one.
constexpr int StepsPerBucket = 3;
constexpr int MostBuckets = 128;
constexpr int LastLevel = 16384;

// A colour's output level s (0 .. 16383, see below) has its bucket from its high byte h:
// bucket = (s + offset[h]) >> shift[h], the buckets of one h each 2^shift[h] levels wide. Within
// the bucket the value is base[bucket] plus one for each step[k][bucket] at or below s's low byte.
// A bucket with fewer steps has steps of 0, which every level reaches, and its base lowered by as
// many (the bytes wrap).
struct BucketTables {
    alignas(64) std::int16_t offset[64];
    alignas(64) std::int16_t shift[64];
    alignas(64) std::uint8_t base[MostBuckets];
    alignas(64) std::uint8_t step[StepsPerBucket][MostBuckets];
};

// The buckets of `table` (LastLevel + 1 levels), or false when it cannot be held so.
bool MakeBuckets(const std::uint8_t* table, BucketTables& buckets) {
    // Levels above 16383 are clamped to 16383, which must give what 16384 gives.
    if (table[LastLevel] != table[LastLevel - 1])
        return false;
    for (int level = 1; level < LastLevel; ++level)
        if (table[level] < table[level - 1])
            return false;
    const auto rises = [&](int first, int end) {
        int count = 0;
        for (int level = first + 1; level < end; ++level)
            count += table[level] - table[level - 1];
        return count;
    };
    int bucket = 0;
    for (int high = 0; high < 64; ++high) {
        const int start = high * 256;
        // The widest buckets whose rises fit.
        int shift = 8;
        for (; shift >= 0; --shift) {
            bool fits = true;
            for (int first = start; first < start + 256 && fits; first += 1 << shift)
                fits = rises(first, first + (1 << shift)) <= StepsPerBucket;
            if (fits)
                break;
        }
        if (shift < 0 || bucket + (256 >> shift) > MostBuckets)
            return false;
        buckets.shift[high] = std::int16_t(shift);
        buckets.offset[high] = std::int16_t(std::uint16_t((bucket << shift) - start));
        for (int first = start; first < start + 256; first += 1 << shift, ++bucket) {
            std::vector<std::uint8_t> steps;
            for (int level = first + 1; level < first + (1 << shift); ++level)
                for (int rise = table[level] - table[level - 1]; rise > 0; --rise)
                    steps.push_back(std::uint8_t(level - start));
            const int unused = StepsPerBucket - int(steps.size());
            buckets.base[bucket] = std::uint8_t(table[first] - unused);
            for (int k = 0; k < StepsPerBucket; ++k)
                buckets.step[k][bucket] = k < unused ? 0 : steps[std::size_t(k - unused)];
        }
    }
    std::fill(buckets.base + bucket, buckets.base + MostBuckets, 0);
    for (auto& step : buckets.step)
        std::fill(step + bucket, step + MostBuckets, 0);
    return true;
}

// Byte permutes that take a run of 64 B G R pixels apart into planes and put them back.
struct PlaneIndices {
    // Plane c's byte j is the run's byte 3j + c: from the first 128 bytes by `first`, else from the
    // last 64 by `last` where `fromLast` says so.
    alignas(64) std::uint8_t first[3][64];
    alignas(64) std::uint8_t last[3][64];
    std::uint64_t fromLast[3];
    // Output part q's byte i is pixel (64q + i) / 3 of plane (64q + i) % 3: of planes B and G by
    // `blueGreen`, else of plane R by `red` where `fromRed` says so.
    alignas(64) std::uint8_t blueGreen[3][64];
    alignas(64) std::uint8_t red[3][64];
    std::uint64_t fromRed[3];
    // The low bytes of two registers of 32 words each, in pixel order: word registers hold, in
    // each 128-bit lane k, pixels 16k .. 16k + 7 (the first) and 16k + 8 .. 16k + 15 (the second).
    alignas(64) std::uint8_t lowBytes[64];
};

PlaneIndices MakePlaneIndices() {
    PlaneIndices indices{};
    for (int plane = 0; plane < 3; ++plane)
        for (int pixel = 0; pixel < 64; ++pixel) {
            const int at = 3 * pixel + plane;
            indices.first[plane][pixel] = std::uint8_t(at < 128 ? at : 0);
            indices.last[plane][pixel] = std::uint8_t(at < 128 ? 0 : at - 128);
            if (at >= 128)
                indices.fromLast[plane] |= std::uint64_t(1) << pixel;
        }
    for (int part = 0; part < 3; ++part)
        for (int at = 0; at < 64; ++at) {
            const int byte = 64 * part + at;
            const int pixel = byte / 3;
            const int plane = byte % 3;
            indices.blueGreen[part][at] = std::uint8_t(plane == 0 ? pixel : 64 + pixel);
            indices.red[part][at] = std::uint8_t(pixel);
            if (plane == 2)
                indices.fromRed[part] |= std::uint64_t(1) << at;
        }
    for (int pixel = 0; pixel < 64; ++pixel) {
        const int lane = pixel / 16;
        const int within = pixel % 16;
        indices.lowBytes[pixel] =
            std::uint8_t(within < 8 ? 2 * (8 * lane + within) : 64 + 2 * (8 * lane + within - 8));
    }
    return indices;
}

const PlaneIndices& Indices() {
    static const PlaneIndices indices = MakePlaneIndices();
    return indices;
}

bool ProcessorHasVectors() {
#if defined(__x86_64__)
    static const bool has =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni");
    return has;
#else
    return false;
#endif
}

} // namespace

struct MatrixShaperVectors {
    // Each input channel's 1.14 values (R, G, B) as their low and their high bytes.
    alignas(64) std::uint8_t inputLow[3][256];
    alignas(64) std::uint8_t inputHigh[3][256];
    // For each output channel (R, G, B) the matrix row as two pairs of words, as the dot products
    // take them: (red, green) and (blue, the rounding 0x2000 times one). An element beyond a
    // signed word is the sum of two, the second in a second row of pairs (whose rounding is 0)
    // that only the rows which need it add.
    std::int32_t redGreen[2][3];
    std::int32_t blueRounding[2][3];
    bool twoParts[3];
    BucketTables buckets[3];
    // An output channel whose matrix row is 1.0 on the diagonal and 0 elsewhere, as Adobe RGB's
    // green is, is its input channel through two curves, one byte table: its sum is the input value
    // itself.
    bool direct[3];
    alignas(64) std::uint8_t directOutput[3][256];
};

void MatrixShaperVectorsDeleter::operator()(const MatrixShaperVectors* vectors) const {
    delete vectors;
}

MatrixShaperVectorsPtr
MatrixShaperVectorsFor(const std::array<std::array<std::int32_t, 256>, 3>& input,
                       const std::int32_t (&matrix)[3][3],
                       const std::array<const std::uint8_t*, 3>& output) {
    if (!ProcessorHasVectors())
        return nullptr;
    auto vectors = std::make_unique<MatrixShaperVectors>();
    for (std::size_t channel = 0; channel < 3; ++channel)
        for (std::size_t level = 0; level < 256; ++level) {
            const std::int32_t value = input[channel][level];
            if (value < 0 || value > 32767)
                return nullptr;
            vectors->inputLow[channel][level] = std::uint8_t(value & 0xFF);
            vectors->inputHigh[channel][level] = std::uint8_t(value >> 8);
        }
    const auto word = [](std::int32_t value) { return std::uint32_t(std::uint16_t(value)); };
    for (int row = 0; row < 3; ++row) {
        std::int32_t parts[2][3];
        for (int column = 0; column < 3; ++column) {
            const std::int32_t element = matrix[row][column];
            parts[0][column] = std::clamp(element, -32768, 32767);
            parts[1][column] = element - parts[0][column];
            if (parts[1][column] < -32768 || parts[1][column] > 32767)
                return nullptr;
        }
        for (int part = 0; part < 2; ++part) {
            vectors->redGreen[part][row] =
                std::int32_t(word(parts[part][1]) << 16 | word(parts[part][0]));
            vectors->blueRounding[part][row] =
                std::int32_t(word(part == 0 ? 0x2000 : 0) << 16 | word(parts[part][2]));
        }
        vectors->twoParts[row] = parts[1][0] != 0 || parts[1][1] != 0 || parts[1][2] != 0;
        vectors->direct[row] = true;
        for (int column = 0; column < 3; ++column)
            vectors->direct[row] &= matrix[row][column] == (column == row ? 0x4000 : 0);
        for (std::size_t level = 0; level < 256; ++level)
            vectors->directOutput[row][level] =
                output[std::size_t(row)]
                      [std::size_t(std::min(input[std::size_t(row)][level], 0x4000))];
        if (!MakeBuckets(output[std::size_t(row)], vectors->buckets[row]))
            return nullptr;
    }
    return MatrixShaperVectorsPtr(vectors.release());
}

#if defined(__x86_64__)

namespace {

#define CORVANTIS_VECTORS __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vnni")))

// Runs of this many pixels go through each step below in turn, through buffers that stay in the
// first-level cache; each step keeps its own tables in registers.
constexpr int BlocksPerRun = 16;

struct RunBuffers {
    alignas(64) std::int16_t inputWords[3][BlocksPerRun][2][32]; // R, G, B
    alignas(64) std::int16_t levels[3][BlocksPerRun][2][32];     // R, G, B
    alignas(64) std::uint8_t planes[3][BlocksPerRun][64];        // R, G, B
};

CORVANTIS_VECTORS __m512i Load(const void* from) {
    return _mm512_load_si512(from);
}

// Each input channel's levels through its curve, as words.
CORVANTIS_VECTORS void InputWords(const MatrixShaperVectors& vectors, const std::uint8_t* pixels,
                                  int blocks, RunBuffers& buffers) {
    const PlaneIndices& indices = Indices();
    for (int channel = 0; channel < 3; ++channel) {
        const int plane = 2 - channel; // B G R in memory
        const __m512i first = Load(indices.first[plane]);
        const __m512i last = Load(indices.last[plane]);
        const __mmask64 fromLast = indices.fromLast[plane];
        const std::uint8_t* low = vectors.inputLow[channel];
        const std::uint8_t* high = vectors.inputHigh[channel];
        const __m512i low0 = Load(low), low1 = Load(low + 64), low2 = Load(low + 128),
                      low3 = Load(low + 192);
        const __m512i high0 = Load(high), high1 = Load(high + 64), high2 = Load(high + 128),
                      high3 = Load(high + 192);
        const std::uint8_t* direct = vectors.directOutput[channel];
        const __m512i direct0 = Load(direct), direct1 = Load(direct + 64),
                      direct2 = Load(direct + 128), direct3 = Load(direct + 192);
        const std::uint8_t* block = pixels;
        for (int index = 0; index < blocks; ++index, block += 192) {
            const __m512i part0 = _mm512_loadu_si512(block);
            const __m512i part1 = _mm512_loadu_si512(block + 64);
            const __m512i part2 = _mm512_loadu_si512(block + 128);
            const __m512i levels = _mm512_mask_permutexvar_epi8(
                _mm512_permutex2var_epi8(part0, first, part1), fromLast, last, part2);
            // A permute of two registers reads 128 entries by the index's low seven bits; the
            // top bit picks the upper 128.
            const __mmask64 upper = _mm512_movepi8_mask(levels);
            const __m512i lowBytes =
                _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(low0, levels, low1),
                                       _mm512_permutex2var_epi8(low2, levels, low3));
            const __m512i highBytes =
                _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(high0, levels, high1),
                                       _mm512_permutex2var_epi8(high2, levels, high3));
            if (vectors.direct[channel])
                _mm512_store_si512(buffers.planes[channel][index],
                                   _mm512_mask_blend_epi8(
                                       upper, _mm512_permutex2var_epi8(direct0, levels, direct1),
                                       _mm512_permutex2var_epi8(direct2, levels, direct3)));
            _mm512_store_si512(buffers.inputWords[channel][index][0],
                               _mm512_unpacklo_epi8(lowBytes, highBytes));
            _mm512_store_si512(buffers.inputWords[channel][index][1],
                               _mm512_unpackhi_epi8(lowBytes, highBytes));
        }
    }
}

// The matrix in 1.14 fixed point, in 32-bit sums of word products as LittleCMS's, shifted and
// clamped to 0 .. 16383.
CORVANTIS_VECTORS void Levels(const MatrixShaperVectors& vectors, int blocks, RunBuffers& buffers) {
    const __m512i ones = _mm512_set1_epi16(1);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i top = _mm512_set1_epi16(LastLevel - 1);
    __m512i redGreen[2][3], blueRounding[2][3];
    for (int part = 0; part < 2; ++part)
        for (int row = 0; row < 3; ++row) {
            redGreen[part][row] = _mm512_set1_epi32(vectors.redGreen[part][row]);
            blueRounding[part][row] = _mm512_set1_epi32(vectors.blueRounding[part][row]);
        }
    for (int index = 0; index < blocks; ++index)
        for (int half = 0; half < 2; ++half) {
            const __m512i red = Load(buffers.inputWords[0][index][half]);
            const __m512i green = Load(buffers.inputWords[1][index][half]);
            const __m512i blue = Load(buffers.inputWords[2][index][half]);
            const __m512i pairs[2][2] = {
                {_mm512_unpacklo_epi16(red, green), _mm512_unpacklo_epi16(blue, ones)},
                {_mm512_unpackhi_epi16(red, green), _mm512_unpackhi_epi16(blue, ones)}};
            for (int row = 0; row < 3; ++row) {
                if (vectors.direct[row])
                    continue;
                __m512i sums[2];
                for (int side = 0; side < 2; ++side) {
                    // No sum passes 32 bits: MatrixShaperOf refuses tables where one could.
                    sums[side] = _mm512_dpwssd_epi32(
                        _mm512_dpwssd_epi32(zero, pairs[side][0], redGreen[0][row]), pairs[side][1],
                        blueRounding[0][row]);
                    if (vectors.twoParts[row])
                        sums[side] = _mm512_dpwssd_epi32(
                            _mm512_dpwssd_epi32(sums[side], pairs[side][0], redGreen[1][row]),
                            pairs[side][1], blueRounding[1][row]);
                    sums[side] = _mm512_maskz_srai_epi32(0xFFFF, sums[side], 14);
                }
                // Unsigned saturation clamps negative sums to 0.
                _mm512_store_si512(buffers.levels[row][index][half],
                                   _mm512_min_epu16(_mm512_packus_epi32(sums[0], sums[1]), top));
            }
        }
}

// Each level through its channel's output table, by its bucket.
CORVANTIS_VECTORS void OutputPlanes(const MatrixShaperVectors& vectors, int blocks,
                                    RunBuffers& buffers) {
    const __m512i lowBytes = Load(Indices().lowBytes);
    const __m512i one = _mm512_set1_epi8(1);
    for (int channel = 0; channel < 3; ++channel) {
        if (vectors.direct[channel])
            continue;
        const BucketTables& buckets = vectors.buckets[channel];
        const __m512i offset0 = Load(buckets.offset), offset1 = Load(buckets.offset + 32);
        const __m512i shift0 = Load(buckets.shift), shift1 = Load(buckets.shift + 32);
        const __m512i base0 = Load(buckets.base), base1 = Load(buckets.base + 64);
        __m512i step[StepsPerBucket][2];
        for (int k = 0; k < StepsPerBucket; ++k) {
            step[k][0] = Load(buckets.step[k]);
            step[k][1] = Load(buckets.step[k] + 64);
        }
        for (int index = 0; index < blocks; ++index) {
            __m512i levels[2], bucketWords[2];
            for (int half = 0; half < 2; ++half) {
                levels[half] = Load(buffers.levels[channel][index][half]);
                const __m512i high = _mm512_srli_epi16(levels[half], 8);
                bucketWords[half] = _mm512_srlv_epi16(
                    _mm512_add_epi16(levels[half],
                                     _mm512_permutex2var_epi16(offset0, high, offset1)),
                    _mm512_permutex2var_epi16(shift0, high, shift1));
            }
            const __m512i bucket =
                _mm512_permutex2var_epi8(bucketWords[0], lowBytes, bucketWords[1]);
            const __m512i low = _mm512_permutex2var_epi8(levels[0], lowBytes, levels[1]);
            __m512i value = _mm512_permutex2var_epi8(base0, bucket, base1);
            for (int k = 0; k < StepsPerBucket; ++k) {
                const __m512i at = _mm512_permutex2var_epi8(step[k][0], bucket, step[k][1]);
                value = _mm512_mask_add_epi8(value, _mm512_cmpge_epu8_mask(low, at), value, one);
            }
            _mm512_store_si512(buffers.planes[channel][index], value);
        }
    }
}

// The planes back into B G R pixels.
CORVANTIS_VECTORS void StorePixels(std::uint8_t* pixels, int blocks, const RunBuffers& buffers) {
    const PlaneIndices& indices = Indices();
    __m512i blueGreen[3], red[3];
    for (int part = 0; part < 3; ++part) {
        blueGreen[part] = Load(indices.blueGreen[part]);
        red[part] = Load(indices.red[part]);
    }
    for (int index = 0; index < blocks; ++index, pixels += 192) {
        const __m512i redPlane = Load(buffers.planes[0][index]);
        const __m512i greenPlane = Load(buffers.planes[1][index]);
        const __m512i bluePlane = Load(buffers.planes[2][index]);
        for (int part = 0; part < 3; ++part)
            _mm512_storeu_si512(
                pixels + 64 * part,
                _mm512_mask_permutexvar_epi8(
                    _mm512_permutex2var_epi8(bluePlane, blueGreen[part], greenPlane),
                    indices.fromRed[part], red[part], redPlane));
    }
}

} // namespace

std::size_t ConvertByVectors(const MatrixShaperVectors& vectors, std::uint8_t* pixels,
                             std::size_t pixelCount) {
    RunBuffers buffers;
    const std::size_t blockCount = pixelCount / 64;
    for (std::size_t done = 0; done < blockCount;) {
        const int blocks = int(std::min<std::size_t>(BlocksPerRun, blockCount - done));
        std::uint8_t* run = pixels + done * 192;
        InputWords(vectors, run, blocks, buffers);
        Levels(vectors, blocks, buffers);
        OutputPlanes(vectors, blocks, buffers);
        StorePixels(run, blocks, buffers);
        done += std::size_t(blocks);
    }
    return blockCount * 64;
}

#else

std::size_t ConvertByVectors(const MatrixShaperVectors&, std::uint8_t*, std::size_t) {
    return 0;
}

#endif
