#include "pictures/ColourProfile.h"

#include "pictures/MatrixShaper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

#include <lcms2.h>
#include <lcms2_plugin.h>

namespace {

// Every LittleCMS handle is owned, and the context outlives what was made in it.
struct ContextDeleter {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter>;
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// A profile that LittleCMS cannot read is shown as untagged, so its complaints go nowhere.
void IgnoreError(cmsContext, cmsUInt32Number, const char*) {}

// The colours a transform must leave in place, within a level, for its profile to count as sRGB:
// every grey, every level of each primary (where the tone curves of a near-sRGB profile part from
// sRGB most, in the shadows) and a grid through the whole cube (where the primaries show).
std::vector<std::uint8_t> ProbeColours() {
    std::vector<std::uint8_t> probes;
    const auto add = [&](int red, int green, int blue) {
        probes.insert(probes.end(), {std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue)});
    };
    for (int level = 0; level < 256; ++level) {
        add(level, level, level);
        add(level, 0, 0);
        add(0, level, 0);
        add(0, 0, level);
    }
    constexpr int GridStep = 15;
    for (int red = 0; red < 256; red += GridStep)
        for (int green = 0; green < 256; green += GridStep)
            for (int blue = 0; blue < 256; blue += GridStep)
                add(red, green, blue);
    return probes;
}

// True when the RGB transform moves no probe colour by more than one level.
bool LeavesColoursInPlace(cmsHTRANSFORM rgbTransform) {
    const std::vector<std::uint8_t> probes = ProbeColours();
    std::vector<std::uint8_t> converted(probes.size());
    cmsDoTransform(rgbTransform, probes.data(), converted.data(),
                   cmsUInt32Number(probes.size() / 3));
    return std::equal(probes.begin(), probes.end(), converted.begin(),
                      [](int before, int after) { return std::abs(before - after) <= 1; });
}

// Whether the matrix-shaper tables give what LittleCMS's transform gives for every probe colour.
bool AgreesWithLittleCms(const MatrixShaper& shaper, cmsHTRANSFORM rgbTransform) {
    std::vector<std::uint8_t> probes = ProbeColours();
    std::vector<std::uint8_t> expected(probes.size());
    cmsDoTransform(rgbTransform, probes.data(), expected.data(),
                   cmsUInt32Number(probes.size() / 3));
    // The loop takes B G R; the probes are R G B.
    for (std::size_t at = 0; at < probes.size(); at += 3)
        std::swap(probes[at], probes[at + 2]);
    ConvertByMatrixShaper(shaper, probes.data(), probes.size() / 3, 3);
    for (std::size_t at = 0; at < probes.size(); at += 3)
        std::swap(probes[at], probes[at + 2]);
    return probes == expected;
}

} // namespace

// One transform per pixel layout: B G R rows, B G R X rows and R G B palette entries.
struct ColourProfile::Transforms {
    Context context;
    Transform bgr;
    Transform bgrx;
    Transform rgb;
    // LittleCMS's own evaluation, for matrix/shaper profiles; else null and cmsDoTransform.
    std::unique_ptr<const MatrixShaper> matrixShaper;
};

ColourProfile::ColourProfile() = default;
ColourProfile::~ColourProfile() = default;
ColourProfile::ColourProfile(ColourProfile&&) noexcept = default;
ColourProfile& ColourProfile::operator=(ColourProfile&&) noexcept = default;

