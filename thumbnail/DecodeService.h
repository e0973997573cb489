// Decoding on worker threads what the main thread is about to ask for: a command's files, or the
// entries beside the focused one while the user browses.
#pragma once

#include "pictures/JpegDecode.h"
#include "thumbnail/MemoryBudget.h"
#include "thumbnail/Rendering.h"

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

struct DecodeServiceOptions {
    // Worker threads: by default one for each processor the process may use; 0 makes the main
    // thread decode everything itself, as a program without the service would.
    int workers = DefaultWorkers();
    // What the decodes made ahead may hold together (MemoryBudget).
    std::uint64_t budgetBytes = MemoryBudget::DefaultBytes();
    // Runs on the worker once it is done with a file decoded ahead (decoded or not), before the
    // main thread can see the result: lets tests change a file between its decode and its load.
    std::function<void(const std::string& path)> afterDecode;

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

// The service holds a job for each file it was told of and for each picture the main thread asks
// for that nobody prepared. A job goes
//
//   Queued ──▶ Decoding ──▶ Ready | Failed      taken by the main thread (Decode), or dropped
//      │           │
//      │           └── no longer wanted: abandoned at its next band of rows
//      └── too large for the budget even alone: LeftToMainThread
//
// A worker starts a queued job only once its memory is reserved (MemoryBudget), and in a command
// only while fewer than two pictures a worker wait, decoded, for the main thread; the memory goes
// back when the main thread takes the job or it is dropped. A job the main thread asks for decodes
// from the main thread's own bytes, without counting against the budget, since the main thread
// would decode it anyway. While the user browses it jumps the queue, and is split into bands of
// rows when no other worker is busy; in a command it waits its turn (CommandPick): the command
// ends with its last decode, whichever file the main thread waits for meanwhile.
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
    // how (PreparePlan). Every job for a file not named is dropped, or abandoned if it is being
    // decoded; a job for a file named again keeps what it has. Reads the start of each new file
    // to tell what decoding it costs.
    void Prepare(const std::vector<std::string>& paths, int thumbnailWidth, PreparePlan plan);

    // The picture of `bytes`, which the main thread loaded from `path`, decoded with `options`,
    // and its thumbnail `thumbnailWidth` wide as ThumbnailWhileDecoding makes it: the pixels a
    // worker decoded from the very same bytes, or else those decoded now. While it waits for a
    // worker longer than 100 ms, calls `whileWaiting` then and about every 10 ms after. Throws what
    // DecodeJpeg throws for these bytes, and whatever `whileWaiting` throws.
    DecodedPicture Decode(const std::string& path, std::span<const std::uint8_t> bytes,
                          const JpegDecodeOptions& options, int thumbnailWidth,
                          const std::function<void()>& whileWaiting);

    // The memory reserved now by decodes made ahead, for tests.
    std::uint64_t ReservedBytes();
    // Waits until every job has ended its decode, or cannot start for want of memory or because
    // enough of a command's pictures wait for the main thread; for tests and benchmarks.
    void WaitUntilIdle();

private:
    struct Job;
    using JobPtr = std::shared_ptr<Job>;
    // A job to start (band -1), split across the workers when `split`, or one band of rows of
    // a job split across them.
    struct Task {
        JobPtr job;
        int band = -1;
        bool split = false;
    };

    void Work();
    // Under the lock: what a free worker should do next, a job's memory reserved before it
    // starts; no job when there is nothing it may do.
    Task NextTask();
    // Under the lock: the queued job the next free worker should start under the plan, or null.
    JobPtr QueuedChoice() const;
    // Under the lock: whether a command has as many pictures decoded and waiting for the main
    // thread as it may, so that no worker starts another of its files for now.
    bool FarAhead() const;
    // Under the lock: marks the job as being decoded, to be split when it is urgent and no
    // other worker is busy.
    Task Start(const JobPtr& job);
    void Run(const JobPtr& job);
    // Splits an urgent job into bands when its picture allows it and runs the first; false when
    // it cannot be split.
    bool RunSplit(const JobPtr& job);
    void RunBand(const JobPtr& job, int band);
    // Under the lock: ends the job's decode with its outcome.
    void End(const JobPtr& job, DecodedPicture result, std::exception_ptr failure, bool decoded);
    // Decodes the job's bytes (its own or the main thread's); throws what decoding throws.
    DecodedPicture DecodeJob(Job& job, std::span<const std::uint8_t> bytes);
    // Under the lock: ends the job, its memory released, and forgets it.
    void Drop(const JobPtr& job);
    JobPtr Find(const std::string& path) const;
    // Under the lock: waits, calling `whileWaiting` unlocked, until the job has ended its decode.
    void WaitUntilDecoded(std::unique_lock<std::mutex>& lock, const JobPtr& job,
                          const std::function<void()>& whileWaiting);

    const JpegDecodeOptions decoding_;
    const DecodeServiceOptions options_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    MemoryBudget budget_;
    PreparePlan plan_ = PreparePlan::Command;
    // Every job, in the order the main thread will ask for them; those it asked for unprepared
    // first.
    std::vector<JobPtr> jobs_;

    std::vector<std::jthread> workers_; // last: they stop before the state they use goes
};
