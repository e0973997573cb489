#include "pictures/Orientation.h"

#include "pictures/ExifOrientation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Pixels of N bytes are moved as whole values of that size, which the compiler turns into single
// loads and stores.
template <int N> void CopyPixel(std::uint8_t* to, const std::uint8_t* from) {
    std::memcpy(to, from, N);
}

template <int N> void SwapPixels(std::uint8_t* first, std::uint8_t* second) {
    std::uint8_t kept[N];
    std::memcpy(kept, first, N);
    std::memcpy(first, second, N);
    std::memcpy(second, kept, N);
}

// Calls work(std::integral_constant<int, N>) for the pixel size N of 1, 3 or 4 bytes.
template <typename Work> void ForPixelBytes(int bytesPerPixel, Work work) {
    switch (bytesPerPixel) {
    case 1:
        work(std::integral_constant<int, 1>());
        break;
    case 3:
        work(std::integral_constant<int, 3>());
        break;
    default:
        work(std::integral_constant<int, 4>());
        break;
    }
}

template <int N> void MirrorRow(std::uint8_t* row, int width) {
    for (int left = 0, right = width - 1; left < right; ++left, --right)
        SwapPixels<N>(row + left * N, row + right * N);
}

template <int N> void CopyRowMirrored(std::uint8_t* to, const std::uint8_t* from, int width) {
    for (int x = 0; x < width; ++x)
        CopyPixel<N>(to + x * N, from + (width - 1 - x) * N);
}

// The stored rows of a band as upright rows (orientations 1 to 4).
template <int N>
void PlaceRows(const std::uint8_t* const* bandRows, int firstRow, int bandHeight, int width,
               int height, std::uint8_t* const* uprightRows, int orientation) {
    for (int index = 0; index < bandHeight; ++index) {
        const int row = firstRow + index;
        std::uint8_t* to = uprightRows[OrientationFlipsRows(orientation) ? height - 1 - row : row];
        if (OrientationMirrorsRows(orientation))
            CopyRowMirrored<N>(to, bandRows[index], width);
        else
            std::memcpy(to, bandRows[index], std::size_t(width) * N);
    }
}

// Square tiles of this many pixels a side keep both the rows read and the rows written of one
// tile in the first-level cache, so that a column read across rows does not miss on every pixel.
constexpr int TileSide = 64;

// A tile being turned: its upright rows are filled from the stored rows `from` (one a tile
// column), upright row `row` from stored column firstColumn + row * step (step 1 or -1) of a
// stored picture `width` pixels wide. Each upright row of the buffer has TileSpare bytes to
// spare after its last pixel.
constexpr std::size_t TileSpare = 16;
struct TileTurn {
    std::uint8_t* to;
    std::size_t rowBytes;
    const std::uint8_t* const* from;
    int columns;
    int rows;
    int firstColumn;
    int step;
    int width;
};

