#include "thumbnail/DecodeService.h"

#include "pictures/FileContents.h"
#include "pictures/JpegBandedDecode.h"
#include "pictures/JpegDecode.h"
#include "pictures/JpegFrame.h"
#include "platform/Exceptions.h"
#include "platform/Processors.h"
#include "thumbnail/ThumbnailSize.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

namespace {

// How much lower the workers' priority is than the main thread's: at 5 nice steps the kernel
// gives the main thread about three times a worker's share of a contended processor.
constexpr int WorkerNiceSteps = 5;

// How many pictures for each worker a command's decodes made ahead may hold together: one being
// decoded and one waiting for the main thread keep the worker busy while the main thread saves.
constexpr int AheadPicturesPerWorker = 2;

// The outcome that leaves a picture's decode to the main thread.
struct LeftToMainThread {};

// The bytes of the thumbnail `thumbnailWidth` wide of a picture `width` x `height`, 0 for a size
// the rendering refuses, where no thumbnail is drawn.
std::uint64_t ThumbnailBytesOf(int width, int height, int thumbnailWidth) {
    if (thumbnailWidth <= 0)
        return 0;
    try {
        const ThumbnailDimensions size = ThumbnailSizeFor(width, height, thumbnailWidth);
        return std::min(
            KeptThumbnailBytes,
            TBitmap::PixelBytesFor(size.width, std::max(size.height, 0), TPixelFormat::pfDevice));
    } catch (const Exception&) {
        return 0;
    }
}

// What decoding a file of this frame takes, in bytes: its compressed bytes, its pixels at the
// size and format the decoder gives them, libjpeg's coefficients of a progressive file and the
// thumbnail `thumbnailWidth` wide drawn while it decodes. The frame does not say whether the
// file's EXIF orientation turns the picture on its side, so the thumbnail is counted at the
// larger of its two sizes and the band a turn takes is counted for every file.
std::uint64_t NeedOf(const JpegFrame& frame, int thumbnailWidth) {
    const TPixelFormat format =
        frame.components == 1 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
    const std::uint64_t thumbnail =
        std::max(ThumbnailBytesOf(frame.width, frame.height, thumbnailWidth),
                 ThumbnailBytesOf(frame.height, frame.width, thumbnailWidth));
    return frame.fileBytes + TBitmap::PixelBytesFor(frame.width, frame.height, format) +
           frame.CoefficientBytes() + thumbnail +
           JpegTurnBandBytes(frame.width, TBitmap::BytesPerPixel(format));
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

// A picture split into bands of rows that several workers decode at once, and its thumbnail
// drawn band by band where the bands are rows of the upright picture; a picture turned on its
// side or upside down gets its thumbnail once it is whole.
struct SplitDecode {
    SplitDecode(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options, int bands,
                int thumbnailWidth)
        : decode(bytes, options, bands) {
        if (decode.RowsStayInPlace())
            thumbnail.emplace(decode.Pixels(), thumbnailWidth, decode.BandStarts());
    }

    JpegBandedDecode decode;
    std::optional<ThumbnailInBands> thumbnail;
    int nextBand = 1; // the first goes to the worker that split it
    int bandsEnded = 0;
};

struct DecodeService::Job {
    std::string path;
    int thumbnailWidth = 0;
    JpegDecodeOptions options;
    // The main thread waits for this picture, and gave its own bytes: it needs no budget.
    bool waitedFor = false;
    std::uint64_t need = 0; // what it reserves before it decodes ahead
    double cost = 0;
    std::uint64_t reserved = 0;
    std::atomic<bool> unwanted = false;
    // The bytes decoded: the main thread's for a job it waits for, else read by the worker
    // before the job is decoded, and compared with the main thread's before they are used.
    std::vector<std::uint8_t> bytes;
    // Set once, when the job moves to decoded_.
    std::variant<std::monostate, LeftToMainThread, DecodedPicture, std::exception_ptr> outcome;
    std::unique_ptr<SplitDecode> split;
};

int DecodeServiceOptions::DefaultWorkers() {
    return UsableProcessorCount();
}

DecodeService::DecodeService(JpegDecodeOptions decoding, DecodeServiceOptions options)
    : aheadOptions_(decoding), options_(std::move(options)), memory_(*options_.memory),
      lastActivity_(std::chrono::steady_clock::now()) {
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
        for (const JobPtr& job : decoding_)
            job->unwanted = true;
    }
    changed_.notify_all();
    workers_.clear();
    for (const JobPtr& job : decoded_)
        memory_.Release(job->reserved);
}

void DecodeService::Prepare(const std::vector<std::string>& paths, int thumbnailWidth,
                            PreparePlan plan) {
    std::vector<JobPtr> named;
    std::vector<JobPtr> fresh;
    {
        std::lock_guard lock(mutex_);
        for (const std::string& path : paths) {
            if (JobPtr job = Find(path)) {
                named.push_back(job);
            } else {
                job = std::make_shared<Job>();
                job->path = path;
                job->thumbnailWidth = thumbnailWidth;
                job->options = aheadOptions_;
                fresh.push_back(job);
            }
        }
    }
    // Reading the frame headers takes a few system calls a file; the lock is not held for them.
    std::uint64_t largestNeed = 0;
    for (const JobPtr& job : fresh) {
        if (const auto frame = PeekJpegFrame(job->path)) {
            job->need = NeedOf(*frame, job->thumbnailWidth);
            job->cost = CostOf(*frame);
            // A file that cannot even fit alone is decoded when the main thread asks for it.
            if (memory_.CouldEverHold(job->need))
                named.push_back(job);
        }
    }
    std::lock_guard lock(mutex_);
    lastActivity_ = std::chrono::steady_clock::now();
    plan_ = plan;
    for (const JobPtr& job : named)
        largestNeed = std::max(largestNeed, job->need);
    aheadLimit_ = largestNeed * AheadPicturesPerWorker * std::uint64_t(workers_.size());
    const auto isNamed = [&named](const JobPtr& job) {
        return std::ranges::find(named, job) != named.end();
    };
    for (const std::vector<JobPtr>* list : {&queued_, &decoding_, &decoded_}) {
        // Forget changes the lists, so it walks a copy.
        for (const JobPtr& job : std::vector<JobPtr>(*list))
            if (!isNamed(job))
                Forget(job);
    }
    // The queue in the order named; those in the other lists keep their places there.
    std::vector<JobPtr> queued;
    for (const JobPtr& job : named)
        if (std::ranges::find(decoding_, job) == decoding_.end() &&
            std::ranges::find(decoded_, job) == decoded_.end())
            queued.push_back(job);
    queued_ = std::move(queued);
    changed_.notify_all();
}

DecodedPicture DecodeService::Decode(const std::string& path, std::span<const std::uint8_t> bytes,
                                     const JpegDecodeOptions& options, int thumbnailWidth,
                                     const std::function<void()>& whileWaiting) {
    const auto decodeHere = [&] {
        DecodedPicture decoded = DecodePicture(bytes, options, thumbnailWidth);
        if (options_.decoded)
            options_.decoded(path, DecodeRoad::MainThread);
        return decoded;
    };
    if (workers_.empty())
        return decodeHere();
    std::unique_lock lock(mutex_);
    // The window paints while it waits, and nothing it paints may ask for another decode.
    assert(!inDecode_);
    inDecode_ = true;
    struct Leaving {
        bool& inDecode;
        ~Leaving() { inDecode = false; }
    } leaving{inDecode_};
    lastActivity_ = std::chrono::steady_clock::now();

    JobPtr job = Usable(path, bytes, options);
    if (!job) {
        // Being decoded ahead: from the file, which is most likely what the main thread loaded.
        const JobPtr ahead = Find(path);
        if (ahead && std::ranges::find(decoding_, ahead) != decoding_.end()) {
            WaitForOutcome(lock, ahead, whileWaiting);
            job = Usable(path, bytes, options);
        }
    }
    if (!job) {
        job = std::make_shared<Job>();
        job->path = path;
        job->thumbnailWidth = thumbnailWidth;
        job->options = options;
        job->waitedFor = true;
        job->bytes.assign(bytes.begin(), bytes.end());
        // In a command the file takes its queued place; while the user browses it goes first,
        // and what was prepared beside the last entry is of no use for a picture nobody
        // prepared: the workers leave it for this one.
        std::size_t place = 0;
        if (const JobPtr queued = Find(path)) {
            job->cost = queued->cost;
            if (const auto at = std::ranges::find(queued_, queued);
                at != queued_.end() && plan_ == PreparePlan::Command)
                place = std::size_t(at - queued_.begin());
            Forget(queued);
        }
        if (plan_ == PreparePlan::Neighbours)
            for (const JobPtr& other : decoding_)
                other->unwanted = true;
        queued_.insert(queued_.begin() + std::ptrdiff_t(std::min(place, queued_.size())), job);
        changed_.notify_all();
        WaitForOutcome(lock, job, whileWaiting);
    }

    if (std::holds_alternative<LeftToMainThread>(job->outcome)) {
        Forget(job);
        lock.unlock();
        return decodeHere();
    }
    if (const auto* failure = std::get_if<std::exception_ptr>(&job->outcome)) {
        const std::exception_ptr thrown = *failure;
        Forget(job);
        changed_.notify_all();
        std::rethrow_exception(thrown);
    }
    DecodedPicture& picture = std::get<DecodedPicture>(job->outcome);
    // While the user browses, the picture stays for going back to it, counting against the
    // budget now if the main thread waited for it.
    bool keep = plan_ == PreparePlan::Neighbours && job->reserved > 0;
    if (plan_ == PreparePlan::Neighbours && job->reserved == 0 &&
        memory_.TryReserve(picture.pixels->PixelBytes())) {
        job->reserved = picture.pixels->PixelBytes();
        keep = true;
    }
    DecodedPicture taken;
    if (keep) {
        // Copies share the pixels' storage, so keeping them costs no memory while the main
        // thread holds them.
        taken.pixels->Assign(picture.pixels.get());
        if (picture.thumbnail) {
            taken.thumbnail = std::make_unique<TBitmap>();
            taken.thumbnail->Assign(picture.thumbnail.get());
        }
        // The most recently taken last: the least recently used goes first.
        std::erase(decoded_, job);
        decoded_.push_back(job);
    } else {
        taken = std::move(picture);
        Forget(job);
        // Its memory, and its place among the pictures ahead, may let a worker start another.
        changed_.notify_all();
    }
    if (taken.thumbnail && taken.thumbnail->Width() != thumbnailWidth)
        taken.thumbnail.reset();
    return taken;
}

void DecodeService::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [this] { return workers_.empty() || (decoding_.empty() && !QueuedChoice()); });
}

