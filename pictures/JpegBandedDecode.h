// The decode of one picture split into bands of rows that separate decoders make at the same
// time, for a caller that waits for one large picture while processors are idle. Each band's
// decoder reads the stream from its start and skips the rows above its band
// (jpeg_skip_scanlines), so every pixel is the one DecodeJpeg makes; skipping still reads the
// entropy-coded data of the rows above, so a split pays off only for the rows' own work. Each
// band converts its rows' colours from the picture's ICC profile (read once, shared by the bands)
// as DecodeJpeg does, and places them in the upright picture by the EXIF orientation.
#pragma once

#include "pictures/Bitmap.h"
#include "pictures/ColourProfile.h"
#include "pictures/JpegDecode.h"

#include <cstdint>
#include <span>
#include <vector>

class JpegBandedDecode {
public:
    // Reads the header, measures it as DecodeJpeg does (throwing what it throws) and allocates
    // the pixels. Splits into at most `bands` bands of whole rows of blocks, and into one when the
    // stream or the options do not allow a split: a file of several scans, arithmetic coding,
    // output with a palette, scaled or fast output, or a picture too small to gain. `bytes` must
    // outlive the object.
    JpegBandedDecode(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options,
                     int bands);
    ~JpegBandedDecode();
    JpegBandedDecode(const JpegBandedDecode&) = delete;
    JpegBandedDecode& operator=(const JpegBandedDecode&) = delete;

    int Bands() const { return static_cast<int>(clean_.size()); }
    // The first stored row of each band, and the stored picture's height last.
    const std::vector<int>& BandStarts() const { return starts_; }
    // Whether each band's rows are the upright picture's rows of the same numbers, as a thumbnail
    // drawn band by band needs: true unless the EXIF orientation moves rows (3 to 8).
    bool RowsStayInPlace() const { return orientation_ <= 2; }
    // The pixels the bands write: the upright picture, of its size and format from the making on.
    // A band's pixels hold their final values once its DecodeBand has returned and BandClean says
    // so.
    const TBitmap& Pixels() const { return pixels_; }
    // Whether the band, once DecodeBand has returned, ended without an error or a warning.
    bool BandClean(int band) const { return clean_[std::size_t(band)] != 0; }
    // Decodes band `band` (0 to Bands() - 1) into the pixels. Different bands may run on
    // different threads at once, each band once. Never throws: a failure is left for Finish.
    void DecodeBand(int band) noexcept;
    // Once every band has run (and the caller has seen each end): hands the pixels to `bitmap`.
    // When a band failed or met damaged data it decodes the whole stream again on the calling
    // thread with DecodeJpeg instead, so that what it gives or throws is exactly DecodeJpeg's.
    void Finish(TBitmap& bitmap);

private:
    const std::span<const std::uint8_t> bytes_;
    const JpegDecodeOptions options_;
    ColourProfile profile_;
    int orientation_ = 1;
    TBitmap pixels_;
    std::vector<std::uint8_t*> uprightRows_;
    // Where each band starts, and the picture's height last.
    std::vector<int> starts_;
    // Whether each band ended without an error or a warning; each written by its band alone.
    std::vector<std::uint8_t> clean_;
};