// Fills the tile a pixel at a time, but for the tile columns before `doneColumns` of the upright
// rows from `doneRows` to `endOfDone`.
template <int N>
void TurnPixels(const TileTurn& turn, int doneRows = 0, int endOfDone = 0, int doneColumns = 0) {
    for (int row = 0; row < turn.rows; ++row) {
        const int first = row >= doneRows && row < endOfDone ? doneColumns : 0;
        const std::size_t offset = std::size_t(turn.firstColumn + row * turn.step) * N;
        std::uint8_t* to = turn.to + turn.rowBytes * std::size_t(row);
        for (int column = first; column < turn.columns; ++column)
            CopyPixel<N>(to + column * N, turn.from[column] + offset);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Turns blocks of 4 x 4 three-byte pixels with byte shuffles: each stored row's four pixels
// widened to four bytes, the 4 x 4 block of those transposed, and each upright row narrowed back.
// Stored pixels are read 16 bytes at a time, so blocks whose read would run past a stored row's
// end are left (with the rows and columns past the last whole block) to TurnPixels.
__attribute__((target("ssse3"))) void TurnBlocks(const TileTurn& turn) {
    const bool reversed = turn.step < 0;
    // Widening puts upright row k's pixel in lane k: stored pixel k, or 3 - k when reversed.
    const __m128i widen = reversed
                              ? _mm_setr_epi8(9, 10, 11, -1, 6, 7, 8, -1, 3, 4, 5, -1, 0, 1, 2, -1)
                              : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const int wholeRows = turn.rows / 4 * 4;
    const int wholeColumns = turn.columns / 4 * 4;
    int doneRows = wholeRows;
    int endOfDone = 0;
    for (int blockRows = 0; blockRows < wholeRows; blockRows += 4) {
        const int lowest = turn.firstColumn + (reversed ? blockRows + 3 : blockRows) * turn.step;
        if (lowest + 6 > turn.width)
            continue;
        // The blocks that can be read lie in one run of rows.
        doneRows = std::min(doneRows, blockRows);
        endOfDone = blockRows + 4;
        const std::size_t offset = std::size_t(lowest) * 3;
        std::uint8_t* to = turn.to + turn.rowBytes * std::size_t(blockRows);
        for (int column = 0; column < wholeColumns; column += 4) {
            __m128i lanes[4];
            for (int index = 0; index < 4; ++index)
                lanes[index] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                    turn.from[column + index] + offset)),
                                                widen);
            const __m128i low01 = _mm_unpacklo_epi32(lanes[0], lanes[1]);
            const __m128i high01 = _mm_unpackhi_epi32(lanes[0], lanes[1]);
            const __m128i low23 = _mm_unpacklo_epi32(lanes[2], lanes[3]);
            const __m128i high23 = _mm_unpackhi_epi32(lanes[2], lanes[3]);
            const __m128i upright[4] = {
                _mm_unpacklo_epi64(low01, low23), _mm_unpackhi_epi64(low01, low23),
                _mm_unpacklo_epi64(high01, high23), _mm_unpackhi_epi64(high01, high23)};
            for (int index = 0; index < 4; ++index)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + turn.rowBytes * index +
                                                            std::size_t(column) * 3),
                                 _mm_shuffle_epi8(upright[index], narrow));
        }
    }
    TurnPixels<3>(turn, doneRows, endOfDone, wholeColumns);
}
#endif

#if defined(__x86_64__)
// The byte permutes of TurnWideBlocks: in stage k, registers a and b = a + 2^k of each pair swap
// the pixels whose slot differs from the register in bit k, so that after four stages the pixel
// of register r, slot c is in register c, slot r. For a reversed turn the first stage also reads
// each register's slots backwards.
struct WideStages {
    alignas(64) std::uint8_t index[2][4][2][64]; // reversed, stage, a or b, byte
};

WideStages MakeWideStages() {
    WideStages stages{};
    for (int reversed = 0; reversed < 2; ++reversed)
        for (int stage = 0; stage < 4; ++stage) {
            const int bit = 1 << stage;
            const auto slot = [&](int c) { return reversed && stage == 0 ? 15 - c : c; };
            for (int c = 0; c < 16; ++c)
                for (int byte = 0; byte < 3; ++byte) {
                    const bool kept = (c & bit) == 0;
                    // Bytes below 64 come from register a, the others from register b.
                    stages.index[reversed][stage][0][3 * c + byte] =
                        std::uint8_t(kept ? 3 * slot(c) + byte : 64 + 3 * slot(c ^ bit) + byte);
                    stages.index[reversed][stage][1][3 * c + byte] =
                        std::uint8_t(kept ? 3 * slot(c ^ bit) + byte : 64 + 3 * slot(c) + byte);
                }
        }
    return stages;
}

