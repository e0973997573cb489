/*
 * Keeps a bitmap's size, pixel format, palette and pixel bytes in one Raster that several TBitmaps
 * may share through a shared_ptr, so Assign, LoadedCopy and LoadFromFile hand over a pointer
 * rather than copy pixels. A change of size, format or palette builds a new Raster and swaps it in
 * only after its pixels exist, so a throw leaves the old one in place. Mutable row access copies a
 * shared Raster before handing out a pointer and renews its id, which is how PixelsId tells
 * written storage apart. Pixel memory comes through UnsetPixels, which checks the size against
 * MaxPixelBytes before allocating.
 */
#include "pictures/Bitmap.h"

#include "pictures/BmpCodec.h"
#include "pictures/FileContents.h"
#include "pictures/PictureMemory.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/Texts.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

// The pixel bytes of one raster, from the large-block cache. A copy is a full copy; the bytes of
// a new buffer are unset.
class PixelBuffer {
public:
    PixelBuffer() = default;
    explicit PixelBuffer(std::size_t size) : block_(size) {}
    // The new block has the other's size and gets all its bytes; memcpy is not called for a
    // zero-size buffer.
    PixelBuffer(const PixelBuffer& other) : block_(other.size()) {
        if (size() > 0)
            std::memcpy(data(), other.data(), size());
    }
    PixelBuffer(PixelBuffer&&) noexcept = default;
    // Taking the argument by value means assignment from an lvalue goes through the copy
    // constructor and from an rvalue through the move, and either way only a move of the block
    // happens here.
    PixelBuffer& operator=(PixelBuffer other) noexcept {
        block_ = std::move(other.block_);
        return *this;
    }

    std::uint8_t* data() { return block_.data(); }
    const std::uint8_t* data() const { return block_.data(); }
    std::size_t size() const { return block_.size(); }

private:
    LargeBlock block_;
};

// A number that no other raster had; a copy takes a new one, as does a raster whose pixels may
// be written.
class RasterId {
public:
    RasterId() = default;
    // The copy constructor does not take the other's number: the default member initializer draws
    // a fresh one, so a copied Raster, as ScanLine makes when detaching, never shares its id with
    // the original.
    RasterId(const RasterId&) {}
    // Assignment likewise draws a fresh number instead of taking the other's.
    RasterId& operator=(const RasterId&) {
        value_ = Next();
        return *this;
    }
    std::uint64_t Value() const { return value_; }
    void Renew() { value_ = Next(); }

private:
    // Numbers come from one process-wide atomic counter, so threads making rasters at once still
    // get distinct values; the first number given is 1.
    static std::uint64_t Next() {
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }
    std::uint64_t value_ = Next();
};

} // namespace

// Shared by every TBitmap holding the same raster_; a change of size, format or palette builds a
// new Raster, which by RasterId also gets a new id.
struct TBitmap::Raster {
    RasterId id;
    int width = 0;
    int height = 0;
    TPixelFormat format = TPixelFormat::pfDevice;
    std::vector<TPaletteEntry> palette;
    PixelBuffer pixels;
};

