#include "thumbnail/DecodeService.h"

#include "pictures/FileContents.h"
#include "pictures/JpegBandedDecode.h"
#include "pictures/JpegFrame.h"
#include "platform/Exceptions.h"
#include "platform/Processors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

namespace {

// How much nicer the workers run than the main thread: at 5 steps the kernel gives the main thread
// about three times a worker's share of a contended processor.
constexpr int WorkerNiceSteps = 5;

// While the main thread waits for a decode: when it first lets the window paint, and how often
// after that.
constexpr std::chrono::milliseconds FirstPaintAfter{100};
constexpr std::chrono::milliseconds PaintEvery{10};

// How many of a command's pictures may wait for the main thread, decoded, for each worker.
constexpr int ReadyAheadPerWorker = 2;

// Thrown on a worker to end a decode that is no longer wanted.
struct Abandoned {};

enum class JobState { Queued, Decoding, Ready, Failed, LeftToMainThread };

// What decoding a file of this frame takes: its compressed bytes, its pixels at the size and
// format the decoder gives them, libjpeg's coefficients of a progressive file (two bytes for
// each of a component's samples, the most any sampling takes) and the thumbnail.
std::uint64_t NeedOf(const JpegFrame& frame) {
    const std::uint64_t pixels = std::uint64_t(frame.width) * std::uint64_t(frame.height);
    const std::uint64_t pixelBytes = pixels * (frame.components == 1 ? 1 : 3);
    const std::uint64_t coefficients = frame.progressive ? pixels * frame.components * 2 : 0;
    return frame.fileBytes + pixelBytes + coefficients + KeptThumbnailBytes;
}

// The time decoding a file of this frame takes, in units of a baseline pixel.
double CostOf(const JpegFrame& frame) {
    return double(frame.width) * double(frame.height) * (frame.progressive ? 3.0 : 1.0);
}

} // namespace

std::size_t CommandPick(std::span<const double> costs, int workers) {
    const auto costliest = std::ranges::max_element(costs);
    double remaining = 0;
    for (const double cost : costs)
        remaining += cost;
    if (*costliest * double(std::max(workers, 1)) >= remaining)
        return std::size_t(costliest - costs.begin());
    return 0;
}

struct DecodeService::Job {
    std::string path;
    int thumbnailWidth = 0;
    JpegDecodeOptions options;
    // Asked for by the main thread, which waits for it: decodes from the main thread's bytes
    // without counting against the budget. While the user browses it goes before every other
    // job; in a command it takes its turn among the queued files, since the command ends with
    // its last decode whichever file the main thread waits for meanwhile.
    bool urgent = false;
    JobState state = JobState::Queued;
    std::uint64_t need = 0; // estimated from the frame header until the file is read
    double cost = 0;
    std::uint64_t reserved = 0;
    std::atomic<bool> abandoned = false;
    // The bytes decoded, once read; the result's bytes, compared with what the main thread
    // loaded.
    std::vector<std::uint8_t> bytes;
    DecodedPicture result;
    std::exception_ptr failure;
    // An urgent job decoded in bands on several workers: the bands handed out and ended, and
    // its thumbnail drawn band by band.
    std::unique_ptr<JpegBandedDecode> split;
    std::unique_ptr<ThumbnailInBands> splitStretch;
    int nextBand = 0;
    int bandsEnded = 0;
};

int DecodeServiceOptions::DefaultWorkers() {
    return UsableProcessorCount();
}

DecodeService::DecodeService(JpegDecodeOptions decoding, DecodeServiceOptions options)
    : decoding_(decoding), options_(std::move(options)), budget_(options_.budgetBytes) {
    try {
        for (int i = 0; i < options_.workers; ++i)
            workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Fewer workers only means less decoded at once; none means the main thread decodes all.
    }
}

DecodeService::~DecodeService() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const JobPtr& job : jobs_)
            job->abandoned = true;
    }
    changed_.notify_all();
    workers_.clear();
}

