#include "thumbnail/Rendering.h"

#include "pictures/Bitmap.h"
#include "pictures/JPEGImage.h"
#include "pictures/JpegDecode.h"
#include "platform/Exceptions.h"
#include "thumbnail/StretchBitmap.h"
#include "thumbnail/ThumbnailSize.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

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

// Decodes `picture` through `decode` unless its pixels are at hand, keeping the thumbnail of
// `widthText` made while they were written with them. Throws what the decode throws, just where
// the rendering's first use of the pixels would have.
void DecodeKeepingThumbnail(TJPEGImage& picture, const std::string& widthText,
                            const PictureDecode& decode) {
    if (picture.HasBitmap())
        return;
    // The rendering reports a text that is no integer once the picture is decoded, as it always
    // did.
    const int width = ThumbnailWidthOrNone(widthText);
    std::unique_ptr<TBitmap> thumbnail;
    const TJPEGData& data = *picture.Data();
    const TBitmap& pixels = picture.Bitmap(
        [&](std::span<const std::uint8_t>, const JpegDecodeOptions& options, TBitmap& into) {
            DecodedPicture decoded = decode(data, options, width);
            into.Assign(decoded.pixels.get());
            thumbnail = std::move(decoded.thumbnail);
        });
    if (thumbnail && thumbnail->PixelBytes() <= KeptThumbnailBytes)
        picture.KeepThumbnail(pixels, *thumbnail);
}

// StretchBitmap, or the thumbnail kept with the source's pixels when it was drawn from those very
// pixels at the same size and format; a rendering's own stretch is kept for the next one.
void StretchUnlessKept(TBitmap& target, const TBitmap& source, const TJPEGImage& picture) {
    const TBitmap* kept = picture.KeptThumbnailOf(source);
    if (kept && kept->Width() == target.Width() && kept->Height() == target.Height() &&
        kept->PixelFormat() == target.PixelFormat()) {
        target.Assign(kept);
        return;
    }
    StretchBitmap(target, source);
    if (target.PixelBytes() <= KeptThumbnailBytes)
        picture.KeepThumbnail(source, target);
}

} // namespace

DecodedPicture DecodePicture(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options,
                             int thumbnailWidth, const std::function<bool()>& stillWanted) {
    ThumbnailWhileDecoding stretch(thumbnailWidth);
    JpegDecodeSteps steps = stretch.Steps();
    if (stillWanted) {
        const auto check = [&stillWanted] {
            if (!stillWanted())
                throw JpegDecodeStopped();
        };
        steps.stillWanted = stillWanted;
        steps.beforePixels = check;
        steps.rowsDecoded =
            [check, stretchRows = std::move(steps.rowsDecoded)](const TBitmap& pixels, int rows) {
                check();
                stretchRows(pixels, rows);
            };
        check();
    }
    DecodedPicture decoded;
    DecodeJpeg(bytes, options, *decoded.pixels, steps);
    decoded.thumbnail = stretch.Take();
    return decoded;
}

void RenderThumbnail(const TPicture& fullSizeView, TGraphic& thumbnailGraphic,
                     const std::string& widthText, const PictureDecode& decode) {
    TBitmap target;
    TBitmap source;
    TJPEGImage sourceCopy;
    TJPEGImage thumbnailPicture;

    sourceCopy.Assign(fullSizeView.Graphic());
    DecodeKeepingThumbnail(sourceCopy, widthText, decode);
    source.Assign(&sourceCopy);
    const ThumbnailDimensions size =
        ThumbnailSizeFor(fullSizeView.Width(), fullSizeView.Height(), widthText);
    target.SetWidth(size.width);
    target.SetHeight(size.height);
    StretchUnlessKept(target, source, sourceCopy);

    // The thumbnail view's graphic is touched only here, after everything that can fail.
    thumbnailPicture.Assign(&target);
    thumbnailGraphic.Assign(&thumbnailPicture);
}