namespace {

// Pixels whose values are left unset, for a caller that writes every one of them.
PixelBuffer UnsetPixels(int width, int height, TPixelFormat format) {
    // Sized in 64 bits and checked before anything is allocated, so a size past the limit fails as
    // EOutOfResources; for example 30000 x 30000 device pixels are 3,600,000,000 bytes.
    const std::uint64_t size = TBitmap::PixelBytesFor(width, height, format);
    if (size > TBitmap::MaxPixelBytes)
        throw EOutOfResources();
    // An allocation failure becomes the same exception as the size check, so callers see one error
    // for both.
    try {
        return PixelBuffer(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
}

// Black pixels in the given format; the device format's fourth byte is 255.
PixelBuffer BlackPixels(int width, int height, TPixelFormat format) {
    PixelBuffer pixels = UnsetPixels(width, height, format);
    // Device pixels are four bytes, so stepping by 4 covers the buffer exactly; other formats get
    // all-zero bytes, which for 8 bits is palette index 0.
    if (format == TPixelFormat::pfDevice) {
        const std::uint8_t black[4] = {0, 0, 0, 255};
        for (std::size_t pixel = 0; pixel < pixels.size(); pixel += 4)
            std::memcpy(pixels.data() + pixel, black, 4);
    } else if (pixels.size() > 0) {
        std::memset(pixels.data(), 0, pixels.size());
    }
    return pixels;
}

// The palette SetPixelFormat gives an 8-bit bitmap that has none: entry n is (n, n, n), so a grey
// pixel matches the entry of its own level.
std::vector<TPaletteEntry> GreyRamp() {
    std::vector<TPaletteEntry> ramp(256);
    for (int level = 0; level < 256; ++level) {
        const auto grey = static_cast<std::uint8_t>(level);
        ramp[level] = {grey, grey, grey};
    }
    return ramp;
}

// Index of the entry closest to the colour by squared distance over red, green and blue; ties keep
// the lower index, and an empty palette gives 0. For example, with entries black and white, (200,
// 200, 200) is 120000 from black and 9075 from white, so 1.
std::uint8_t NearestEntry(const std::vector<TPaletteEntry>& palette, std::uint8_t blue,
                          std::uint8_t green, std::uint8_t red) {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    // Only the first 256 entries are searched, so the result fits the 8-bit index.
    for (std::size_t index = 0; index < palette.size() && index < 256; ++index) {
        const int dr = palette[index][0] - red;
        const int dg = palette[index][1] - green;
        const int db = palette[index][2] - blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(index);
        }
    }
    return static_cast<std::uint8_t>(best);
}

// Rewrites the pixels of one raster in another format; 8-bit pixels read their colours from
// `colours`, and new 8-bit pixels take the nearest entry of `palette`.
void Convert(const PixelBuffer& from, TPixelFormat fromFormat, PixelBuffer& to,
             TPixelFormat toFormat, const std::array<TPaletteEntry, 256>& colours,
             const std::vector<TPaletteEntry>& palette, std::size_t pixelCount) {
    // Both buffers hold pixelCount pixels packed without row padding, so pixel n sits at n times
    // each format's stride. Every pixel passes through a B G R triple: an 8-bit source reverses
    // its R G B entry from `colours`, a 24-bit or device source takes its first three bytes,
    // dropping the device format's fourth.
    const int fromStride = TBitmap::BytesPerPixel(fromFormat);
    const int toStride = TBitmap::BytesPerPixel(toFormat);
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) {
        const std::uint8_t* source = from.data() + pixel * fromStride;
        std::uint8_t* target = to.data() + pixel * toStride;
        std::uint8_t bgr[3];
        if (fromFormat == TPixelFormat::pf8bit) {
            const TPaletteEntry& entry = colours[source[0]];
            bgr[0] = entry[2];
            bgr[1] = entry[1];
            bgr[2] = entry[0];
        } else {
            std::copy_n(source, 3, bgr);
        }
        // An 8-bit target keeps only the nearest palette index; a device target gets 255 as its
        // fourth byte, as BlackPixels writes.
        if (toFormat == TPixelFormat::pf8bit) {
            target[0] = NearestEntry(palette, bgr[0], bgr[1], bgr[2]);
        } else {
            std::copy_n(bgr, 3, target);
            if (toFormat == TPixelFormat::pfDevice)
                target[3] = 255;
        }
    }
}

} // namespace

// A new bitmap gets its own empty Raster: 0 x 0, device format, no palette.
TBitmap::TBitmap() : raster_(std::make_shared<Raster>()) {}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const {
    return raster_->width;
}

int TBitmap::Height() const {
    return raster_->height;
}

bool TBitmap::Empty() const {
    return raster_->width == 0 || raster_->height == 0;
}

void TBitmap::SetSize(int width, int height) {
    Resize(width, height, BlackPixels);
}

void TBitmap::SetSizeForOverwrite(int width, int height) {
    Resize(width, height, UnsetPixels);
}

// makePixels is BlackPixels or UnsetPixels. Resizing keeps format and palette but not pixel
// contents, and raster_ is swapped only after the new pixels exist, so a throw leaves the bitmap
// as it was.
template <typename MakePixels> void TBitmap::Resize(int width, int height, MakePixels makePixels) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // The same size after clamping keeps the current pixels and id; e.g. SetSize(-5, 0) on a 0 x 0
    // bitmap does nothing.
    if (width == raster_->width && height == raster_->height)
        return;
    auto resized = std::make_shared<Raster>();
    resized->width = width;
    resized->height = height;
    resized->format = raster_->format;
    resized->palette = raster_->palette;
    resized->pixels = makePixels(width, height, resized->format);
    raster_ = std::move(resized);
}

TPixelFormat TBitmap::PixelFormat() const {
    return raster_->format;
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == raster_->format)
        return;
    auto converted = std::make_shared<Raster>();
    converted->width = raster_->width;
    converted->height = raster_->height;
    converted->format = format;
    converted->palette = raster_->palette;
    // Conversion into 8 bits needs entries to match against; with none, the grey ramp is used and
    // becomes the bitmap's palette.
    if (format == TPixelFormat::pf8bit && converted->palette.empty())
        converted->palette = GreyRamp();
    converted->pixels = UnsetPixels(raster_->width, raster_->height, format);
    // 8-bit source pixels read the current raster's ColourTable, so an index past the palette
    // reads black. A failure in UnsetPixels throws before raster_ changes.
    Convert(raster_->pixels, raster_->format, converted->pixels, format, ColourTable(),
            converted->palette, std::size_t(raster_->width) * std::size_t(raster_->height));
    raster_ = std::move(converted);
}