// Turns blocks of 16 x 16 three-byte pixels, each stored row's 16 pixels in one 512-bit register,
// by four stages of byte permutes of register pairs; the rows and columns past the last whole
// block are left to TurnPixels.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void TurnWideBlocks(const TileTurn& turn) {
    static const WideStages stages = MakeWideStages();
    const int reversed = turn.step < 0 ? 1 : 0;
    __m512i index[4][2];
    for (int stage = 0; stage < 4; ++stage)
        for (int side = 0; side < 2; ++side)
            index[stage][side] = _mm512_load_si512(stages.index[reversed][stage][side]);
    constexpr __mmask64 Pixels = (std::uint64_t(1) << 48) - 1;
    const int wholeRows = turn.rows / 16 * 16;
    const int wholeColumns = turn.columns / 16 * 16;
    for (int blockRows = 0; blockRows < wholeRows; blockRows += 16) {
        const int lowest = turn.firstColumn + (reversed ? blockRows + 15 : blockRows) * turn.step;
        const std::size_t offset = std::size_t(lowest) * 3;
        std::uint8_t* to = turn.to + turn.rowBytes * std::size_t(blockRows);
        for (int column = 0; column < wholeColumns; column += 16) {
            // Masked loads read no byte past the 16 pixels, so no row's end is overrun.
            // Unrolled whole, so that the sixteen rows stay in registers.
            __m512i rows[16];
#pragma GCC unroll 16
            for (int row = 0; row < 16; ++row)
                rows[row] = _mm512_maskz_loadu_epi8(Pixels, turn.from[column + row] + offset);
#pragma GCC unroll 4
            for (int stage = 0; stage < 4; ++stage) {
                const int bit = 1 << stage;
#pragma GCC unroll 16
                for (int a = 0; a < 16; ++a) {
                    if ((a & bit) != 0)
                        continue;
                    const __m512i first =
                        _mm512_permutex2var_epi8(rows[a], index[stage][0], rows[a + bit]);
                    rows[a + bit] =
                        _mm512_permutex2var_epi8(rows[a], index[stage][1], rows[a + bit]);
                    rows[a] = first;
                }
            }
#pragma GCC unroll 16
            for (int row = 0; row < 16; ++row)
                _mm512_mask_storeu_epi8(to + turn.rowBytes * std::size_t(row) +
                                            std::size_t(column) * 3,
                                        Pixels, rows[row]);
        }
    }
    TurnPixels<3>(turn, 0, wholeRows, wholeColumns);
}
#endif

// The widest instructions this processor has for turning three-byte pixels.
TurnInstructions WidestInstructions() {
#if defined(__x86_64__)
    static const TurnInstructions widest =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                __builtin_cpu_supports("avx512vbmi")
            ? TurnInstructions::Avx512
        : __builtin_cpu_supports("ssse3") ? TurnInstructions::Ssse3
                                          : TurnInstructions::Portable;
    return widest;
#elif defined(__i386__)
    static const TurnInstructions widest =
        __builtin_cpu_supports("ssse3") ? TurnInstructions::Ssse3 : TurnInstructions::Portable;
    return widest;
#else
    return TurnInstructions::Portable;
#endif
}

#if defined(__x86_64__)
// Mirrors a row of three-byte pixels 16 pixels at a time from both ends, each run reversed by one
// byte permute; the middle, under 32 pixels, is left to MirrorRow.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MirrorWideRow(std::uint8_t* row,
                                                                          int width) {
    alignas(64) std::uint8_t reverse[64] = {};
    for (int pixel = 0; pixel < 16; ++pixel)
        for (int byte = 0; byte < 3; ++byte)
            reverse[3 * pixel + byte] = std::uint8_t(3 * (15 - pixel) + byte);
    const __m512i reversed = _mm512_load_si512(reverse);
    constexpr __mmask64 Pixels = (std::uint64_t(1) << 48) - 1;
    int left = 0;
    int right = width;
    for (; right - left >= 32; left += 16, right -= 16) {
        std::uint8_t* leftRun = row + std::size_t(left) * 3;
        std::uint8_t* rightRun = row + std::size_t(right - 16) * 3;
        const __m512i leftPixels = _mm512_maskz_loadu_epi8(Pixels, leftRun);
        const __m512i rightPixels = _mm512_maskz_loadu_epi8(Pixels, rightRun);
        _mm512_mask_storeu_epi8(leftRun, Pixels,
                                _mm512_maskz_permutexvar_epi8(Pixels, reversed, rightPixels));
        _mm512_mask_storeu_epi8(rightRun, Pixels,
                                _mm512_maskz_permutexvar_epi8(Pixels, reversed, leftPixels));
    }
    MirrorRow<3>(row + std::size_t(left) * 3, right - left);
}
#endif

