// Picture memory: the large blocks that hold decoded pictures and libjpeg's coefficients of
// multi-scan files, and the budget that decodes made ahead of the main thread reserve from, in one
// owner with one accounting in bytes.
//
// A block fresh from the system has every page zero-filled by the kernel as it is first touched,
// and on a virtual machine that hands freed memory back to its host each of those pages costs a
// fault on the host as well: a fresh 44 MB picture can cost more than decoding into it. A user's
// work asks for blocks of the same few sizes picture after picture, so blocks given back are kept
// and handed out again while the user works, and go back to the system once no block has been
// taken or given back for a while.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class PictureMemory {
public:
    struct Options {
        // What decodes made ahead may reserve together, and what blocks in use and kept together
        // stay within while anything needs room.
        std::uint64_t budgetBytes = DefaultBudgetBytes();
        // How long kept blocks outlive the last block taken or given back.
        std::chrono::milliseconds keepWhileIdle{10000};
    };

    // The smaller of 1 GiB and an eighth of the physical memory.
    static std::uint64_t DefaultBudgetBytes();
    // The owner every LargeBlock takes its memory from. Never destroyed, so that a block that
    // outlives the other statics can still be given back.
    static PictureMemory& Shared();

    explicit PictureMemory(Options options);
    // Frees the kept blocks; every block taken must have been given back.
    ~PictureMemory();
    PictureMemory(const PictureMemory&) = delete;
    PictureMemory& operator=(const PictureMemory&) = delete;

    // The budget. Whether `bytes` could be reserved if nothing else were: false for a decode that
    // can never run ahead.
    bool CouldEverHold(std::uint64_t bytes) const { return bytes <= options_.budgetBytes; }
    // Whether `bytes` fit beside what is reserved now.
    bool Fits(std::uint64_t bytes);
    // Reserves `bytes` and returns true when they fit beside what is reserved now; otherwise
    // reserves nothing and returns false.
    bool TryReserve(std::uint64_t bytes);
    // Gives back `bytes` reserved before.
    void Release(std::uint64_t bytes);
    std::uint64_t Reserved();

    // A block of at least `size` bytes, whose bytes start unset, and its capacity, to be given
    // back with Give. Blocks of MinKeptBlock bytes and more start on a 2 MiB boundary and are made
    // of whole 2 MiB pages where the system allows; a kept block serves one of at least half its
    // capacity, else a new one is mapped, and kept blocks are freed first as far as the blocks in
    // use, the kept ones and the new one would go past the budget. Pages of a new block are not
    // touched here: they fault in where the decoder first writes them, on the thread and the band
    // of rows that writes them. Throws std::bad_alloc when the memory cannot be had.
    std::uint8_t* Take(std::size_t size, std::size_t& capacity);
    void Give(std::uint8_t* data, std::size_t capacity) noexcept;

    // Frees every kept block now, and gives back to the system what the allocator's heaps hold
    // free.
    void FreeSpareBlocks();
    std::size_t SpareBlockCount();

    // Below this a block is left to the allocator, which keeps such sizes well by itself.
    static constexpr std::size_t MinKeptBlock = std::size_t{4} << 20;
    // The most blocks kept at once: what a command gives back at its end (the pictures decoding
    // and waiting for the main thread, their coefficients, the one on screen), for pictures of two
    // sizes, so that the next command finds a block for each; the budget bounds their bytes.
    static constexpr std::size_t MaxSpareBlocks = 12;

private:
    struct Spare {
        std::uint8_t* data;
        std::size_t capacity;
    };

    // Under the lock: the smallest kept block that holds `size` and at most twice as much.
    std::vector<Spare>::iterator BestFit(std::size_t size);
    // Under the lock: takes the smallest kept block out of the list, for the caller to unmap.
    Spare TakeSmallest();
    // Under the lock: takes every kept block out of the list, for the caller to unmap.
    std::vector<Spare> TakeAllSpares();
    // Frees the kept blocks once they have outlived the last use by keepWhileIdle, and what the
    // allocator's heaps hold free with them.
    void FreeWhenIdle(std::stop_token stop);

    const Options options_;
    std::mutex mutex_;
    std::condition_variable_any used_;
    std::uint64_t reserved_ = 0; // invariant: at most options_.budgetBytes
    std::size_t inUse_ = 0;      // bytes of the kept-size blocks taken and not given back
    std::size_t spareBytes_ = 0; // the sum of the spares' capacities
    std::vector<Spare> spares_;  // invariant: at most MaxSpareBlocks
    std::chrono::steady_clock::time_point lastUse_;
    std::jthread releaser_; // last: it stops before the state it uses goes
};

// One block of at least the asked size from PictureMemory::Shared(), whose bytes start unset,
// given back when it goes.
class LargeBlock {
public:
    LargeBlock() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit LargeBlock(std::size_t size);
    ~LargeBlock();
    LargeBlock(LargeBlock&& other) noexcept;
    LargeBlock& operator=(LargeBlock&& other) noexcept;
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};
