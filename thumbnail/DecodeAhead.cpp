#include "thumbnail/DecodeAhead.h"

#include "pictures/FileContents.h"
#include "pictures/LargeBlocks.h"
#include "platform/Exceptions.h"
#include "platform/Processors.h"
#include "thumbnail/Rendering.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace {

// A decoded picture as the screen holds it, the unit of DecodeAheadOptions::maxPictures.
constexpr std::uint64_t PictureBytesPerPixel = 4;

// Thrown to end a decode ahead that is no longer wanted.
struct Abandoned {};

} // namespace

int DecodeAheadOptions::DefaultWorkers() {
    return UsableProcessorCount() >= 2 ? 2 : 0;
}

DecodeAhead::DecodeAhead(std::vector<std::string> paths, JpegDecodeOptions decoding,
                         DecodeAheadOptions options)
    : paths_(std::move(paths)), decoding_(decoding), options_(std::move(options)), current_(0),
      next_(0) {
    try {
        for (int i = 0; i < options_.workers; ++i)
            workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Fewer workers only means less decoded ahead; none means the main thread decodes all.
    }
}

DecodeAhead::~DecodeAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    workers_.clear();
    // The blocks kept for the next files of the command would only hold memory now.
    KeepSpareBlocks(1);
}

void DecodeAhead::WaitFor(std::size_t index, const std::function<void()>& whileWaiting) {
    std::unique_lock lock(mutex_);
    current_ = std::max(current_, index);
    next_ = std::max(next_, current_);
    for (auto held = held_.begin(); held != held_.end() && held->first < current_;)
        held = Forget(held);
    changed_.notify_all();
    if (workers_.empty() || index >= paths_.size())
        return;
    // Once the earlier files are forgotten a worker is free to start this one, if none has.
    const auto ended = [this, index] {
        const auto held = held_.find(index);
        return index < next_ && (held == held_.end() || !held->second.decoding);
    };
    while (!ended()) {
        if (changed_.wait_for(lock, std::chrono::milliseconds(10), ended))
            break;
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
}

bool DecodeAhead::Take(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options,
                       TBitmap& bitmap) noexcept {
    std::lock_guard lock(mutex_);
    if (!(options == decoding_))
        return false;
    for (auto held = held_.begin(); held != held_.end(); ++held) {
        if (held->second.decoding || !std::ranges::equal(held->second.bytes, bytes))
            continue;
        bitmap.Assign(held->second.decoded.bitmap.get());
        if (held->second.decoded.thumbnail)
            RememberStretch(bitmap, *held->second.decoded.thumbnail);
        taken_ = {bitmap.PixelBytes(), held->second.pixels};
        held_.erase(held);
        changed_.notify_all();
        return true;
    }
    return false;
}

void DecodeAhead::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || CanStart(); });
        if (stopping_)
            return;
        const std::size_t index = next_++;
        held_.emplace(index, Held{});
        lock.unlock();
        DecodeFile(index);
        lock.lock();
    }
}

bool DecodeAhead::CanStart() const {
    return next_ < paths_.size() && next_ <= current_ + options_.maxFiles;
}

void DecodeAhead::DecodeFile(std::size_t index) {
    std::vector<std::uint8_t> bytes;
    std::optional<Need> need;
    Decoded decoded;
    // Any failure here only means the main thread decodes the file itself and meets the failure
    // there, if it is still there.
    try {
        bytes = ReadFileContents(paths_[index]);
        const JpegHeader header = ReadJpegHeader(bytes);
        const std::uint64_t pixels = std::uint64_t(header.width) * std::uint64_t(header.height);
        need = Need{bytes.size() + header.coefficientBytes, pixels * 3, pixels};
    } catch (...) {
    }
    if (Reserve(index, need)) {
        try {
            decoded = Decode(index, bytes);
        } catch (...) {
        }
    }
    if (options_.afterDecode) {
        try {
            options_.afterDecode(index);
        } catch (...) {
        }
    }
    std::lock_guard lock(mutex_);
    Held& held = held_.at(index);
    held.decoding = false;
    if (decoded.bitmap && !stopping_ && index >= current_) {
        // From now on only the bytes and the pixels are held.
        held.reserved = bytes.size() + decoded.bitmap->PixelBytes();
        held.pendingPixels = 0;
        held.bytes = std::move(bytes);
        held.decoded = std::move(decoded);
    } else {
        held_.erase(index);
    }
    changed_.notify_all();
}

