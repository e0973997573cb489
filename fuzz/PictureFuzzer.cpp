// libFuzzer target: one file through the whole road that a batch command takes with it. The input
// is written as a .jpg file, loaded into a full-size and a thumbnail picture as the preview does,
// rendered at width 200 twice, saved beside it as its thumbnail and read back. Every failure of
// the Exception family is a refusal the program reports to the user, so it ends the road quietly;
// a crash, a leak, undefined behaviour, a slow input or too much memory is what the fuzzer finds.
//
// The instrumented build decodes some twenty times slower than the program, so a valid picture of
// a few tens of megapixels alone would pass the fuzzer's time limit: an input whose header claims
// more than FuzzedPixels is only loaded, not decoded. Pictures of any size the program accepts are
// decoded at full speed by the tests of hostile files.
#include "pictures/JPEGImage.h"
#include "pictures/JpegDecode.h"
#include "pictures/Picture.h"
#include "platform/Exceptions.h"
#include "thumbnail/Rendering.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>
#include <utility>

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
        else
            Road(source, thumbnail);
    } catch (const Exception&) {
    }
    ::unlink(thumbnail.c_str());
    ::unlink(source.c_str());
    return 0;
}
