// The evaluation of an 8-bit transform from a matrix/shaper RGB profile to sRGB that LittleCMS
// makes (its matrix-shaper optimisation), as tables of this program's own: each input level
// through its channel's tone curve to 1.14 fixed point, a 3 x 3 matrix in 1.14 fixed point, and
// each result, clipped to 0 .. 0x4000, through a table of sRGB's inverse tone curve. Made from the
// same tags, curves and arithmetic, so that it gives LittleCMS's very bytes, in loops without the
// per-pixel calls of cmsDoTransform, which take most of its time.
#pragma once

#include "pictures/MatrixShaperVectors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <lcms2.h>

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
    // The same evaluation in wide vectors, where the processor has them and the tables allow.
    MatrixShaperVectorsPtr vectors;
};

// The tables for the relative colorimetric transform from `source` to `srgb`, or null when
// LittleCMS would not evaluate it so, or when the fixed-point sums could overflow. Throws
// std::bad_alloc when memory runs out.
std::unique_ptr<MatrixShaper> MatrixShaperOf(cmsHPROFILE source, cmsHPROFILE srgb);

// Which loop converts: the fastest this processor has, or the one that runs everywhere.
enum class ShaperLoop { Fastest, Portable };

// Converts `pixelCount` pixels in place, B G R and for `pixelBytes` 4 a fourth byte that stays.
// Every loop gives the same bytes. Safe on disjoint pixels from several threads at once.
void ConvertByMatrixShaper(const MatrixShaper& shaper, std::uint8_t* pixels, std::size_t pixelCount,
                           int pixelBytes, ShaperLoop loop = ShaperLoop::Fastest);