void DecodeService::Prepare(const std::vector<std::string>& paths, int thumbnailWidth,
                            PreparePlan plan) {
    std::vector<JobPtr> named;
    std::vector<JobPtr> fresh;
    {
        std::lock_guard lock(mutex_);
        for (const std::string& path : paths) {
            JobPtr job = Find(path);
            if (!job || (job->urgent && job->state == JobState::Queued)) {
                job = std::make_shared<Job>();
                job->path = path;
                job->thumbnailWidth = thumbnailWidth;
                job->options = decoding_;
                job->state = JobState::LeftToMainThread; // until surveyed below
                fresh.push_back(job);
            }
            named.push_back(job);
        }
    }
    // Reading the frame headers takes a few system calls a file; the lock is not held for them.
    for (const JobPtr& job : fresh) {
        if (const auto frame = PeekJpegFrame(job->path)) {
            job->need = NeedOf(*frame);
            job->cost = CostOf(*frame);
            job->state = JobState::Queued;
        }
    }
    {
        std::lock_guard lock(mutex_);
        plan_ = plan;
        // Drop erases from jobs_, so it walks a copy of the list; a job being decoded stays
        // until its decode ends.
        for (const JobPtr& job : std::vector<JobPtr>(jobs_)) {
            if (!job->urgent && std::ranges::find(named, job) == named.end())
                Drop(job);
        }
        std::vector<JobPtr> jobs;
        for (const JobPtr& job : jobs_) {
            if (std::ranges::find(named, job) == named.end())
                jobs.push_back(job);
        }
        jobs.insert(jobs.end(), named.begin(), named.end());
        jobs_ = std::move(jobs);
    }
    changed_.notify_all();
}

DecodedPicture DecodeService::Decode(const std::string& path, std::span<const std::uint8_t> bytes,
                                     const JpegDecodeOptions& options, int thumbnailWidth,
                                     const std::function<void()>& whileWaiting) {
    if (workers_.empty())
        return DecodePicture(bytes, options, thumbnailWidth);
    std::unique_lock lock(mutex_);
    JobPtr job = Find(path);
    if (job && job->state == JobState::Decoding && !job->urgent)
        WaitUntilDecoded(lock, job, whileWaiting);
    const bool usable = job && (job->state == JobState::Ready || job->state == JobState::Failed) &&
                        job->options == options && std::ranges::equal(job->bytes, bytes);
    if (!usable) {
        const double cost = job ? job->cost : 0;
        if (job)
            Drop(job);
        job = std::make_shared<Job>();
        job->cost = cost;
        job->path = path;
        job->thumbnailWidth = thumbnailWidth;
        job->options = options;
        job->urgent = true;
        job->bytes.assign(bytes.begin(), bytes.end());
        // While the user browses, what was prepared beside the last entry is of no use for a
        // picture nobody prepared: the workers leave it for this one.
        if (plan_ == PreparePlan::Neighbours) {
            for (const JobPtr& other : jobs_)
                other->abandoned = other->abandoned || other->state == JobState::Decoding;
        }
        jobs_.insert(jobs_.begin(), job);
        changed_.notify_all();
        WaitUntilDecoded(lock, job, whileWaiting);
    }

    if (job->state != JobState::Ready && job->state != JobState::Failed) {
        // Only a service being stopped leaves an urgent job undecided.
        Drop(job);
        lock.unlock();
        return DecodePicture(bytes, options, thumbnailWidth);
    }
    const bool keep = plan_ == PreparePlan::Neighbours && !stopping_ &&
                      (!job->urgent || budget_.TryReserve(job->result.pixels->PixelBytes()));
    if (keep && job->urgent) {
        job->reserved = job->result.pixels->PixelBytes();
        job->urgent = false;
    }
    if (!keep) {
        Drop(job);
        // Its memory, and its place among the pictures ahead, may let a worker start another.
        changed_.notify_all();
    }
    if (job->state == JobState::Failed)
        std::rethrow_exception(job->failure);

    DecodedPicture taken;
    if (keep) {
        // Copies share the pixels' storage, so keeping them costs no memory while the main
        // thread holds them.
        taken.pixels->Assign(job->result.pixels.get());
        if (job->result.thumbnail) {
            taken.thumbnail = std::make_unique<TBitmap>();
            taken.thumbnail->Assign(job->result.thumbnail.get());
        }
    } else {
        taken = std::move(job->result);
    }
    if (taken.thumbnail && taken.thumbnail->Width() != thumbnailWidth)
        taken.thumbnail.reset();
    return taken;
}

std::uint64_t DecodeService::ReservedBytes() {
    std::lock_guard lock(mutex_);
    return budget_.Reserved();
}

void DecodeService::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
        return workers_.empty() || std::ranges::none_of(jobs_, [this](const JobPtr& job) {
                   return job->state == JobState::Decoding ||
                          (job->state == JobState::Queued &&
                           (job->urgent || (!FarAhead() && budget_.Fits(job->need))));
               });
    });
}