template <int N> void TurnTile(const TileTurn& turn, TurnInstructions instructions) {
    if (N == 3) {
        switch (std::min(instructions, WidestInstructions())) {
#if defined(__x86_64__)
        case TurnInstructions::Avx512:
            TurnWideBlocks(turn);
            return;
#endif
#if defined(__x86_64__) || defined(__i386__)
        case TurnInstructions::Ssse3:
            TurnBlocks(turn);
            return;
#endif
        default:
            break;
        }
    }
    TurnPixels<N>(turn);
}

// Copies `bytes` bytes to memory that nothing will read soon: the whole cache lines of the run
// bypass the caches (non-temporal stores), so the processor neither reads lines it is about to
// overwrite nor evicts the tile being turned. Callers end their writes with FinishStreaming.
void StreamBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
#if defined(__SSE2__)
    // Lines written in part are written through the cache: a partial line streamed out costs the
    // memory a read and a write of its own.
    constexpr std::size_t Line = 64;
    const std::size_t head = (Line - reinterpret_cast<std::uintptr_t>(to) % Line) % Line;
    const std::size_t lines = bytes > head ? (bytes - head) / Line : 0;
    if (lines == 0) {
        std::memcpy(to, from, bytes);
        return;
    }
    std::memcpy(to, from, head);
    std::size_t at = head;
    for (const std::size_t end = head + lines * Line; at < end; at += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
    std::memcpy(to + at, from + at, bytes - at);
#else
    std::memcpy(to, from, bytes);
#endif
}

// Orders the non-temporal stores before whatever the thread writes next, such as the release of a
// lock that hands the pixels to another thread.
void FinishStreaming() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// The stored rows of a band as upright columns (orientations 5 to 8): upright pixel (x, y) is
// stored pixel (y, x) with the stored column counted from the right for 7 and 8 and the stored row
// from the bottom for 6 and 7. Each tile is turned into a buffer in the first-level cache and
// streamed from there to the upright rows, whose lines of one tile lie a row apart in memory.
template <int N>
void PlaceColumns(const std::uint8_t* const* bandRows, int firstRow, int bandHeight, int width,
                  int height, std::uint8_t* const* uprightRows, int orientation,
                  TurnInstructions instructions) {
    const bool columnsFromRight =
        orientation == OrientationTransverse || orientation == OrientationRotate270Clockwise;
    const bool rowsFromBottom =
        orientation == OrientationRotate90Clockwise || orientation == OrientationTransverse;
    // The upright columns this band fills, and the stored row of each.
    const int firstColumn = rowsFromBottom ? height - firstRow - bandHeight : firstRow;
    const auto storedRow = [&](int column) {
        return bandRows[(rowsFromBottom ? height - 1 - column : column) - firstRow];
    };
    constexpr std::size_t TileRowBytes = TileSide * N + TileSpare;
    std::array<std::uint8_t, TileRowBytes * TileSide> tile;
    std::array<const std::uint8_t*, TileSide> tileRows{};
    for (int left = firstColumn; left < firstColumn + bandHeight; left += TileSide) {
        const int columns = std::min(left + TileSide, firstColumn + bandHeight) - left;
        for (int column = 0; column < columns; ++column)
            tileRows[std::size_t(column)] = storedRow(left + column);
        for (int top = 0; top < width; top += TileSide) {
            const int rows = std::min(top + TileSide, width) - top;
            TurnTile<N>({tile.data(), TileRowBytes, tileRows.data(), columns, rows,
                         columnsFromRight ? width - 1 - top : top, columnsFromRight ? -1 : 1,
                         width},
                        instructions);
            for (int row = 0; row < rows; ++row)
                StreamBytes(uprightRows[top + row] + std::size_t(left) * N,
                            tile.data() + TileRowBytes * std::size_t(row),
                            std::size_t(columns) * N);
        }
    }
    FinishStreaming();
}

} // namespace

