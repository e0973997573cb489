// The rendering of a thumbnail, apart from the window that holds the two views.
#pragma once

#include "pictures/Bitmap.h"
#include "pictures/Graphic.h"
#include "pictures/JPEGImage.h"
#include "pictures/JpegDecode.h"
#include "pictures/Picture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The pixels decoded from compressed bytes and, when one was asked for and could be made, the
// thumbnail that the rendering draws from them at the width asked.
struct DecodedPicture {
    std::unique_ptr<TBitmap> pixels = std::make_unique<TBitmap>();
    std::unique_ptr<TBitmap> thumbnail; // or null
};

// How a rendering gets a picture's pixels, and their thumbnail `thumbnailWidth` wide, from its
// compressed data: what DecodePicture gives for the data's bytes, from wherever it comes. Throws
// what DecodeJpeg throws for the bytes.
using PictureDecode = std::function<DecodedPicture(
    const TJPEGData& data, const JpegDecodeOptions& options, int thumbnailWidth)>;

// Decodes on the calling thread, stretching the rows into the thumbnail while they are fresh
// (ThumbnailWhileDecoding). A `stillWanted` that answers false, asked before the decode and at
// each band of rows or scan, ends it with JpegDecodeStopped.
DecodedPicture DecodePicture(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options,
                             int thumbnailWidth, const std::function<bool()>& stillWanted = {});
inline DecodedPicture DecodePictureHere(const TJPEGData& data, const JpegDecodeOptions& options,
                                        int thumbnailWidth) {
    return DecodePicture(data.Bytes(), options, thumbnailWidth);
}

// Scales the full-size view's picture into `thumbnailGraphic` (the thumbnail view's graphic) at
// the width that `widthText` gives and the height that keeps the picture's proportions
// (ThumbnailSizeFor), with StretchBitmap. The thumbnail graphic keeps its
// object and its settings (the progressive-encoding flag included) and sends no change notice; it
// is left with no compressed data and the thumbnail as its bitmap. The full-size view is not
// changed. Throws, leaving `thumbnailGraphic` as it was:
//   EConvertError::CannotAssign for a view holding no JPEG picture or bitmap;
//   EJPEG, EOutOfMemory or EOutOfResources when the source cannot be decoded;
//   EInvalidOp for a picture that reports 0 x 0 (one whose
//     decoding failed before), or a height beyond the 32-bit range; EZeroDivide for a picture of
//     width 0 and non-zero height;
//   EConvertError::InvalidInteger for a width text that is no integer;
//   EJPEG with JpegErrorCodes::ImageTooBig for a thumbnail side over MaxJpegSide, which no JPEG
//     file can hold;
//   EOutOfResources when the thumbnail's bitmap cannot be allocated.
// The source's pixels, when it has to decode them, come from `decode`.
void RenderThumbnail(const TPicture& fullSizeView, TGraphic& thumbnailGraphic,
                     const std::string& widthText, const PictureDecode& decode = DecodePictureHere);

// The largest thumbnail, in bytes of pixels, that a rendering keeps with its source's pixels for
// the next rendering of them, and the largest that ThumbnailWhileDecoding makes.
inline constexpr std::uint64_t KeptThumbnailBytes = std::uint64_t{4} << 20;

// The thumbnail a rendering draws ahead and keeps with the pixels: ThumbnailWhileDecoding beside
// DecodeJpeg on one thread, ThumbnailInBands beside a JpegBandedDecode, ThumbnailOfDecoded after.
// Each draws rows while they are fresh, and makes nothing for a width or a picture the rendering
// refuses, for a thumbnail over KeptThumbnailBytes, or when its memory cannot be had; the decode
// goes on either way.

// The thumbnail that ThumbnailWhileDecoding of `width` makes, drawn at once from `pixels` decoded
// otherwise; null when it makes none.
std::unique_ptr<TBitmap> ThumbnailOfDecoded(const TBitmap& pixels, int width) noexcept;

class StretchAsRowsArrive;

// The thumbnail drawn band by band while DecodeJpeg writes the picture's rows
// (JpegDecodeSteps::rowsDecoded).
class ThumbnailWhileDecoding {
public:
    explicit ThumbnailWhileDecoding(int width);
    ~ThumbnailWhileDecoding();
    ThumbnailWhileDecoding(const ThumbnailWhileDecoding&) = delete;
    ThumbnailWhileDecoding& operator=(const ThumbnailWhileDecoding&) = delete;

    // The steps to give the one decode of the picture; they refer to this object. Their
    // rowsDecoded never throws.
    JpegDecodeSteps Steps();
    // Once the decode has ended: the thumbnail, complete, or null when none was made. Hands it
    // over.
    std::unique_ptr<TBitmap> Take() noexcept;

private:
    // The first `rows` rows of `pixels` are written; `pixels` stays the same bitmap, of the same
    // size and format, over one decode.
    void RowsDecoded(const TBitmap& pixels, int rows) noexcept;

    const int width_;
    bool started_ = false;
    // Null once the thumbnail is refused or its stretch failed.
    std::unique_ptr<TBitmap> thumbnail_;
    std::unique_ptr<StretchAsRowsArrive> stretch_;
    bool complete_ = false;
};

// The thumbnail ThumbnailWhileDecoding makes, drawn from a picture that several threads decode at
// once, each a band of its rows (JpegBandedDecode, in the decode service): each band's share of
// the thumbnail is drawn into a bitmap of its own by the thread that decoded the band, as soon as
// it has, and the rows that read two bands are drawn at the end.
class ThumbnailInBands {
public:
    // `pixels` has the picture's size and format and stays the same bitmap; `bandStarts` holds
    // the first row of each band and the picture's height last. Makes nothing for a width or a
    // picture that the rendering refuses, or when its memory cannot be had.
    ThumbnailInBands(const TBitmap& pixels, int width, std::vector<int> bandStarts) noexcept;
    ~ThumbnailInBands();
    ThumbnailInBands(const ThumbnailInBands&) = delete;
    ThumbnailInBands& operator=(const ThumbnailInBands&) = delete;

    // Draws the band's share once its rows of `pixels` hold their final values. Different bands
    // may be drawn on different threads at once, each band once.
    void BandDecoded(int band) noexcept;
    // Once every band is drawn, on one thread: the thumbnail, complete, or null when none was
    // made. Hands it over.
    std::unique_ptr<TBitmap> Take() noexcept;

private:
    // Whether the source rows [first, end) lie within one band.
    bool WithinBand(int band, int first, int end) const;

    const TBitmap& pixels_;
    const std::vector<int> starts_;
    // One bitmap of the thumbnail's size for each band; none when no thumbnail is made.
    std::vector<std::unique_ptr<TBitmap>> parts_;
    // Whether each band's share was drawn, and the thumbnail rows it drew; each written by its
    // band's thread alone.
    std::vector<std::uint8_t> drawn_;
    std::vector<std::vector<int>> rows_;
};