void DecodeService::WaitForOutcome(std::unique_lock<std::mutex>& lock, const JobPtr& job,
                                   const std::function<void()>& whileWaiting) {
    const auto ended = [&] { return job->outcome.index() != 0 || stopping_; };
    if (changed_.wait_for(lock, options_.firstPaintAfter, ended))
        return;
    try {
        do {
            lock.unlock();
            whileWaiting();
            lock.lock();
        } while (!changed_.wait_for(lock, options_.paintEvery, ended));
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        // Nobody waits for it any more: it goes, or is abandoned while it decodes.
        if (job->waitedFor)
            Forget(job);
        changed_.notify_all();
        throw;
    }
}

void DecodeService::Work() {
    // The main thread has a file's thumbnail to save and the window to paint between the
    // pictures it takes: whenever it wants a processor it gets one at once, and the workers fill
    // the rest, instead of all three sharing the cores alike and the main thread falling behind
    // the decodes it waits for.
    LowerThreadPriority(WorkerNiceSteps);
    std::unique_lock lock(mutex_);
    for (;;) {
        Task task;
        const auto ready = [&] { return stopping_ || (task = NextTask()).job; };
        // Pictures held wait for the main thread until the program has been idle a while.
        bool woken = true;
        if (decoded_.empty() && queued_.empty())
            changed_.wait(lock, ready);
        else
            woken = changed_.wait_until(lock, lastActivity_ + options_.keepWhileIdle, ready);
        if (stopping_)
            return;
        if (!woken) {
            ForgetDecodedWhenIdle();
            continue;
        }
        lock.unlock();
        if (task.band >= 0)
            RunBand(task.job, task.band);
        else if (!task.job->waitedFor || !RunSplit(task.job))
            Run(task.job);
        lock.lock();
    }
}

