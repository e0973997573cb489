// Turning a decoded picture upright by its EXIF orientation (pictures/ExifOrientation.h): the eight
// moves of the EXIF values, pixel for pixel, for bitmaps of every format.
#pragma once

#include "pictures/Bitmap.h"

#include <cstdint>

// True for the orientations whose upright picture is the stored one on its side (5 to 8): its
// width is the stored height and its height the stored width.
bool OrientationSwapsSides(int orientation);

// Moves the bitmap's pixels as `orientation` says, so that the bitmap shows the upright picture;
// format and palette stay. Orientations 2 to 4 move the pixels within the bitmap's own storage
// (detached first when shared with a copy); 5 to 8 give the bitmap new storage of the swapped size.
// A value outside 2 to 8 (1 among them) leaves the bitmap as it is. Throws EOutOfResources,
// changing nothing, when the new storage cannot be had.
void ApplyOrientation(TBitmap& bitmap, int orientation);

// The instructions that turn pixels on their side, narrowest first: OrientBand uses the widest
// this processor has, or narrower ones where a caller asks, as tests that compare them do. Every
// choice gives the same pixels.
enum class TurnInstructions { Portable, Ssse3, Avx512 };

// True for the orientations whose upright rows are the stored rows mirrored (2 and 3), and for
// those whose upright rows are the stored rows from the bottom up (3 and 4).
bool OrientationMirrorsRows(int orientation);
bool OrientationFlipsRows(int orientation);

// Mirrors a row of `width` pixels of bytesPerPixel (1, 3 or 4) bytes in place.
void MirrorRowInPlace(std::uint8_t* row, int width, int bytesPerPixel,
                      TurnInstructions instructions = TurnInstructions::Avx512);

// For a picture decoded in bands: copies rows firstRow .. firstRow + bandHeight - 1 of a stored
// picture of storedWidth x storedHeight pixels of bytesPerPixel (1, 3 or 4) bytes to their places
// in the upright picture, whose row starts are `uprightRows` (OrientationSwapsSides: storedWidth
// rows of storedHeight pixels, else storedHeight rows of storedWidth pixels). The bands of one
// picture write disjoint pixels, so threads may place different bands of it at once; the quarter
// turns write past the caches (non-temporal stores), ordered before the function returns. The
// caller keeps every row within its picture; an orientation outside 1 to 8 counts as 1.
void OrientBand(const std::uint8_t* const* bandRows, int firstRow, int bandHeight, int storedWidth,
                int storedHeight, int bytesPerPixel, std::uint8_t* const* uprightRows,
                int orientation, TurnInstructions instructions = TurnInstructions::Avx512);
