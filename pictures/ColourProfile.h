// The colours of a picture's embedded ICC profile brought to sRGB, which is what a thumbnail's
// untagged pixels mean to every viewer. LittleCMS 2 reads the profile and makes the transform:
// 8 bits in and out, relative colorimetric intent, no black-point compensation.
#pragma once

#include "pictures/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class ColourProfile {
public:
    // Converts nothing.
    ColourProfile();
    // The profile in `icc` (the bytes jpeg_read_icc_profile gives). Converts nothing when
    // LittleCMS cannot read the profile or make a transform from it, when it is no RGB profile,
    // and when it describes sRGB: when its transform moves none of a set of probe colours (every
    // grey, every level of each primary and a grid through the cube) by more than one level, which
    // holds for the sRGB profiles cameras and editors embed, whose tables differ from LittleCMS's
    // own sRGB by rounding. Never throws for any bytes; throws std::bad_alloc when memory runs out.
    explicit ColourProfile(std::span<const std::uint8_t> icc);
    ~ColourProfile();
    ColourProfile(ColourProfile&&) noexcept;
    ColourProfile& operator=(ColourProfile&&) noexcept;

    // True when the profile changes colours, that is when the pixels need converting.
    bool Converts() const { return transforms_ != nullptr; }
    // True when the pixels are converted by this class's own loop over LittleCMS's tables for
    // a matrix/shaper profile (the common RGB profiles: Adobe RGB, ProPhoto, Display P3), which
    // gives the bytes of LittleCMS's transform several times faster; false when LittleCMS's
    // transform converts them (profiles of tables), or nothing is converted.
    bool ConvertsByMatrixShaper() const;

    // Converts `pixelCount` pixels in place, in the layout of `format`: B G R (pf24bit), or
    // B G R and a fourth byte that stays (pfDevice). Does nothing for pf8bit and when Converts() is
    // false. Safe to call from several threads at once on disjoint pixels: the transforms keep no
    // state between calls (they are made without LittleCMS's one-pixel cache).
    void ConvertPixels(std::uint8_t* pixels, std::size_t pixelCount, TPixelFormat format) const;
    // Converts the colours of palette entries (red, green, blue) in place, for 8-bit pictures.
    void ConvertPalette(std::vector<TPaletteEntry>& palette) const;
    // Converts `rowCount` rows of `width` pixels in the layout of `format`, `rowStride` bytes apart
    // from `firstRow`, in place, as ConvertPixels: rows that follow each other without a gap in
    // one run.
    void ConvertRows(std::uint8_t* firstRow, std::size_t rowStride, int width, int rowCount,
                     TPixelFormat format) const;
    // Converts rows firstRow .. firstRow + rowCount - 1 of a 24-bit or device bitmap in place, for
    // a picture converted band by band. Throws EInvalidGraphic, as ScanLine, for a row outside the
    // bitmap. Does nothing to an 8-bit bitmap (see ConvertBitmap).
    void ConvertRows(TBitmap& bitmap, int firstRow, int rowCount) const;
    // Converts every pixel of the bitmap; an 8-bit bitmap has its palette converted.
    void ConvertBitmap(TBitmap& bitmap) const;

    // What converting takes for one profile (LittleCMS's transforms, our own tables); opaque.
    struct Transforms;

private:
    // Shared with every profile of the same bytes (the profiles met last are kept).
    std::shared_ptr<const Transforms> transforms_;
};
