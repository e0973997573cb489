// PictureMemory: blocks given back serve the next ones, stay within the budget, go back to the
// system once idle; the budget of decodes made ahead.
#include "pictures/PictureMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t MB = std::size_t{1} << 20;

// A block taken from `memory` and given back when it goes.
class Taken {
public:
    Taken(PictureMemory& memory, std::size_t size) : memory_(memory) {
        data_ = memory.Take(size, capacity_);
    }
    ~Taken() { memory_.Give(data_, capacity_); }
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;
    const std::uint8_t* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

private:
    PictureMemory& memory_;
    std::uint8_t* data_ = nullptr;
    std::size_t capacity_ = 0;
};

PictureMemory::Options Budget(std::uint64_t bytes, std::chrono::milliseconds idle = 60s) {
    return {.budgetBytes = bytes, .keepWhileIdle = idle};
}

TEST(PictureMemoryTest, AGivenBackBlockServesTheNextOfUpToItsSize) {
    PictureMemory memory(Budget(256 * MB));
    const std::uint8_t* large = nullptr;
    const std::uint8_t* half = nullptr;
    {
        const Taken block(memory, 16 * MB);
        large = block.data();
    }
    {
        // Half the size takes the kept block; a second block at the same time is new.
        const Taken first(memory, 8 * MB);
        const Taken second(memory, 8 * MB);
        EXPECT_EQ(first.data(), large);
        EXPECT_NE(second.data(), large);
        half = second.data();
    }
    EXPECT_EQ(memory.SpareBlockCount(), 2u);
    {
        // The smallest kept block that holds it, and none more than twice its size.
        const Taken quarter(memory, 5 * MB);
        EXPECT_EQ(quarter.data(), half);
        const Taken small(memory, 4 * MB);
        EXPECT_NE(small.data(), large);
    }
    memory.FreeSpareBlocks();
    EXPECT_EQ(memory.SpareBlockCount(), 0u);
}

TEST(PictureMemoryTest, KeptBlocksStartOnALargePageAndAreMadeOfWholeOnes) {
    PictureMemory memory(Budget(256 * MB));
    for (const std::size_t size : {4 * MB, 5 * MB + 1, 44 * MB + 12345}) {
        const Taken block(memory, size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % (2 * MB), 0u) << size;
        EXPECT_EQ(block.capacity() % (2 * MB), 0u) << size;
        EXPECT_GE(block.capacity(), size);
    }
}

TEST(PictureMemoryTest, KeptBlocksMakeRoomForALargerOneWithinTheBudget) {
    PictureMemory memory(Budget(64 * MB));
    {
        const Taken first(memory, 20 * MB);
        const Taken second(memory, 20 * MB);
    }
    EXPECT_EQ(memory.SpareBlockCount(), 2u);
    {
        // 40 MB kept beside 40 MB more would go past the 64 MB: a kept block goes first, and
        // only as many as the room needs.
        const Taken larger(memory, 40 * MB);
        EXPECT_EQ(memory.SpareBlockCount(), 1u);
    }
    EXPECT_EQ(memory.SpareBlockCount(), 2u);
}

TEST(PictureMemoryTest, KeptBlocksGoBackToTheSystemOnceIdle) {
    PictureMemory memory(Budget(256 * MB, 100ms));
    { const Taken block(memory, 8 * MB); }
    EXPECT_EQ(memory.SpareBlockCount(), 1u);
    const auto start = std::chrono::steady_clock::now();
    while (memory.SpareBlockCount() > 0 && std::chrono::steady_clock::now() - start < 10s)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(memory.SpareBlockCount(), 0u);
}

TEST(PictureMemoryTest, TheBudgetReservesWhatFitsAndTakesBackWhatWasReserved) {
    PictureMemory memory(Budget(100));
    EXPECT_TRUE(memory.CouldEverHold(100));
    EXPECT_FALSE(memory.CouldEverHold(101));
    EXPECT_TRUE(memory.TryReserve(60));
    EXPECT_FALSE(memory.TryReserve(41));
    EXPECT_TRUE(memory.TryReserve(40));
    EXPECT_EQ(memory.Reserved(), 100u);
    memory.Release(60);
    EXPECT_EQ(memory.Reserved(), 40u);
}

} // namespace
