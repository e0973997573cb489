// Decoding on worker threads what the main thread is about to ask for: a command's files, or the
// entries beside the focused one while the user browses.
#pragma once

#include "pictures/JpegDecode.h"
#include "pictures/PictureMemory.h"
#include "thumbnail/Rendering.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

// Where a picture was decoded.
enum class DecodeRoad {
    Ahead,      // on a worker, before the main thread asked for it
    Waited,     // on one worker while the main thread waited for it
    Split,      // in bands of rows on several workers while the main thread waited for it
    MainThread, // on the main thread: without workers, or where a worker left it
};

struct DecodeServiceOptions {
    // Worker threads: by default one for each processor the process may use; 0 makes the main
    // thread decode everything itself, as a program without the service would.
    int workers = DefaultWorkers();
    // The budget that decodes made ahead reserve from.
    PictureMemory* memory = &PictureMemory::Shared();
    // While the main thread waits for a decode: when it first calls `whileWaiting`, and how
    // often after that. A wait shorter than the first is over before anyone could see the window
    // stand still, and painting meanwhile would only take a processor from the decode.
    std::chrono::milliseconds firstPaintAfter{100};
    std::chrono::milliseconds paintEvery{10};
    // How long pictures decoded ahead, taken or not, outlive the main thread's last request;
    // then they go, and the memory kept for pictures goes back to the system.
    std::chrono::milliseconds keepWhileIdle{10000};
    // Runs on the thread that decoded a picture (or failed to), once for each decode that ran to
    // its end (not for one abandoned), before the main thread can see its outcome: lets tests count
    // the decodes of each road, and change a file between its decode ahead and its load.
    std::function<void(const std::string& path, DecodeRoad road)> decoded;

    static int DefaultWorkers();
};

// Which of a command's queued files a free worker starts, given what each would cost to decode
// (in any unit), in the order the main thread will ask for them: the first, since it is wanted
// soonest, unless the costliest takes at least one worker's share of all the queued work, which
// started later would still be decoding alone when every other file is done. `costs` is not
// empty.
std::size_t CommandPick(std::span<const double> costs, int workers);

// How the main thread will ask for the files it names to Prepare.
enum class PreparePlan {
    // One after another in the order given, each once (a command): the workers keep every core
    // busy to the last file, starting a costly file early enough that it never decodes alone at
    // the end, and a picture goes once the main thread took it.
    Command,
    // Perhaps, most likely first (the entries beside the focused one): decoded in that order, a
    // picture kept after the main thread took it for as long as it is named again.
    Neighbours,
};

// The service holds each job in one of three lists:
//
//   queued ──▶ decoding ──▶ decoded ──▶ taken by the main thread (Decode): gone, or kept
//                  │                     in decoded while the user browses and names it again
//                  └── no longer named: abandoned at its next band of rows, then gone
//
// A decoded job holds one outcome: the picture, the failure the main thread will raise, or
// nothing, which leaves the decode to the main thread (memory was short ahead). A job decoded
// ahead reserves its memory from the budget before it starts, and gives it back when the main
// thread takes it or it goes; in a command, what the decodes ahead hold together also stays within
// as many pictures for each worker as keep them busy (the command's ahead limit). A job the main
// thread waits for (Decode) decodes from the main thread's own bytes and needs no budget, since
// the main thread would decode it anyway. While the user browses it goes first and is split into
// bands of rows when no other worker is busy; in a command it waits its turn (CommandPick): the
// command ends with its last decode, whichever file the main thread waits for meanwhile.
//
// The workers touch nothing but the files they read, the pixels they make and the service's own
// state; they never throw. Every member function is for the thread that made the service.
class DecodeService {
public:
    // Starts the workers. `decoding` are the options of the decodes made ahead.
    DecodeService(JpegDecodeOptions decoding, DecodeServiceOptions options = {});
    // Stops the workers: a decode in progress is abandoned at its next band, and everything held
    // is freed.
    ~DecodeService();
    DecodeService(const DecodeService&) = delete;
    DecodeService& operator=(const DecodeService&) = delete;

