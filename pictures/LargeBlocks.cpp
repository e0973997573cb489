#include "pictures/LargeBlocks.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace {

// Smaller blocks are left to the allocator.
constexpr std::size_t KeptFrom = std::size_t{4} << 20;

struct Spare {
    std::uint8_t* data;
    std::size_t capacity;
};

// The kernel's large pages: a block is made of whole ones, so that none of its memory falls back
// to small pages at its end.
constexpr std::size_t LargePage = std::size_t{2} << 20;

std::size_t InLargePages(std::size_t size) {
    return (size + LargePage - 1) / LargePage * LargePage;
}

// A large block straight from the kernel with all its pages faulted in at once: one call instead
// of a fault for every 4 KiB page as the decoder first writes them, which several threads taking
// fresh memory at the same time would also make wait on each other. Where the system allows it
// the block is made of 2 MiB pages, which the kernel fills and frees about three times as fast
// as the same memory in 4 KiB pages (a 44 MB picture: 6 ms instead of 17 to fill, 0.2 instead of
// 2.7 to free). Either advice may be refused (an older kernel, large pages turned off); the
// pages then come one by one as they are first touched. Null when the memory cannot be had.
std::uint8_t* Map(std::size_t size) {
    void* const data =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return nullptr;
    madvise(data, size, MADV_HUGEPAGE);
    madvise(data, size, MADV_POPULATE_WRITE);
    return static_cast<std::uint8_t*>(data);
}

void Unmap(const Spare& block) {
    munmap(block.data, block.capacity);
}

// The blocks given back, for the next ones asked for. Invariant: the blocks in use and the spares
// together never take more than a sixteenth above the most that the blocks in use ever took at
// once (since the last KeepSpareBlocks), unless one block asked for is larger than that: keeping
// spares never makes the program hold much more memory than its busiest moment needed anyway,
// and pictures of two sizes in turn still find a block of each. A spare serves only a block at
// least half its size, so that what is in use is about what was asked for.
class BlockCache {
public:
    // Never destroyed, so that a block that outlives the other statics can still be given back;
    // the spares stay reachable until the process ends.
    static BlockCache& Shared() {
        static BlockCache& cache = *new BlockCache;
        return cache;
    }

    // The smallest spare that holds `size` bytes and at most twice as many, or a new block, for
    // which the smallest spares are freed as far as the invariant asks.
    std::uint8_t* Take(std::size_t size, std::size_t& capacity) {
        if (size < KeptFrom) {
            capacity = size;
            return new std::uint8_t[size];
        }
        const std::size_t mapped = InLargePages(size);
        std::vector<Spare> unfit;
        {
            const std::lock_guard lock(mutex_);
            if (const auto fit = BestFit(size); fit != spares_.end()) {
                capacity = fit->capacity;
                std::uint8_t* const data = fit->data;
                Remove(fit);
                inUse_ += capacity;
                busiest_ = std::max(busiest_, inUse_);
                return data;
            }
            inUse_ += mapped;
            busiest_ = std::max(busiest_, inUse_);
            const std::size_t allowed = busiest_ + busiest_ / 16;
            while (!spares_.empty() && inUse_ + spareBytes_ > allowed) {
                const auto smallest = Smallest();
                unfit.push_back(*smallest);
                Remove(smallest);
            }
        }
        for (const Spare& spare : unfit)
            Unmap(spare);
        capacity = mapped;
        if (std::uint8_t* const data = Map(mapped))
            return data;
        const std::lock_guard lock(mutex_);
        inUse_ -= mapped;
        throw std::bad_alloc();
    }

    void Give(std::uint8_t* data, std::size_t capacity) noexcept {
        if (capacity < KeptFrom) {
            delete[] data;
            return;
        }
        Spare dropped{nullptr, 0};
        {
            const std::lock_guard lock(mutex_);
            inUse_ -= capacity;
            // At most MaxSpareBlocks before this push, so the reserve made below keeps it from
            // allocating.
            spares_.push_back({data, capacity});
            spareBytes_ += capacity;
            if (spares_.size() > MaxSpareBlocks) {
                const auto smallest = Smallest();
                dropped = *smallest;
                Remove(smallest);
            }
        }
        // Unmapped outside the lock, as in Take: the other threads need not wait for it.
        if (dropped.data)
            Unmap(dropped);
    }

    void Keep(std::size_t count) {
        const std::lock_guard lock(mutex_);
        Trim(count);
        busiest_ = inUse_ + spareBytes_;
    }

    std::size_t Count() {
        const std::lock_guard lock(mutex_);
        return spares_.size();
    }

private:
    BlockCache() { spares_.reserve(MaxSpareBlocks + 1); }

    std::vector<Spare>::iterator BestFit(std::size_t size) {
        auto best = spares_.end();
        for (auto spare = spares_.begin(); spare != spares_.end(); ++spare)
            if (spare->capacity >= size && spare->capacity - size <= size &&
                (best == spares_.end() || spare->capacity < best->capacity))
                best = spare;
        return best;
    }

    // Under the lock: takes a spare out of the list, leaving its block to the caller.
    void Remove(std::vector<Spare>::iterator spare) {
        spareBytes_ -= spare->capacity;
        spares_.erase(spare);
    }

    // Under the lock: the smallest spare, the one to go first.
    std::vector<Spare>::iterator Smallest() {
        return std::min_element(spares_.begin(), spares_.end(), [](const Spare& a, const Spare& b) {
            return a.capacity < b.capacity;
        });
    }

    // Under the lock: frees the smallest spares until `count` are left.
    void Trim(std::size_t count) {
        while (spares_.size() > count) {
            const auto smallest = Smallest();
            Unmap(*smallest);
            Remove(smallest);
        }
    }

    std::mutex mutex_;
    std::vector<Spare> spares_;
    std::size_t spareBytes_ = 0;
    std::size_t inUse_ = 0;   // bytes of the large blocks handed out and not given back
    std::size_t busiest_ = 0; // the most inUse_ has been
};

} // namespace

LargeBlock::LargeBlock(std::size_t size) : size_(size) {
    if (size > 0)
        data_ = BlockCache::Shared().Take(size, capacity_);
}

LargeBlock::~LargeBlock() {
    if (data_)
        BlockCache::Shared().Give(data_, capacity_);
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
}

void KeepSpareBlocks(std::size_t count) {
    BlockCache::Shared().Keep(count);
}

std::size_t SpareBlockCount() {
    return BlockCache::Shared().Count();
}