DecodeService::JobPtr DecodeService::QueuedChoice() {
    if (queued_.empty())
        return nullptr;
    const auto waited = std::ranges::find_if(queued_, &Job::waitedFor);
    if (plan_ == PreparePlan::Neighbours && waited != queued_.end())
        return *waited;
    std::vector<double> costs;
    for (const JobPtr& job : queued_)
        costs.push_back(job->cost);
    // Neighbours come most likely first.
    const JobPtr& choice =
        queued_[plan_ == PreparePlan::Command ? CommandPick(costs, int(workers_.size())) : 0];
    if (choice->waitedFor)
        return choice;
    const bool withinAheadLimit =
        plan_ == PreparePlan::Neighbours || HeldAhead() + choice->need <= aheadLimit_;
    if (withinAheadLimit && memory_.Fits(choice->need))
        return choice;
    // The choice waits for memory to come back rather than let smaller files pass it, so that a
    // costly file is never put off for ever; but memory comes back only as the main thread takes
    // pictures, so the one it waits for, which needs none, goes first then.
    return waited == queued_.end() ? nullptr : *waited;
}

DecodeService::Task DecodeService::NextTask() {
    for (const JobPtr& job : decoding_) {
        if (job->split && job->split->nextBand < job->split->decode.Bands())
            return {job, job->split->nextBand++};
    }
    const JobPtr job = QueuedChoice();
    if (!job)
        return {};
    if (!job->waitedFor) {
        if (!memory_.TryReserve(job->need))
            return {};
        job->reserved = job->need;
    }
    std::erase(queued_, job);
    decoding_.push_back(job);
    return {job};
}

