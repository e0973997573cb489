#include "pictures/Orientation.h"

#include "pictures/ExifOrientation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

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

// Row `top` takes row `bottom` mirrored and the other way round: half a turn of two rows at once.
template <int N> void SwapRowsMirrored(std::uint8_t* top, std::uint8_t* bottom, int width) {
    for (int x = 0; x < width; ++x)
        SwapPixels<N>(top + x * N, bottom + (width - 1 - x) * N);
}

template <int N> void CopyRowMirrored(std::uint8_t* to, const std::uint8_t* from, int width) {
    for (int x = 0; x < width; ++x)
        CopyPixel<N>(to + x * N, from + (width - 1 - x) * N);
}

// Orientations 2 to 4 within the bitmap's own storage.
void MirrorInPlace(TBitmap& bitmap, int orientation) {
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    const std::size_t rowBytes = bitmap.RowBytes();
    ForPixelBytes(TBitmap::BytesPerPixel(bitmap.PixelFormat()), [&](auto pixelBytes) {
        constexpr int N = decltype(pixelBytes)::value;
        for (int top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
            std::uint8_t* topRow = bitmap.ScanLine(top);
            std::uint8_t* bottomRow = bitmap.ScanLine(bottom);
            if (orientation == OrientationMirrorHorizontal) {
                MirrorRow<N>(topRow, width);
                if (top != bottom)
                    MirrorRow<N>(bottomRow, width);
            } else if (orientation == OrientationMirrorVertical) {
                std::swap_ranges(topRow, topRow + rowBytes, bottomRow);
            } else if (top == bottom) {
                MirrorRow<N>(topRow, width);
            } else {
                SwapRowsMirrored<N>(topRow, bottomRow, width);
            }
        }
    });
}

// The stored rows of a band as upright rows (orientations 1 to 4).
template <int N>
void PlaceRows(const std::uint8_t* const* bandRows, int firstRow, int bandHeight, int width,
               int height, std::uint8_t* const* uprightRows, int orientation) {
    const bool mirrored =
        orientation == OrientationMirrorHorizontal || orientation == OrientationRotate180;
    const bool flipped =
        orientation == OrientationRotate180 || orientation == OrientationMirrorVertical;
    for (int index = 0; index < bandHeight; ++index) {
        const int row = firstRow + index;
        std::uint8_t* to = uprightRows[flipped ? height - 1 - row : row];
        if (mirrored)
            CopyRowMirrored<N>(to, bandRows[index], width);
        else
            std::memcpy(to, bandRows[index], std::size_t(width) * N);
    }
}

// Square tiles of this many pixels a side keep both the rows read and the rows written of one
// tile in the first-level cache, so that a column read across rows does not miss on every pixel.
constexpr int TileSide = 64;

// The stored rows of a band as upright columns (orientations 5 to 8): upright pixel (x, y) is
// stored pixel (y, x) with the stored column counted from the right for 7 and 8 and the stored row
// from the bottom for 6 and 7.
template <int N>
void PlaceColumns(const std::uint8_t* const* bandRows, int firstRow, int bandHeight, int width,
                  int height, std::uint8_t* const* uprightRows, int orientation) {
    const bool columnsFromRight =
        orientation == OrientationTransverse || orientation == OrientationRotate270Clockwise;
    const bool rowsFromBottom =
        orientation == OrientationRotate90Clockwise || orientation == OrientationTransverse;
    // The upright columns this band fills, and the stored row of each.
    const int firstColumn = rowsFromBottom ? height - firstRow - bandHeight : firstRow;
    const auto storedRow = [&](int column) {
        return bandRows[(rowsFromBottom ? height - 1 - column : column) - firstRow];
    };
    std::array<const std::uint8_t*, TileSide> tileRows{};
    for (int left = firstColumn; left < firstColumn + bandHeight; left += TileSide) {
        const int right = std::min(left + TileSide, firstColumn + bandHeight);
        for (int column = left; column < right; ++column)
            tileRows[column - left] = storedRow(column);
        for (int top = 0; top < width; top += TileSide) {
            const int bottom = std::min(top + TileSide, width);
            for (int row = top; row < bottom; ++row) {
                const std::size_t storedOffset =
                    std::size_t(columnsFromRight ? width - 1 - row : row) * N;
                std::uint8_t* to = uprightRows[row] + std::size_t(left) * N;
                for (int column = 0; column < right - left; ++column)
                    CopyPixel<N>(to + column * N, tileRows[column] + storedOffset);
            }
        }
    }
}

} // namespace

bool OrientationSwapsSides(int orientation) {
    return orientation >= OrientationTranspose && orientation <= OrientationRotate270Clockwise;
}

void OrientBand(const std::uint8_t* const* bandRows, int firstRow, int bandHeight, int storedWidth,
                int storedHeight, int bytesPerPixel, std::uint8_t* const* uprightRows,
                int orientation) {
    ForPixelBytes(bytesPerPixel, [&](auto pixelBytes) {
        constexpr int N = decltype(pixelBytes)::value;
        if (OrientationSwapsSides(orientation))
            PlaceColumns<N>(bandRows, firstRow, bandHeight, storedWidth, storedHeight, uprightRows,
                            orientation);
        else
            PlaceRows<N>(bandRows, firstRow, bandHeight, storedWidth, storedHeight, uprightRows,
                         orientation);
    });
}

void ApplyOrientation(TBitmap& bitmap, int orientation) {
    if (orientation < OrientationMirrorHorizontal || orientation > OrientationRotate270Clockwise)
        return;
    if (!OrientationSwapsSides(orientation)) {
        MirrorInPlace(bitmap, orientation);
        return;
    }
    TBitmap upright;
    upright.SetPixelFormat(bitmap.PixelFormat());
    upright.SetPalette(bitmap.Palette());
    upright.SetSizeForOverwrite(bitmap.Height(), bitmap.Width());
    const TBitmap& stored = bitmap;
    std::vector<const std::uint8_t*> storedRows(std::size_t(stored.Height()));
    for (int row = 0; row < stored.Height(); ++row)
        storedRows[std::size_t(row)] = stored.ScanLine(row);
    std::vector<std::uint8_t*> uprightRows(std::size_t(upright.Height()));
    for (int row = 0; row < upright.Height(); ++row)
        uprightRows[std::size_t(row)] = upright.ScanLine(row);
    OrientBand(storedRows.data(), 0, stored.Height(), stored.Width(), stored.Height(),
               TBitmap::BytesPerPixel(stored.PixelFormat()), uprightRows.data(), orientation);
    bitmap.Assign(&upright);
}