DecodeAhead::Decoded DecodeAhead::Decode(std::size_t index, std::span<const std::uint8_t> bytes) {
    Decoded decoded;
    decoded.bitmap = std::make_unique<TBitmap>();
    StretchWhileDecoding stretch(options_.thumbnailWidth);
    JpegDecodeSteps steps = stretch.Steps();
    steps.beforePixels = [this, index] { ReservePixels(index); };
    DecodeJpeg(bytes, decoding_, *decoded.bitmap, steps);
    decoded.thumbnail = stretch.Take();
    return decoded;
}

bool DecodeAhead::Reserve(std::size_t index, const std::optional<Need>& need) {
    std::unique_lock lock(mutex_);
    const auto passed = [&] { return stopping_ || index < current_; };
    // Files before the one the main thread is on have no turn to wait for: the main thread skips
    // them.
    changed_.wait(lock, [&] { return passed() || index == std::max(nextToReserve_, current_); });
    // Every file that holds memory now comes before this one, and it waits only for them: they
    // finish decoding and the main thread takes or forgets them, so the wait ends, at the latest
    // when this is the first file held.
    const bool wanted =
        need && !passed() && Fits(need->compressed + need->pixelBytes, need->pixels);
    if (wanted) {
        changed_.wait(lock, [&] {
            const Usage usage = UsageUpTo(paths_.size());
            return passed() || held_.begin()->first == index ||
                   Fits(usage.bytes + need->compressed, std::max(usage.pixels, need->pixels));
        });
    }
    const bool reserved = wanted && !passed();
    if (reserved) {
        Held& held = held_.at(index);
        held.reserved = need->compressed;
        held.pendingPixels = need->pixelBytes;
        held.pixels = need->pixels;
    }
    nextToReserve_ = std::max(nextToReserve_, index + 1);
    changed_.notify_all();
    return reserved;
}

void DecodeAhead::ReservePixels(std::size_t index) {
    std::unique_lock lock(mutex_);
    // Files after this one were let in only with room left for these pixels, so this waits for
    // the files before it alone, which end as Reserve's wait does. The first file held never
    // waits: nothing it could wait for would go.
    changed_.wait(lock, [&] {
        const Usage usage = UsageUpTo(index + 1);
        return stopping_ || index < current_ || held_.begin()->first == index ||
               Fits(usage.bytes, usage.pixels);
    });
    if (stopping_ || index < current_)
        throw Abandoned();
    Held& held = held_.at(index);
    held.reserved += std::exchange(held.pendingPixels, 0);
}

DecodeAhead::Usage DecodeAhead::UsageUpTo(std::size_t end) const {
    Usage usage = taken_;
    for (const auto& [index, held] : held_) {
        if (index >= end)
            break;
        usage.bytes += held.reserved + held.pendingPixels;
        usage.pixels = std::max(usage.pixels, held.pixels);
    }
    return usage;
}

bool DecodeAhead::Fits(std::uint64_t bytes, std::uint64_t pixels) const {
    return bytes <= options_.maxBytes &&
           double(bytes) <= options_.maxPictures * double(PictureBytesPerPixel * pixels);
}

std::map<std::size_t, DecodeAhead::Held>::iterator
DecodeAhead::Forget(std::map<std::size_t, Held>::iterator held) {
    if (held->second.decoding)
        return std::next(held);
    return held_.erase(held);
}