void DecodeService::Run(const JobPtr& job) {
    const auto stillWanted = [&job] { return !job->unwanted.load(); };
    std::variant<LeftToMainThread, DecodedPicture, std::exception_ptr> outcome;
    bool stopped = false;
    try {
        // A job the main thread waits for decodes its bytes, set before it was queued and never
        // changed; a job decoded ahead reads its own, which the main thread sees once it is done.
        if (!job->waitedFor)
            job->bytes = ReadFileContents(job->path);
        outcome = DecodePicture(job->bytes, job->options, job->thumbnailWidth, stillWanted);
    } catch (const JpegDecodeStopped&) {
        // No longer wanted: End lets it go.
        stopped = true;
    } catch (const Exception& failure) {
        // The same bytes fail the same way wherever they are decoded, but for memory that was
        // short at this moment ahead: the main thread meets its own answer to that.
        const bool memory = dynamic_cast<const EOutOfMemory*>(&failure) ||
                            dynamic_cast<const EOutOfResources*>(&failure);
        if (job->waitedFor || (!memory && !job->bytes.empty()))
            outcome = std::current_exception();
    } catch (...) {
        if (job->waitedFor)
            outcome = std::current_exception();
    }
    if (options_.decoded && !stopped)
        options_.decoded(job->path, job->waitedFor ? DecodeRoad::Waited : DecodeRoad::Ahead);
    {
        std::lock_guard lock(mutex_);
        std::visit([&](auto& result) { End(job, std::move(result)); }, outcome);
    }
    changed_.notify_all();
}

bool DecodeService::RunSplit(const JobPtr& job) {
    std::unique_ptr<SplitDecode> split;
    {
        std::lock_guard lock(mutex_);
        // Splitting a picture pays off only with other workers free to take its bands: one
        // worker decoding every band pays for skipping rows and gains nothing.
        const bool othersBusy = std::ranges::any_of(
            decoding_, [&job](const JobPtr& other) { return other != job && !other->unwanted; });
        if (othersBusy || workers_.size() < 2)
            return false;
    }
    try {
        split = std::make_unique<SplitDecode>(job->bytes, job->options, int(workers_.size()),
                                              job->thumbnailWidth);
        if (split->decode.Bands() < 2)
            return false;
    } catch (...) {
        // The whole decode meets the same failure where it always did.
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        job->split = std::move(split);
    }
    changed_.notify_all();
    RunBand(job, 0);
    return true;
}