// pfDevice, and any value outside the three named formats, counts as 4 bytes.
int TBitmap::BytesPerPixel(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pf8bit:
        return 1;
    case TPixelFormat::pf24bit:
        return 3;
    case TPixelFormat::pfDevice:
        break;
    }
    return 4;
}

std::size_t TBitmap::RowBytes() const {
    return std::size_t(raster_->width) * std::size_t(BytesPerPixel(raster_->format));
}

std::uint64_t TBitmap::PixelBytesFor(int width, int height, TPixelFormat format) {
    // Each factor is widened to 64 bits before multiplying, so 50000 x 50000 x 4 gives
    // 10,000,000,000 instead of wrapping.
    return std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(BytesPerPixel(format));
}

std::uint64_t TBitmap::PixelBytes() const {
    return PixelBytesFor(raster_->width, raster_->height, raster_->format);
}

std::uint8_t* TBitmap::ScanLine(int row) {
    if (row < 0 || row >= raster_->height)
        throw EInvalidGraphic(Texts::ScanLineOutOfRange);
    // When another bitmap shares the Raster, this one takes a full copy (pixels copied by
    // PixelBuffer, a new id from RasterId's copy constructor), so writes through the row stay its
    // own.
    if (raster_.use_count() > 1) {
        try {
            raster_ = std::make_shared<Raster>(*raster_);
        } catch (const std::bad_alloc&) {
            throw EOutOfResources();
        }
    }
    // The caller may write through the row.
    raster_->id.Renew();
    // Rows are packed without padding, so row r starts r x RowBytes() bytes in.
    return raster_->pixels.data() + std::size_t(row) * RowBytes();
}

std::uint64_t TBitmap::PixelsId() const {
    return raster_->id.Value();
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
    if (row < 0 || row >= raster_->height)
        throw EInvalidGraphic(Texts::ScanLineOutOfRange);
    return raster_->pixels.data() + std::size_t(row) * RowBytes();
}

namespace {

// Every row's ScanLine of `bitmap`, const or not, as that ScanLine gives it.
template <typename Bitmap> auto RowStartsOf(Bitmap& bitmap) {
    // Through a non-const bitmap each call is the mutable ScanLine, so the first may detach shared
    // pixels and every call renews the id; through a const one nothing changes.
    std::vector<decltype(bitmap.ScanLine(0))> starts(static_cast<std::size_t>(bitmap.Height()));
    for (int row = 0; row < bitmap.Height(); ++row)
        starts[std::size_t(row)] = bitmap.ScanLine(row);
    return starts;
}

} // namespace

std::vector<std::uint8_t*> TBitmap::RowStarts() {
    return RowStartsOf(*this);
}

std::vector<const std::uint8_t*> TBitmap::RowStarts() const {
    return RowStartsOf(*this);
}

const std::vector<TPaletteEntry>& TBitmap::Palette() const {
    return raster_->palette;
}

void TBitmap::SetPalette(std::vector<TPaletteEntry> palette) {
    auto changed = std::make_shared<Raster>();
    changed->width = raster_->width;
    changed->height = raster_->height;
    changed->format = raster_->format;
    changed->palette = std::move(palette);
    // Pixels are shared, not copied, when nobody else holds them.
    if (raster_.use_count() == 1)
        changed->pixels = std::move(raster_->pixels);
    else
        changed->pixels = raster_->pixels;
    raster_ = std::move(changed);
}

std::array<TPaletteEntry, 256> TBitmap::ColourTable() const {
    // Value-initialised, so indices past the palette stay (0, 0, 0); palette entries past 256 are
    // left out.
    std::array<TPaletteEntry, 256> colours{};
    const std::vector<TPaletteEntry>& palette = raster_->palette;
    std::copy_n(palette.begin(), std::min(palette.size(), colours.size()), colours.begin());
    return colours;
}

// Sharing raster_ keeps the source's PixelsId until either bitmap takes mutable rows.
void TBitmap::Assign(const TGraphic* source) {
    if (source == nullptr) {
        raster_ = std::make_shared<Raster>();
        return;
    }
    if (const TBitmap* bitmap = source->BitmapForAssign()) {
        raster_ = bitmap->raster_;
        return;
    }
    throw EConvertError::CannotAssign(source->ClassName(), ClassName());
}

void TBitmap::LoadFromFile(const std::string& path) {
    TBitmap loaded;
    // Decoding goes into a separate bitmap, so a file that fails to read or decode leaves this one
    // unchanged.
    DecodeBmp(ReadFileContents(path), loaded);
    raster_ = loaded.raster_;
}

std::unique_ptr<TGraphic> TBitmap::LoadedCopy() const {
    auto copy = std::make_unique<TBitmap>();
    copy->raster_ = raster_;
    return copy;
}

void TBitmap::SaveToFile(const std::string& path) {
    if (Empty())
        throw EInvalidGraphic(Format(Texts::EmptyBitmapSave, Width(), Height()));
    WriteFileContents(path, EncodeBmp(*this));
}
