// libFuzzer target: one file through the whole road that a batch command takes with it. The input
// is written as a .jpg file, loaded into a full-size and a thumbnail picture as the preview does,
// rendered at width 200 twice, saved beside it as its thumbnail and read back. Every failure of
// the Exception family is a refusal the program reports to the user, so it ends the road quietly;
// a crash, a leak, undefined behaviour, a slow input or too much memory is what the fuzzer finds.
// Before the road, the input is also decoded in bands (JpegBandedDecode), which must give exactly
// the pixels or the failure of the whole decode: a difference ends the run as a crash would.
//
// The instrumented build decodes some twenty times slower than the program, so a valid picture of
// a few tens of megapixels alone would pass the fuzzer's time limit: an input whose header claims
// more than FuzzedPixels is only loaded, not decoded. Pictures of any size the program accepts are
// decoded at full speed by the tests of hostile files.
#include "pictures/JPEGImage.h"
#include "pictures/JpegBandedDecode.h"
#include "pictures/JpegDecode.h"
#include "pictures/Picture.h"
#include "platform/Exceptions.h"
#include "thumbnail/Rendering.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <typeinfo>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t FuzzedPixels = std::uint64_t{1} << 20;

// A folder of this process's own for the fuzzed file and its thumbnail. Both go after each input,
// and the folder when the run ends normally; it is never freed, so that it outlives that cleanup.
const std::string& WorkFolder() {
    static const std::string& folder = []() -> const std::string& {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/picture-fuzzer-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] { ::rmdir(WorkFolder().c_str()); });
        return *new std::string(std::move(pattern));
    }();
    return folder;
}

void WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size)) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(file);
}

// Whether the header of `bytes` claims more pixels than the fuzzer decodes; false for bytes that
// have no header, which the road refuses at once.
bool ClaimsTooManyPixels(std::span<const std::uint8_t> bytes) {
    try {
        const JpegHeader header = ReadJpegHeader(bytes);
        return std::uint64_t(header.width) * std::uint64_t(header.height) > FuzzedPixels;
    } catch (const Exception&) {
        return false;
    }
}

// What a decode ended with: its pixels, or the class and text of the refusal it threw.
struct Outcome {
    std::unique_ptr<TBitmap> pixels = std::make_unique<TBitmap>();
    std::string refusal;
};

template <typename Decode> Outcome OutcomeOf(Decode&& decode) {
    Outcome outcome;
    try {
        decode(*outcome.pixels);
    } catch (const Exception& e) {
        outcome.refusal = std::string(typeid(e).name()) + ": " + e.Message();
    }
    return outcome;
}

// The same refusal, or the same pixels byte for byte (what pads a row aside).
bool SameOutcome(const Outcome& a, const Outcome& b) {
    if (!a.refusal.empty() || !b.refusal.empty())
        return a.refusal == b.refusal;
    const TBitmap& x = *a.pixels;
    const TBitmap& y = *b.pixels;
    if (x.Width() != y.Width() || x.Height() != y.Height() || x.PixelFormat() != y.PixelFormat() ||
        x.Palette() != y.Palette())
        return false;
    const std::size_t rowBytes = std::size_t(x.Width()) * TBitmap::BytesPerPixel(x.PixelFormat());
    for (int row = 0; row < x.Height(); ++row)
        if (!std::equal(x.ScanLine(row), x.ScanLine(row) + rowBytes, y.ScanLine(row)))
            return false;
    return true;
}

Outcome BandedDecode(std::span<const std::uint8_t> bytes, int bands, bool onThreads) {
    return OutcomeOf([&](TBitmap& pixels) {
        JpegBandedDecode decode(bytes, {}, bands);
        std::vector<std::thread> threads;
        for (int band = 0; band < decode.Bands(); ++band) {
            if (onThreads)
                threads.emplace_back([&decode, band] { decode.DecodeBand(band); });
            else
                decode.DecodeBand(band);
        }
        for (std::thread& thread : threads)
            thread.join();
        decode.Finish(pixels);
    });
}

// Ends the run when a banded decode of `bytes` gives or throws other than the whole decode.
void CompareBandedWithWhole(std::span<const std::uint8_t> bytes) {
    const Outcome whole = OutcomeOf([&](TBitmap& pixels) { DecodeJpeg(bytes, {}, pixels); });
    for (const int bands : {2, 3})
        for (const bool onThreads : {false, true})
            if (!SameOutcome(BandedDecode(bytes, bands, onThreads), whole)) {
                std::fprintf(stderr, "the decode in %d bands (%s) differs from the whole one\n",
                             bands, onThreads ? "on threads" : "in turn");
                std::abort();
            }
}

void Road(const std::string& source, const std::string& thumbnailPath) {
    TPicture fullSizeView;
    TPicture thumbnailView;
    fullSizeView.LoadFromFile(source);
    thumbnailView.LoadFromFile(source);
    RenderThumbnail(fullSizeView, *thumbnailView.Graphic(), "200");
    RenderThumbnail(fullSizeView, *thumbnailView.Graphic(), "200");
    thumbnailView.SaveToFile(thumbnailPath);
    TJPEGImage savedThumbnail;
    savedThumbnail.LoadFromFile(thumbnailPath);
    savedThumbnail.Bitmap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source = WorkFolder() + "/fuzzed.jpg";
    const std::string thumbnail = WorkFolder() + "/fuzzed缩图.jpg";
    WriteWhole(source, data, size);
    try {
        if (ClaimsTooManyPixels({data, size}))
            TPicture().LoadFromFile(source);
        else {
            CompareBandedWithWhole({data, size});
            Road(source, thumbnail);
        }
    } catch (const Exception&) {
    }
    ::unlink(thumbnail.c_str());
    ::unlink(source.c_str());
    return 0;
}
