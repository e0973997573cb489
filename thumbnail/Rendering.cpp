#include "thumbnail/Rendering.h"

#include "pictures/Bitmap.h"
#include "pictures/JPEGImage.h"
#include "pictures/JpegCodec.h"
#include "platform/Exceptions.h"
#include "thumbnail/StretchBitmap.h"
#include "thumbnail/ThumbnailSize.h"

#include <utility>

namespace {

// The last stretch of this thread, or the one made for it while the picture was decoded ahead: a
// batch command renders each picture twice at the same size, once in the preview and once for the
// file, and drawing again would give the same pixels. Only thumbnails up to KeptThumbnailBytes
// are kept, so that what stays behind is small.
struct LastStretch {
    std::uint64_t sourceId = 0;
    TBitmap thumbnail;
};

thread_local LastStretch lastStretch;

// The bitmap that the rendering draws a picture's thumbnail of `width` into, or null when there is
// none to keep: no width, a size the rendering refuses, or one larger than a rendering keeps.
std::unique_ptr<TBitmap> ThumbnailOf(const TBitmap& picture, int width) {
    if (width <= 0)
        return nullptr;
    try {
        const ThumbnailDimensions size = ThumbnailSizeFor(picture.Width(), picture.Height(), width);
        // A new bitmap has the device format, as the rendering's target.
        if (size.height <= 0 || TBitmap::PixelBytesFor(size.width, size.height,
                                                       TPixelFormat::pfDevice) > KeptThumbnailBytes)
            return nullptr;
        auto thumbnail = std::make_unique<TBitmap>();
        thumbnail->SetSize(size.width, size.height);
        return thumbnail;
    } catch (const Exception&) {
        return nullptr;
    }
}

// Decodes `picture` unless its pixels are at hand, stretching them into the thumbnail of
// `widthText` while they are written, and remembers that stretch for StretchOrReuse. Throws what
// the decode throws, just where the rendering's first use of the pixels would have.
void DecodeStretching(TJPEGImage& picture, const std::string& widthText) {
    if (picture.HasBitmap())
        return;
    // The rendering reports a text that is no integer once the picture is decoded, as it always
    // did.
    StretchWhileDecoding stretch(ThumbnailWidthOrNone(widthText));
    const TBitmap& pixels = picture.Bitmap(stretch.Steps());
    if (const auto thumbnail = stretch.Take())
        RememberStretch(pixels, *thumbnail);
}

// StretchBitmap, or the thumbnail of the last stretch when it was drawn from the same unchanged
// pixels to the same size and format.
void StretchOrReuse(TBitmap& target, const TBitmap& source) {
    const TBitmap& last = lastStretch.thumbnail;
    if (!source.Empty() && lastStretch.sourceId == source.PixelsId() &&
        last.Width() == target.Width() && last.Height() == target.Height() &&
        last.PixelFormat() == target.PixelFormat()) {
        target.Assign(&last);
        return;
    }
    StretchBitmap(target, source);
    RememberStretch(source, target);
}

} // namespace

void RememberStretch(const TBitmap& source, const TBitmap& thumbnail) noexcept {
    if (thumbnail.PixelBytes() > KeptThumbnailBytes)
        return;
    try {
        lastStretch.thumbnail.Assign(&thumbnail);
        lastStretch.sourceId = source.PixelsId();
    } catch (...) {
        // Only a stretch less to spare.
        lastStretch.sourceId = 0;
    }
}

void RenderThumbnail(const TPicture& fullSizeView, TGraphic& thumbnailGraphic,
                     const std::string& widthText) {
    TBitmap target;
    TBitmap source;
    TJPEGImage sourceCopy;
    TJPEGImage thumbnailPicture;

    sourceCopy.Assign(fullSizeView.Graphic());
    DecodeStretching(sourceCopy, widthText);
    source.Assign(&sourceCopy);
    const ThumbnailDimensions size =
        ThumbnailSizeFor(fullSizeView.Width(), fullSizeView.Height(), widthText);
    target.SetWidth(size.width);
    target.SetHeight(size.height);
    StretchOrReuse(target, source);

    // The thumbnail view's graphic is touched only here, after everything that can fail.
    thumbnailPicture.Assign(&target);
    thumbnailGraphic.Assign(&thumbnailPicture);
}

StretchWhileDecoding::StretchWhileDecoding(int width) : width_(width) {}

StretchWhileDecoding::~StretchWhileDecoding() = default;

void StretchWhileDecoding::RowsDecoded(const TBitmap& pixels, int rows) noexcept {
    try {
        if (!std::exchange(started_, true)) {
            thumbnail_ = ThumbnailOf(pixels, width_);
            if (thumbnail_)
                stretch_ = std::make_unique<StretchInSteps>(*thumbnail_, pixels);
        }
        if (!stretch_)
            return;
        stretch_->Draw(rows);
        complete_ = rows == pixels.Height();
    } catch (...) {
        // A thumbnail less made ahead: the rendering draws it itself.
        stretch_.reset();
        thumbnail_.reset();
    }
}

JpegDecodeSteps StretchWhileDecoding::Steps() {
    JpegDecodeSteps steps;
    steps.rowsDecoded = [this](const TBitmap& pixels, int rows) { RowsDecoded(pixels, rows); };
    return steps;
}

std::unique_ptr<TBitmap> StretchWhileDecoding::Take() noexcept {
    stretch_.reset();
    if (!complete_)
        thumbnail_.reset();
    return std::move(thumbnail_);
}