ThumbnailWhileDecoding::ThumbnailWhileDecoding(int width) : width_(width) {}

ThumbnailWhileDecoding::~ThumbnailWhileDecoding() = default;

std::unique_ptr<TBitmap> ThumbnailOfDecoded(const TBitmap& pixels, int width) noexcept {
    try {
        std::unique_ptr<TBitmap> thumbnail = ThumbnailOf(pixels, width);
        if (thumbnail)
            StretchBitmap(*thumbnail, pixels);
        return thumbnail;
    } catch (...) {
        return nullptr;
    }
}

void ThumbnailWhileDecoding::RowsDecoded(const TBitmap& pixels, int rows) noexcept {
    try {
        if (!std::exchange(started_, true)) {
            thumbnail_ = ThumbnailOf(pixels, width_);
            if (thumbnail_)
                stretch_ = std::make_unique<StretchAsRowsArrive>(*thumbnail_, pixels);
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

JpegDecodeSteps ThumbnailWhileDecoding::Steps() {
    JpegDecodeSteps steps;
    steps.rowsDecoded = [this](const TBitmap& pixels, int rows) { RowsDecoded(pixels, rows); };
    return steps;
}

std::unique_ptr<TBitmap> ThumbnailWhileDecoding::Take() noexcept {
    stretch_.reset();
    if (!complete_)
        thumbnail_.reset();
    return std::move(thumbnail_);
}

ThumbnailInBands::ThumbnailInBands(const TBitmap& pixels, int width,
                                   std::vector<int> bandStarts) noexcept
    : pixels_(pixels), starts_(std::move(bandStarts)) {
    try {
        const std::size_t bands = starts_.size() - 1;
        for (std::size_t band = 0; band < bands; ++band) {
            std::unique_ptr<TBitmap> part = ThumbnailOf(pixels, width);
            if (!part) {
                parts_.clear();
                return;
            }
            parts_.push_back(std::move(part));
        }
        drawn_.assign(bands, 0);
        rows_.resize(bands);
    } catch (...) {
        parts_.clear();
    }
}

ThumbnailInBands::~ThumbnailInBands() = default;

bool ThumbnailInBands::WithinBand(int band, int first, int end) const {
    return first >= starts_[std::size_t(band)] && end <= starts_[std::size_t(band) + 1];
}

void ThumbnailInBands::BandDecoded(int band) noexcept {
    if (parts_.empty())
        return;
    std::vector<int>& rows = rows_[std::size_t(band)];
    try {
        StretchChosenRows(*parts_[std::size_t(band)], pixels_, [&](int row, int first, int end) {
            if (!WithinBand(band, first, end))
                return false;
            rows.push_back(row);
            return true;
        });
        drawn_[std::size_t(band)] = 1;
    } catch (...) {
        // Left undrawn: Take gives no thumbnail, and the rendering draws it itself.
    }
}

std::unique_ptr<TBitmap> ThumbnailInBands::Take() noexcept {
    if (parts_.empty() || std::ranges::find(drawn_, 0) != drawn_.end())
        return nullptr;
    try {
        // The first band's bitmap becomes the thumbnail: the other bands' rows are copied in and
        // the rows that read two bands drawn.
        TBitmap& thumbnail = *parts_.front();
        for (std::size_t band = 1; band < parts_.size(); ++band) {
            for (const int row : rows_[band])
                std::memcpy(thumbnail.ScanLine(row), std::as_const(*parts_[band]).ScanLine(row),
                            thumbnail.RowBytes());
        }
        const int bands = int(parts_.size());
        StretchChosenRows(thumbnail, pixels_, [&](int, int first, int end) {
            for (int band = 0; band < bands; ++band) {
                if (WithinBand(band, first, end))
                    return false;
            }
            return true;
        });
        return std::move(parts_.front());
    } catch (...) {
        return nullptr;
    }
}