void DecodeService::WaitUntilDecoded(std::unique_lock<std::mutex>& lock, const JobPtr& job,
                                     const std::function<void()>& whileWaiting) {
    const auto decoded = [&] {
        return job->state != JobState::Queued && job->state != JobState::Decoding;
    };
    // A wait shorter than FirstPaintAfter is over before anyone could see the window stand
    // still, and painting meanwhile would only take a processor from the decode.
    if (changed_.wait_for(lock, FirstPaintAfter, decoded))
        return;
    do {
        lock.unlock();
        whileWaiting();
        lock.lock();
    } while (!changed_.wait_for(lock, PaintEvery, decoded));
}

void DecodeService::Work() {
    // The main thread has a file's thumbnail to save and the window to paint between the
    // pictures it takes: whenever it wants a processor it gets one at once, and the workers fill
    // the rest, instead of all three sharing the cores alike and the main thread falling behind
    // the decodes it waits for.
    YieldToOtherThreads(WorkerNiceSteps);
    std::unique_lock lock(mutex_);
    for (;;) {
        Task task;
        changed_.wait(lock, [&] { return stopping_ || (task = NextTask()).job; });
        if (stopping_)
            return;
        lock.unlock();
        if (task.band >= 0)
            RunBand(task.job, task.band);
        else if (!task.split || !RunSplit(task.job))
            Run(task.job);
        lock.lock();
    }
}

DecodeService::Task DecodeService::NextTask() {
    for (const JobPtr& job : jobs_) {
        if (job->split && job->nextBand < job->split->Bands())
            return {job, job->nextBand++};
    }
    for (;;) {
        const JobPtr choice = QueuedChoice();
        if (!choice)
            return {};
        if (choice->urgent)
            return Start(choice);
        if (!budget_.CouldEverHold(choice->need)) {
            choice->state = JobState::LeftToMainThread;
            continue;
        }
        // The choice waits for memory to come back rather than let smaller files pass it, so
        // that a costly file is never put off for ever; but memory comes back only as the main
        // thread takes pictures, so the one it waits for, which needs none, goes first then.
        if (FarAhead() || !budget_.TryReserve(choice->need)) {
            const auto waited = std::ranges::find_if(jobs_, [](const JobPtr& job) {
                return job->urgent && job->state == JobState::Queued;
            });
            return waited == jobs_.end() ? Task{} : Start(*waited);
        }
        choice->reserved = choice->need;
        return Start(choice);
    }
}

DecodeService::Task DecodeService::Start(const JobPtr& job) {
    job->state = JobState::Decoding;
    // Splitting a picture pays off only with other workers free to take its bands: one worker
    // decoding every band pays for skipping rows and gains nothing.
    const bool othersFree = std::ranges::none_of(jobs_, [&job](const JobPtr& other) {
        return other != job && other->state == JobState::Decoding && !other->abandoned;
    });
    return {job, -1, job->urgent && othersFree};
}

bool DecodeService::FarAhead() const {
    // A command's pictures wait until the main thread takes them, one after another, in its
    // time: decoding far ahead of it gains nothing and holds their memory.
    return plan_ == PreparePlan::Command && std::ranges::count_if(jobs_, [](const JobPtr& job) {
                                                return job->state == JobState::Ready;
                                            }) >= ReadyAheadPerWorker * options_.workers;
}

DecodeService::JobPtr DecodeService::QueuedChoice() const {
    std::vector<JobPtr> queued;
    std::vector<double> costs;
    for (const JobPtr& job : jobs_) {
        if (job->state == JobState::Queued) {
            queued.push_back(job);
            costs.push_back(job->cost);
        }
    }
    if (queued.empty())
        return nullptr;
    // Neighbours come most likely first.
    return queued[plan_ == PreparePlan::Command ? CommandPick(costs, options_.workers) : 0];
}

