#include "pictures/ColourProfile.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>

#include <lcms2.h>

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

} // namespace

// One transform per pixel layout: B G R rows, B G R X rows and R G B palette entries.
struct ColourProfile::Transforms {
    Context context;
    Transform bgr;
    Transform bgrx;
    Transform rgb;
};

ColourProfile::ColourProfile() = default;
ColourProfile::~ColourProfile() = default;
ColourProfile::ColourProfile(ColourProfile&&) noexcept = default;
ColourProfile& ColourProfile::operator=(ColourProfile&&) noexcept = default;

ColourProfile::ColourProfile(std::span<const std::uint8_t> icc) {
    if (icc.empty() || icc.size() > std::numeric_limits<cmsUInt32Number>::max())
        return;
    auto transforms = std::make_unique<Transforms>();
    transforms->context.reset(cmsCreateContext(nullptr, nullptr));
    cmsContext context = transforms->context.get();
    if (context == nullptr)
        throw std::bad_alloc();
    cmsSetLogErrorHandlerTHR(context, IgnoreError);
    const Profile source(
        cmsOpenProfileFromMemTHR(context, icc.data(), cmsUInt32Number(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData)
        return;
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
        return;
    transforms->bgr = make(TYPE_BGR_8);
    // The fourth byte is an extra channel that LittleCMS leaves as it is without
    // cmsFLAGS_COPY_ALPHA.
    transforms->bgrx = make(TYPE_BGRA_8);
    if (!transforms->bgr || !transforms->bgrx)
        return;
    transforms_ = std::move(transforms);
}

void ColourProfile::ConvertPixels(std::uint8_t* pixels, std::size_t pixelCount,
                                  TPixelFormat format) const {
    if (!Converts() || format == TPixelFormat::pf8bit)
        return;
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