    // Says which files the main thread will ask for next, at `thumbnailWidth` (0 for none), and
    // how (PreparePlan). Every job for a file not named goes, or is abandoned if it is being
    // decoded; a job for a file named again keeps what it has. Reads the start of each new file
    // (without ever waiting on it: PeekJpegFrame) to tell what decoding it costs; a file that
    // cannot tell, or could never fit the budget, is left to the main thread.
    void Prepare(const std::vector<std::string>& paths, int thumbnailWidth, PreparePlan plan);

    // The picture of `bytes`, which the main thread loaded from `path`, decoded with `options`,
    // and its thumbnail `thumbnailWidth` wide as ThumbnailWhileDecoding makes it: the pixels a
    // worker decoded from the very same bytes, or else those decoded now. While it waits for a
    // worker longer than firstPaintAfter, calls `whileWaiting` then and every paintEvery after.
    // Throws what DecodeJpeg throws for these bytes, and whatever `whileWaiting` throws, which
    // leaves nothing of this decode behind. Never re-entered from `whileWaiting`.
    DecodedPicture Decode(const std::string& path, std::span<const std::uint8_t> bytes,
                          const JpegDecodeOptions& options, int thumbnailWidth,
                          const std::function<void()>& whileWaiting);

    // Waits until no job is being decoded and none can start (for want of memory, or because a
    // command's decodes ahead reached its limit); for benchmarks and tests.
    void WaitUntilIdle();

private:
    struct Job;
    using JobPtr = std::shared_ptr<Job>;
    // A job to start, or one band of rows of a job split across the workers.
    struct Task {
        JobPtr job;
        int band = -1;
    };

    void Work();
    // Under the lock: the queued job a free worker should start under the plan, or null: the
    // one rule of what may start, for NextTask and WaitUntilIdle alike.
    JobPtr QueuedChoice();
    // Under the lock: what a free worker should do next, a job's memory reserved and the job
    // moved to decoding_ before it starts; no job when there is nothing it may do.
    Task NextTask();
    void Run(const JobPtr& job);
    // Splits a job the main thread waits for into bands when its picture allows it and no other
    // worker is busy, and runs the first; false when it was not split.
    bool RunSplit(const JobPtr& job);
    void RunBand(const JobPtr& job, int band);
    // Under the lock: moves the job from decoding_ to decoded_ with its outcome, or lets it go
    // when it is no longer wanted.
    template <typename Outcome> void End(const JobPtr& job, Outcome outcome);
    // Under the lock: the job goes from whichever list holds it, its memory released; one being
    // decoded is abandoned and goes when its decode ends.
    void Forget(const JobPtr& job);
    // Under the lock: the decoded job of these very bytes and options, or null.
    JobPtr Usable(const std::string& path, std::span<const std::uint8_t> bytes,
                  const JpegDecodeOptions& options) const;
    // Under the lock: the job for `path` in any list, or null.
    JobPtr Find(const std::string& path) const;
    // Under the lock: waits, calling `whileWaiting` unlocked, until the job has an outcome.
    void WaitForOutcome(std::unique_lock<std::mutex>& lock, const JobPtr& job,
                        const std::function<void()>& whileWaiting);
    // Under the lock: what the command's decodes made ahead hold now.
    std::uint64_t HeldAhead() const;
    // Under the lock, once neither the main thread nor a worker has done anything for
    // keepWhileIdle: lets every decoded picture go, and the memory kept for pictures with them.
    void ForgetDecodedWhenIdle();

    const JpegDecodeOptions aheadOptions_;
    const DecodeServiceOptions options_;
    PictureMemory& memory_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool inDecode_ = false; // Decode is running, on the main thread
    PreparePlan plan_ = PreparePlan::Command;
    // In a command: the most its decodes made ahead may hold together.
    std::uint64_t aheadLimit_ = 0;
    // When the main thread last asked for something, or a decode last ended.
    std::chrono::steady_clock::time_point lastActivity_;
    // The three lists of jobs, each in the order the main thread will ask for them.
    std::vector<JobPtr> queued_;
    std::vector<JobPtr> decoding_;
    std::vector<JobPtr> decoded_;

    std::vector<std::jthread> workers_; // last: they stop before the state they use goes
};
