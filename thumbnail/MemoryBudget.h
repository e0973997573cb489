// The memory that decodes made ahead of the main thread may take together.
#pragma once

#include <cstdint>

// A number of bytes shared out among decodes: each reserves all it may take before it starts and
// gives it back when the main thread takes or drops what it made. Not thread-safe by itself: its
// owner calls it under its own lock.
class MemoryBudget {
public:
    // The smaller of 1 GiB and an eighth of the physical memory.
    static std::uint64_t DefaultBytes();

    explicit MemoryBudget(std::uint64_t bytes) : total_(bytes) {}

    // Whether `bytes` could be reserved if nothing else were: false for a decode that can never
    // run ahead.
    bool CouldEverHold(std::uint64_t bytes) const { return bytes <= total_; }
    // Whether `bytes` fit beside what is reserved now.
    bool Fits(std::uint64_t bytes) const { return bytes <= total_ - reserved_; }
    // Reserves `bytes` and returns true when they fit beside what is reserved now; otherwise
    // reserves nothing and returns false.
    bool TryReserve(std::uint64_t bytes);
    // Gives back `bytes` reserved before.
    void Release(std::uint64_t bytes);
    std::uint64_t Reserved() const { return reserved_; }

private:
    const std::uint64_t total_;
    std::uint64_t reserved_ = 0; // invariant: at most total_
};
