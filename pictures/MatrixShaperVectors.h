// The matrix/shaper evaluation of pictures/MatrixShaper.h in 512-bit vectors, 64 pixels at a time,
// on processors with AVX-512 byte permutes (VBMI) and word dot products (VNNI). Every table
// lookup is a byte permute from registers instead of a load a pixel: the input curves as two
// byte tables (low and high byte of each 1.14 value), and sRGB's inverse curve of 16384 levels
// as at most 128 buckets of levels, each with the curve's value at its start and the levels
// within it where the value steps up (at most three). An output channel whose matrix row only
// passes its own input on, as Adobe RGB's green does on its way to sRGB, is one byte table of its
// input level.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

struct MatrixShaperVectors;

struct MatrixShaperVectorsDeleter {
    void operator()(const MatrixShaperVectors* vectors) const;
};
using MatrixShaperVectorsPtr =
    std::unique_ptr<const MatrixShaperVectors, MatrixShaperVectorsDeleter>;

// The vector tables for the input tables (R, G, B), the matrix (rows R, G, B) and the output
// tables (R, G, B, of 16385 levels each), or null when this processor lacks the instructions or
// when the vectors could not give the tables' very bytes: an input value outside 0 .. 32767, a
// matrix element beyond the sum of two signed 16-bit words, or an output table that falls anywhere,
// differs between its last two levels or needs more than 128 buckets.
MatrixShaperVectorsPtr
MatrixShaperVectorsFor(const std::array<std::array<std::int32_t, 256>, 3>& input,
                       const std::int32_t (&matrix)[3][3],
                       const std::array<const std::uint8_t*, 3>& output);

// Converts the first pixelCount / 64 * 64 of `pixelCount` B G R pixels in place, giving the bytes
// of the tables they were made from; returns how many it converted. Safe on disjoint pixels from
// several threads at once.
std::size_t ConvertByVectors(const MatrixShaperVectors& vectors, std::uint8_t* pixels,
                             std::size_t pixelCount);