bool OrientationSwapsSides(int orientation) {
    return orientation >= OrientationTranspose && orientation <= OrientationRotate270Clockwise;
}

bool OrientationMirrorsRows(int orientation) {
    return orientation == OrientationMirrorHorizontal || orientation == OrientationRotate180;
}

bool OrientationFlipsRows(int orientation) {
    return orientation == OrientationRotate180 || orientation == OrientationMirrorVertical;
}

void MirrorRowInPlace(std::uint8_t* row, int width, int bytesPerPixel,
                      TurnInstructions instructions) {
#if defined(__x86_64__)
    if (bytesPerPixel == 3 &&
        std::min(instructions, WidestInstructions()) == TurnInstructions::Avx512) {
        MirrorWideRow(row, width);
        return;
    }
#endif
    ForPixelBytes(bytesPerPixel,
                  [&](auto pixelBytes) { MirrorRow<decltype(pixelBytes)::value>(row, width); });
}

void OrientBand(const std::uint8_t* const* bandRows, int firstRow, int bandHeight, int storedWidth,
                int storedHeight, int bytesPerPixel, std::uint8_t* const* uprightRows,
                int orientation, TurnInstructions instructions) {
    ForPixelBytes(bytesPerPixel, [&](auto pixelBytes) {
        constexpr int N = decltype(pixelBytes)::value;
        if (OrientationSwapsSides(orientation))
            PlaceColumns<N>(bandRows, firstRow, bandHeight, storedWidth, storedHeight, uprightRows,
                            orientation, instructions);
        else
            PlaceRows<N>(bandRows, firstRow, bandHeight, storedWidth, storedHeight, uprightRows,
                         orientation);
    });
}

void ApplyOrientation(TBitmap& bitmap, int orientation) {
    if (orientation < OrientationMirrorHorizontal || orientation > OrientationRotate270Clockwise)
        return;
    const int pixelBytes = TBitmap::BytesPerPixel(bitmap.PixelFormat());
    if (!OrientationSwapsSides(orientation)) {
        // Within the bitmap's own storage.
        std::vector<std::uint8_t*> rows = bitmap.RowStarts();
        if (OrientationFlipsRows(orientation))
            for (std::size_t top = 0, bottom = rows.size(); top + 1 < bottom; ++top, --bottom)
                std::swap_ranges(rows[top], rows[top] + bitmap.RowBytes(), rows[bottom - 1]);
        if (OrientationMirrorsRows(orientation))
            for (std::uint8_t* row : rows)
                MirrorRowInPlace(row, bitmap.Width(), pixelBytes);
        return;
    }
    TBitmap upright;
    upright.SetPixelFormat(bitmap.PixelFormat());
    upright.SetPalette(bitmap.Palette());
    upright.SetSizeForOverwrite(bitmap.Height(), bitmap.Width());
    const TBitmap& stored = bitmap;
    OrientBand(stored.RowStarts().data(), 0, stored.Height(), stored.Width(), stored.Height(),
               pixelBytes, upright.RowStarts().data(), orientation);
    bitmap.Assign(&upright);
}