void DecodeService::RunBand(const JobPtr& job, int band) {
    SplitDecode& split = *job->split;
    split.decode.DecodeBand(band);
    if (split.thumbnail && split.decode.BandClean(band))
        split.thumbnail->BandDecoded(band);
    {
        std::lock_guard lock(mutex_);
        if (++split.bandsEnded < split.decode.Bands())
            return;
    }
    // Every band has ended, this one last: the picture is whole.
    std::variant<DecodedPicture, std::exception_ptr> outcome;
    try {
        DecodedPicture picture;
        split.decode.Finish(*picture.pixels);
        // A band that met damaged data drew no share of the thumbnail, and the picture was
        // decoded again whole.
        if (split.thumbnail)
            picture.thumbnail = split.thumbnail->Take();
        if (!picture.thumbnail)
            picture.thumbnail = ThumbnailOfDecoded(*picture.pixels, job->thumbnailWidth);
        outcome = std::move(picture);
    } catch (...) {
        outcome = std::current_exception();
    }
    if (options_.decoded)
        options_.decoded(job->path, DecodeRoad::Split);
    {
        std::lock_guard lock(mutex_);
        job->split.reset();
        std::visit([&](auto& result) { End(job, std::move(result)); }, outcome);
    }
    changed_.notify_all();
}

template <typename Outcome> void DecodeService::End(const JobPtr& job, Outcome outcome) {
    std::erase(decoding_, job);
    job->outcome = std::move(outcome);
    // Only a picture holds memory while it waits for the main thread.
    if (!std::holds_alternative<DecodedPicture>(job->outcome))
        memory_.Release(std::exchange(job->reserved, 0));
    lastActivity_ = std::chrono::steady_clock::now();
    if (job->unwanted) {
        memory_.Release(std::exchange(job->reserved, 0));
        return;
    }
    decoded_.push_back(job);
}

void DecodeService::Forget(const JobPtr& job) {
    job->unwanted = true;
    // One being decoded goes once its decode has ended (End).
    if (std::ranges::find(decoding_, job) != decoding_.end())
        return;
    memory_.Release(std::exchange(job->reserved, 0));
    std::erase(queued_, job);
    std::erase(decoded_, job);
}

DecodeService::JobPtr DecodeService::Usable(const std::string& path,
                                            std::span<const std::uint8_t> bytes,
                                            const JpegDecodeOptions& options) const {
    const auto found = std::ranges::find_if(decoded_, [&](const JobPtr& job) {
        return job->path == path && job->options == options &&
               std::ranges::equal(job->bytes, bytes);
    });
    return found == decoded_.end() ? nullptr : *found;
}

DecodeService::JobPtr DecodeService::Find(const std::string& path) const {
    for (const std::vector<JobPtr>* list : {&queued_, &decoding_, &decoded_}) {
        const auto found = std::ranges::find_if(
            *list, [&path](const JobPtr& job) { return job->path == path && !job->unwanted; });
        if (found != list->end())
            return *found;
    }
    return nullptr;
}

std::uint64_t DecodeService::HeldAhead() const {
    std::uint64_t held = 0;
    for (const std::vector<JobPtr>* list : {&decoding_, &decoded_})
        for (const JobPtr& job : *list)
            held += job->reserved;
    return held;
}

void DecodeService::ForgetDecodedWhenIdle() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastActivity_ < options_.keepWhileIdle)
        return;
    if (inDecode_ || !decoding_.empty()) {
        // Not idle: a long decode goes on. Asked again a while after.
        lastActivity_ = now;
        return;
    }
    for (const JobPtr& job : std::vector<JobPtr>(decoded_))
        Forget(job);
    queued_.clear();
    // Pictures freed here go to the kept blocks, which are of no use to an idle program either.
    PictureMemory::Shared().FreeSpareBlocks();
}