namespace {

// The transforms of the profile in `icc`, or null when it converts nothing.
std::shared_ptr<const ColourProfile::Transforms> MakeTransforms(std::span<const std::uint8_t> icc) {
    if (icc.empty() || icc.size() > std::numeric_limits<cmsUInt32Number>::max())
        return nullptr;
    auto transforms = std::make_shared<ColourProfile::Transforms>();
    transforms->context.reset(cmsCreateContext(nullptr, nullptr));
    cmsContext context = transforms->context.get();
    if (context == nullptr)
        throw std::bad_alloc();
    cmsSetLogErrorHandlerTHR(context, IgnoreError);
    const Profile source(
        cmsOpenProfileFromMemTHR(context, icc.data(), cmsUInt32Number(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData)
        return nullptr;
    const Profile srgb(cmsCreate_sRGBProfileTHR(context));
    if (!srgb)
        throw std::bad_alloc();
    // Without the one-pixel cache a transform is only read while it converts, so one transform
    // serves every thread at once.
    const auto make = [&](cmsUInt32Number layout) {
        return Transform(cmsCreateTransformTHR(context, source.get(), layout, srgb.get(), layout,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    };
    transforms->rgb = make(TYPE_RGB_8);
    if (!transforms->rgb || LeavesColoursInPlace(transforms->rgb.get()))
        return nullptr;
    transforms->bgr = make(TYPE_BGR_8);
    // The fourth byte is an extra channel that LittleCMS leaves as it is without
    // cmsFLAGS_COPY_ALPHA.
    transforms->bgrx = make(TYPE_BGRA_8);
    if (!transforms->bgr || !transforms->bgrx)
        return nullptr;
    std::unique_ptr<MatrixShaper> shaper = MatrixShaperOf(source.get(), srgb.get());
    if (shaper && AgreesWithLittleCms(*shaper, transforms->rgb.get()))
        transforms->matrixShaper = std::move(shaper);
    return transforms;
}

// The profiles met last, by their bytes, with their transforms (null for one that converts
// nothing): a camera's or a phone's photos all carry the same profile, whose transforms and
// checks take longer to make than converting a picture of a few megapixels takes. Safe to use from
// any thread.
class RecentProfiles {
public:
    static RecentProfiles& Shared() {
        static RecentProfiles& recent = *new RecentProfiles;
        return recent;
    }

    std::shared_ptr<const ColourProfile::Transforms>
    TransformsOf(std::span<const std::uint8_t> icc) {
        {
            const std::lock_guard lock(mutex_);
            for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
                if (std::ranges::equal(entry->bytes, icc)) {
                    std::rotate(entries_.begin(), entry, entry + 1);
                    return entries_.front().transforms;
                }
            }
        }
        // Made unlocked: another thread may make the same at once, which costs time, not
        // correctness.
        std::shared_ptr<const ColourProfile::Transforms> transforms = MakeTransforms(icc);
        const std::lock_guard lock(mutex_);
        entries_.insert(entries_.begin(), {{icc.begin(), icc.end()}, transforms});
        if (entries_.size() > Kept)
            entries_.pop_back();
        return transforms;
    }

private:
    static constexpr std::size_t Kept = 4;
    struct Entry {
        std::vector<std::uint8_t> bytes;
        std::shared_ptr<const ColourProfile::Transforms> transforms;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_; // the most recently used first
};

} // namespace

ColourProfile::ColourProfile(std::span<const std::uint8_t> icc)
    : transforms_(RecentProfiles::Shared().TransformsOf(icc)) {}

bool ColourProfile::ConvertsByMatrixShaper() const {
    return Converts() && transforms_->matrixShaper != nullptr;
}

void ColourProfile::ConvertPixels(std::uint8_t* pixels, std::size_t pixelCount,
                                  TPixelFormat format) const {
    if (!Converts() || format == TPixelFormat::pf8bit)
        return;
    if (const MatrixShaper* shaper = transforms_->matrixShaper.get()) {
        ConvertByMatrixShaper(*shaper, pixels, pixelCount, TBitmap::BytesPerPixel(format));
        return;
    }
    cmsHTRANSFORM transform =
        format == TPixelFormat::pf24bit ? transforms_->bgr.get() : transforms_->bgrx.get();
    const std::size_t pixelBytes = std::size_t(TBitmap::BytesPerPixel(format));
    constexpr std::size_t MostPerCall = std::numeric_limits<cmsUInt32Number>::max();
    while (pixelCount > 0) {
        const std::size_t count = std::min(pixelCount, MostPerCall);
        cmsDoTransform(transform, pixels, pixels, cmsUInt32Number(count));
        pixels += count * pixelBytes;
        pixelCount -= count;
    }
}

void ColourProfile::ConvertPalette(std::vector<TPaletteEntry>& palette) const {
    if (!Converts() || palette.empty())
        return;
    static_assert(sizeof(TPaletteEntry) == 3, "palette entries are packed R G B");
    cmsDoTransform(transforms_->rgb.get(), palette.data(), palette.data(),
                   cmsUInt32Number(palette.size()));
}

void ColourProfile::ConvertRows(std::uint8_t* firstRow, std::size_t rowStride, int width,
                                int rowCount, TPixelFormat format) const {
    if (!Converts() || rowCount <= 0)
        return;
    const auto pixels = std::size_t(width);
    if (rowStride == pixels * std::size_t(TBitmap::BytesPerPixel(format))) {
        ConvertPixels(firstRow, pixels * std::size_t(rowCount), format);
        return;
    }
    for (int row = 0; row < rowCount; ++row)
        ConvertPixels(firstRow + rowStride * std::size_t(row), pixels, format);
}

void ColourProfile::ConvertRows(TBitmap& bitmap, int firstRow, int rowCount) const {
    if (!Converts() || bitmap.PixelFormat() == TPixelFormat::pf8bit)
        return;
    for (int row = firstRow; row < firstRow + rowCount; ++row)
        ConvertPixels(bitmap.ScanLine(row), std::size_t(bitmap.Width()), bitmap.PixelFormat());
}

void ColourProfile::ConvertBitmap(TBitmap& bitmap) const {
    if (!Converts())
        return;
    if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
        std::vector<TPaletteEntry> palette = bitmap.Palette();
        ConvertPalette(palette);
        bitmap.SetPalette(std::move(palette));
        return;
    }
    ConvertRows(bitmap, 0, bitmap.Height());
}
