// Decoding the next files of a command on worker threads while the main thread works on the
// current one.
#pragma once

#include "pictures/JpegDecodeSupply.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct DecodeAheadOptions {
    // Worker threads; 0 decodes nothing ahead. By default two when the process may use at least
    // two processors, else none: on one core a decode ahead only competes with the main thread.
    int workers = DefaultWorkers();
    // The most files held ahead of the one the main thread works on, being decoded or decoded
    // and not yet taken.
    std::size_t maxFiles = 2;
    // The most memory the files held ahead may take together: their compressed bytes, their
    // pixels, and while they are being decoded libjpeg's coefficients of a file of several
    // scans; at most `maxBytes`. With the pixels the main thread took last, which the window
    // shows meanwhile, they also stay within `maxPictures` pictures of the largest of these
    // files, a picture counted at 4 bytes a pixel as the screen holds it. A file waits its turn
    // until what it needs fits beside the files before it; a file that would not fit even alone
    // is left to the main thread.
    std::uint64_t maxBytes = std::uint64_t{1} << 30;
    double maxPictures = 3.25;
    // The width of the thumbnails the command makes, 0 for none: each file decoded ahead is also
    // stretched to its thumbnail while its rows are fresh, and the main thread's rendering of
    // those very pixels at that size takes it (RememberStretch) instead of drawing it again.
    int thumbnailWidth = 0;
    // Runs on the worker thread once it is done with the file at `index` (decoded or not), before
    // the main thread can see the result: lets tests change a file between its decode ahead and
    // its load.
    std::function<void(std::size_t index)> afterDecode;

    static int DefaultWorkers();
};

// Decodes the files at `paths` ahead of the main thread, in order, at most `maxFiles` ahead of the
// one it is working on, on threads that touch nothing but their own files and the engine's own
// state. A decoded file is handed over (Take, as the main thread's JpegDecodeSupply) only for the
// very bytes it was decoded from: a file that changed after its decode ahead is decoded again by
// the main thread, and a file that failed ahead is simply decoded by the main thread, which meets
// the failure where it always did. The engine never throws from its workers.
//
// Every member function is for the thread that made the engine.
class DecodeAhead final : public JpegDecodeSupply {
public:
    // Starts the workers on the first files. `decoding` are the options of the decodes the
    // engine serves.
    DecodeAhead(std::vector<std::string> paths, JpegDecodeOptions decoding,
                DecodeAheadOptions options);
    // Stops the workers: a decode in progress runs to its end, nothing new starts, and everything
    // held is freed.
    ~DecodeAhead() override;
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Says that the main thread now works on the file at `index` (indexes only grow): forgets what
    // is held for earlier files and, unless the engine has no workers or the index no file, waits
    // until the file's decode ahead has ended (started first when no worker had got to it yet),
    // calling `whileWaiting` about every 10 ms meanwhile. Throws whatever `whileWaiting` throws.
    void WaitFor(std::size_t index, const std::function<void()>& whileWaiting);

    bool Take(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options,
              TBitmap& bitmap) noexcept override;

private:
    // A file decoded ahead, with its thumbnail when there is one to make.
    struct Decoded {
        std::unique_ptr<TBitmap> bitmap;
        std::unique_ptr<TBitmap> thumbnail;
    };

    struct Held {
        bool decoding = true;
        // Counted against the memory limits: what the file holds now, and the pixels its decode
        // will allocate once libjpeg has read its scans.
        std::uint64_t reserved = 0;
        std::uint64_t pendingPixels = 0;
        std::uint64_t pixels = 0; // of the file's picture, once reserved
        std::vector<std::uint8_t> bytes;
        Decoded decoded;
    };

    // What decoding one file ahead takes: first its compressed bytes and, for a file of several
    // scans, libjpeg's coefficients; then its pixels as well.
    struct Need {
        std::uint64_t compressed = 0;
        std::uint64_t pixelBytes = 0;
        std::uint64_t pixels = 0;
    };

    struct Usage {
        std::uint64_t bytes = 0;
        std::uint64_t pixels = 0; // of the largest picture counted
    };

    void Work();
    bool CanStart() const;
    // Decodes the file at `index`, or gives it up, leaving the outcome in held_.
    void DecodeFile(std::size_t index);
    // Decodes and stretches the bytes of the file at `index`, its memory reserved; throws what
    // decoding throws.
    Decoded Decode(std::size_t index, std::span<const std::uint8_t> bytes);
    // Waits until the files before `index` have had their turn, then counts the first part of
    // `need` (none when the file could not be read) against the memory limits for it, keeping
    // room for all of it, once that fits beside what is held; false, counting nothing, when the
    // whole need could never fit, the main thread has passed the file or the engine is stopping.
    // Passes the turn on in every case.
    bool Reserve(std::size_t index, const std::optional<Need>& need);
    // Runs just before the decode of the file at `index` allocates its pixels: waits until they
    // fit beside the files before it, then counts them as held. Throws Abandoned when the main
    // thread has passed the file or the engine is stopping.
    void ReservePixels(std::size_t index);
    // Under the lock: the memory counted for the files before `end`.
    Usage UsageUpTo(std::size_t end) const;
    // Under the lock: whether `bytes` held ahead, the largest picture having `pixels` pixels,
    // stay within the limits.
    bool Fits(std::uint64_t bytes, std::uint64_t pixels) const;
    // Under the lock: drops what is held unless it is still being decoded; the entry after it.
    std::map<std::size_t, Held>::iterator Forget(std::map<std::size_t, Held>::iterator held);

    const std::vector<std::string> paths_;
    const JpegDecodeOptions decoding_;
    const DecodeAheadOptions options_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::size_t current_;              // the file the main thread works on
    std::size_t next_;                 // the next file a worker takes
    std::size_t nextToReserve_ = 0;    // files reserve their memory in order
    Usage taken_;                      // the pixels handed over last
    std::map<std::size_t, Held> held_; // by index, each at least current_ unless being decoded

    std::vector<std::jthread> workers_; // last: they stop before the state they use goes
};
