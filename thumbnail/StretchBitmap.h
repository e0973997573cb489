// Halftone stretching: how a picture is scaled into its thumbnail, whole or in parts.
// StretchBitmap for a source whose rows are all written; StretchAsRowsArrive while one decoder is
// writing them from the top; StretchChosenRows for parts of a source that several decoders write.
#pragma once

#include "pictures/Bitmap.h"

#include <functional>
#include <memory>

// Draws the whole of `source` onto the whole of `target`, scaled to the target's size, which the
// caller sets beforehand; the target's size never changes.
//
// Each axis is scaled on its own. Along an axis that shrinks (or keeps its size), a target pixel
// is the area-weighted average of the source pixels it covers, a partly covered pixel counting by
// the fraction covered. Along an axis that grows, it is the linear interpolation between the two
// source pixels nearest to its centre (pixel centres aligned, edges clamped). Both axes are
// combined with exact integer weights and each channel is rounded to nearest once, at the end.
//
// Sources in the device, 24-bit and 8-bit (palette) formats are read; palette indices beyond the
// palette read as black. The target is written in the device format (B, G, R, 255) or the 24-bit
// format, as it is; an 8-bit target is first converted to the device format. An empty target or an
// empty source draws nothing. Throws EOutOfMemory when the working rows cannot be allocated.
void StretchBitmap(TBitmap& target, const TBitmap& source);

// Draws the rows of `target` that StretchBitmap(target, source) draws and that `draws` accepts (it
// is given the target row, the first source row that row reads and the one after its last),
// leaving the others as they are; the target keeps its size and must not be 8-bit. For a
// thumbnail drawn in parts from parts of a picture written at different times (the rendering's
// ThumbnailInBands). Throws EOutOfMemory as StretchBitmap does.
void StretchChosenRows(TBitmap& target, const TBitmap& source,
                       const std::function<bool(int row, int first, int end)>& draws);

// StretchBitmap one band at a time, for a source whose rows are still being written from the top
// (a decoder's output, as the rendering's ThumbnailWhileDecoding draws it): the work of each
// target row is done while the rows it reads are fresh.
// Once Draw has been given every source row, the target holds exactly what StretchBitmap gives.
// Both bitmaps keep their size and format, and the source its palette, from the making on; both
// must outlive the object. Throws EOutOfMemory as StretchBitmap does.
class StretchAsRowsArrive {
public:
    StretchAsRowsArrive(TBitmap& target, const TBitmap& source);
    ~StretchAsRowsArrive();
    StretchAsRowsArrive(const StretchAsRowsArrive&) = delete;
    StretchAsRowsArrive& operator=(const StretchAsRowsArrive&) = delete;

    // Draws every target row not drawn yet that reads only the first `sourceRows` source rows,
    // which must be written.
    void Draw(int sourceRows);

private:
    struct Plan;
    std::unique_ptr<Plan> plan_; // null when there is nothing to draw
};