void DecodeService::Run(const JobPtr& job) {
    DecodedPicture result;
    std::exception_ptr failure;
    bool decoded = false;
    bool read = job->urgent;
    // An urgent job's bytes are the main thread's, set before it was queued and never changed;
    // a job decoded ahead reads its own, which the main thread sees once it is done.
    std::vector<std::uint8_t> ownBytes;
    try {
        if (!job->urgent) {
            ownBytes = ReadFileContents(job->path);
            read = true;
        }
        result = DecodeJob(*job, job->urgent ? job->bytes : ownBytes);
        decoded = true;
    } catch (const Abandoned&) {
    } catch (const JpegDecodeStopped&) {
    } catch (const EOutOfResources&) {
        // Memory that was short at this moment; the main thread meets its own answer.
        if (job->urgent)
            failure = std::current_exception();
    } catch (const EOutOfMemory&) {
        if (job->urgent)
            failure = std::current_exception();
    } catch (const Exception&) {
        // The same bytes fail the same way wherever they are decoded.
        if (read)
            failure = std::current_exception();
    } catch (...) {
        if (job->urgent)
            failure = std::current_exception();
    }
    if (options_.afterDecode && !job->urgent) {
        try {
            options_.afterDecode(job->path);
        } catch (...) {
        }
    }
    {
        std::lock_guard lock(mutex_);
        if (!job->urgent)
            job->bytes = std::move(ownBytes);
        End(job, std::move(result), failure, decoded);
    }
    changed_.notify_all();
}

bool DecodeService::RunSplit(const JobPtr& job) {
    std::unique_ptr<JpegBandedDecode> split;
    std::unique_ptr<ThumbnailInBands> stretch;
    try {
        if (options_.workers > 1)
            split = std::make_unique<JpegBandedDecode>(job->bytes, job->options, options_.workers);
        if (split && split->Bands() >= 2)
            stretch = std::make_unique<ThumbnailInBands>(split->Pixels(), job->thumbnailWidth,
                                                         split->BandStarts());
    } catch (...) {
        // The whole decode meets the same failure where it always did.
    }
    if (!stretch)
        return false;
    {
        std::lock_guard lock(mutex_);
        job->split = std::move(split);
        job->splitStretch = std::move(stretch);
        job->nextBand = 1;
    }
    changed_.notify_all();
    RunBand(job, 0);
    return true;
}

void DecodeService::RunBand(const JobPtr& job, int band) {
    job->split->DecodeBand(band);
    if (job->split->BandClean(band))
        job->splitStretch->BandDecoded(band);
    {
        std::lock_guard lock(mutex_);
        if (++job->bandsEnded < job->split->Bands())
            return;
    }
    // Every band has ended, this one last: the picture is whole.
    DecodedPicture result;
    std::exception_ptr failure;
    try {
        job->split->Finish(*result.pixels);
        // A band that met damaged data drew no share of the thumbnail, and the picture was
        // decoded again whole.
        result.thumbnail = job->splitStretch->Take();
        if (!result.thumbnail)
            result.thumbnail = ThumbnailOfDecoded(*result.pixels, job->thumbnailWidth);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        job->splitStretch.reset();
        job->split.reset();
        End(job, std::move(result), failure, !failure);
    }
    changed_.notify_all();
}

void DecodeService::End(const JobPtr& job, DecodedPicture result, std::exception_ptr failure,
                        bool decoded) {
    job->result = std::move(result);
    job->failure = failure;
    job->state = decoded   ? JobState::Ready
                 : failure ? JobState::Failed
                           : JobState::LeftToMainThread;
    if (job->abandoned && !job->urgent)
        Drop(job);
}

DecodedPicture DecodeService::DecodeJob(Job& job, std::span<const std::uint8_t> bytes) {
    const auto checkWanted = [&job] {
        if (job.abandoned)
            throw Abandoned();
    };
    ThumbnailWhileDecoding stretch(job.thumbnailWidth);
    JpegDecodeSteps steps = stretch.Steps();
    steps.beforePixels = checkWanted;
    steps.stillWanted = [&job] { return !job.abandoned; };
    steps.rowsDecoded = [&, stretchRows = std::move(steps.rowsDecoded)](const TBitmap& pixels,
                                                                        int rows) {
        checkWanted();
        stretchRows(pixels, rows);
    };
    checkWanted();
    DecodedPicture decoded;
    DecodeJpeg(bytes, job.options, *decoded.pixels, steps);
    decoded.thumbnail = stretch.Take();
    return decoded;
}

void DecodeService::Drop(const JobPtr& job) {
    job->abandoned = true;
    if (job->state == JobState::Decoding)
        return; // Run drops it once its decode has ended
    budget_.Release(std::exchange(job->reserved, 0));
    std::erase(jobs_, job);
}

DecodeService::JobPtr DecodeService::Find(const std::string& path) const {
    const auto found = std::ranges::find_if(
        jobs_, [&path](const JobPtr& job) { return job->path == path && !job->abandoned; });
    return found == jobs_.end() ? nullptr : *found;
}
