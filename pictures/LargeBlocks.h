// Large memory blocks kept for reuse: the pixels of decoded pictures and libjpeg's coefficients of
// multi-scan files. A block that came fresh from the system has every page zero-filled and faulted
// in by the kernel on first touch, which for a camera picture costs a good part of decoding it; a
// batch of photos asks for blocks of the same few sizes file after file, so blocks given back are
// kept and handed out again instead. Safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// One block of at least the asked size whose bytes start unset, given back to the cache when it
// goes. Blocks below a few megabytes are left to the allocator, which keeps them well by itself.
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

// The most blocks the cache keeps while work goes on: enough for what two decoding threads and
// the picture on screen give back between two files.
inline constexpr std::size_t MaxSpareBlocks = 4;

// Frees the blocks kept beyond the largest `count`, for the end of a burst of work (a batch
// command), so that an idle program does not hold the memory of several pictures.
void KeepSpareBlocks(std::size_t count);

// What the cache keeps now, for tests and benchmarks.
std::size_t SpareBlockCount();
