#include "pictures/PictureMemory.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <utility>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The kernel's large pages: a block is made of whole ones, so that none of its memory falls back
// to small pages at its end, and starts on one, so that none falls back at its start.
constexpr std::size_t LargePage = std::size_t{2} << 20;

std::size_t InLargePages(std::size_t size) {
    return (size + LargePage - 1) / LargePage * LargePage;
}

// `size` bytes (whole large pages) straight from the kernel, starting on a large page: mapped
// with a large page more and trimmed at both ends. The large pages, where the system allows
// them, fill and free about three times as fast as the same memory in 4 KiB pages. No page is
// touched: populating a fresh block up front would zero all of it on the thread that asked, which
// is the thread the user waits for, while faulting the pages in where the rows are written spreads
// the work over the threads that decode. Null when the memory cannot be had.
std::uint8_t* Map(std::size_t size) {
    void* const mapped =
        mmap(nullptr, size + LargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + LargePage - 1) / LargePage * LargePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::uintptr_t end = start + size + LargePage;
    if (end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    auto* const data = reinterpret_cast<std::uint8_t*>(aligned);
    madvise(data, size, MADV_HUGEPAGE);
    return data;
}

} // namespace

std::uint64_t PictureMemory::DefaultBudgetBytes() {
    constexpr std::uint64_t Cap = std::uint64_t{1} << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return Cap;
    return std::min(Cap, std::uint64_t(pages) * std::uint64_t(pageSize) / 8);
}

PictureMemory& PictureMemory::Shared() {
    static PictureMemory& shared = *new PictureMemory(Options{});
    return shared;
}

PictureMemory::PictureMemory(Options options)
    : options_(options), lastUse_(std::chrono::steady_clock::now()) {
    spares_.reserve(MaxSpareBlocks + 1);
    // Last: the thread reads what the lines above set.
    releaser_ = std::jthread([this](std::stop_token stop) { FreeWhenIdle(std::move(stop)); });
}

PictureMemory::~PictureMemory() {
    releaser_ = {};
    FreeSpareBlocks();
}

bool PictureMemory::Fits(std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    return bytes <= options_.budgetBytes - reserved_;
}

bool PictureMemory::TryReserve(std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    if (bytes > options_.budgetBytes - reserved_)
        return false;
    reserved_ += bytes;
    return true;
}

void PictureMemory::Release(std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    assert(bytes <= reserved_);
    reserved_ -= std::min(bytes, reserved_);
}

std::uint64_t PictureMemory::Reserved() {
    const std::lock_guard lock(mutex_);
    return reserved_;
}

std::uint8_t* PictureMemory::Take(std::size_t size, std::size_t& capacity) {
    if (size < MinKeptBlock) {
        capacity = size;
        return new std::uint8_t[size];
    }
    const std::size_t mapped = InLargePages(size);
    std::vector<Spare> unfit;
    {
        const std::lock_guard lock(mutex_);
        lastUse_ = std::chrono::steady_clock::now();
        if (const auto fit = BestFit(size); fit != spares_.end()) {
            const Spare spare = *fit;
            spares_.erase(fit);
            spareBytes_ -= spare.capacity;
            inUse_ += spare.capacity;
            capacity = spare.capacity;
            return spare.data;
        }
        while (!spares_.empty() && inUse_ + spareBytes_ + mapped > options_.budgetBytes)
            unfit.push_back(TakeSmallest());
        inUse_ += mapped;
    }
    // Unmapped outside the lock: the other threads need not wait for it.
    for (const Spare& spare : unfit)
        munmap(spare.data, spare.capacity);
    capacity = mapped;
    if (std::uint8_t* const data = Map(mapped))
        return data;
    const std::lock_guard lock(mutex_);
    inUse_ -= mapped;
    throw std::bad_alloc();
}

void PictureMemory::Give(std::uint8_t* data, std::size_t capacity) noexcept {
    if (capacity < MinKeptBlock) {
        delete[] data;
        return;
    }
    Spare dropped{nullptr, 0};
    {
        const std::lock_guard lock(mutex_);
        lastUse_ = std::chrono::steady_clock::now();
        inUse_ -= capacity;
        // At most MaxSpareBlocks before this push, so the reserve made by the constructor keeps
        // it from allocating.
        spares_.push_back({data, capacity});
        spareBytes_ += capacity;
        if (spares_.size() > MaxSpareBlocks)
            dropped = TakeSmallest();
    }
    used_.notify_all();
    if (dropped.data)
        munmap(dropped.data, dropped.capacity);
}

void PictureMemory::FreeSpareBlocks() {
    std::vector<Spare> freed;
    {
        const std::lock_guard lock(mutex_);
        freed = TakeAllSpares();
    }
    for (const Spare& spare : freed)
        munmap(spare.data, spare.capacity);
    malloc_trim(0);
}

std::size_t PictureMemory::SpareBlockCount() {
    const std::lock_guard lock(mutex_);
    return spares_.size();
}

std::vector<PictureMemory::Spare>::iterator PictureMemory::BestFit(std::size_t size) {
    auto best = spares_.end();
    for (auto spare = spares_.begin(); spare != spares_.end(); ++spare)
        if (spare->capacity >= size && spare->capacity - size <= size &&
            (best == spares_.end() || spare->capacity < best->capacity))
            best = spare;
    return best;
}

std::vector<PictureMemory::Spare> PictureMemory::TakeAllSpares() {
    std::vector<Spare> taken;
    taken.reserve(MaxSpareBlocks + 1);
    taken.swap(spares_);
    spareBytes_ = 0;
    return taken;
}

PictureMemory::Spare PictureMemory::TakeSmallest() {
    const auto smallest = std::ranges::min_element(
        spares_, [](const Spare& a, const Spare& b) { return a.capacity < b.capacity; });
    const Spare spare = *smallest;
    spares_.erase(smallest);
    spareBytes_ -= spare.capacity;
    return spare;
}

void PictureMemory::FreeWhenIdle(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (spares_.empty()) {
            used_.wait(lock, stop, [this] { return !spares_.empty(); });
            continue;
        }
        const auto due = lastUse_ + options_.keepWhileIdle;
        if (std::chrono::steady_clock::now() < due) {
            used_.wait_until(lock, stop, due, [] { return false; });
            continue;
        }
        const std::vector<Spare> freed = TakeAllSpares();
        lock.unlock();
        for (const Spare& spare : freed)
            munmap(spare.data, spare.capacity);
        // The smaller pieces of the pictures (their files' bytes, thumbnails, libjpeg's working
        // memory) were freed to the allocator's heaps, one for each thread that decoded, which
        // keep them resident: an idle program gives those back too.
        malloc_trim(0);
        lock.lock();
    }
}

LargeBlock::LargeBlock(std::size_t size) : size_(size) {
    if (size > 0)
        data_ = PictureMemory::Shared().Take(size, capacity_);
}

LargeBlock::~LargeBlock() {
    if (data_)
        PictureMemory::Shared().Give(data_, capacity_);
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
