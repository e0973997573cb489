// LargeBlocks: a returned block serves the next of up to its size; the spares stay bounded.
#include "pictures/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

TEST(LargeBlocksTest, AGivenBackBlockServesTheNextOfUpToItsSizeAndTheSparesStayBounded) {
    KeepSpareBlocks(0);
    constexpr std::size_t MB = std::size_t{1} << 20;
    const std::uint8_t* large = nullptr;
    const std::uint8_t* half = nullptr;
    {
        const LargeBlock block(16 * MB);
        large = block.data();
    }
    {
        // Half the size takes the spare; a second block at the same time is new.
        const LargeBlock first(8 * MB);
        const LargeBlock second(8 * MB);
        EXPECT_EQ(first.data(), large);
        EXPECT_NE(second.data(), large);
        half = second.data();
    }
    EXPECT_EQ(SpareBlockCount(), 2u);
    {
        // The smallest spare that holds it, and none more than twice its size.
        const LargeBlock quarter(5 * MB);
        EXPECT_EQ(quarter.data(), half);
        const LargeBlock small(4 * MB);
        EXPECT_NE(small.data(), large);
    }
    {
        // Nothing kept holds this, and keeping either spare (8 or 4 MB) beside it would take
        // more than a sixteenth above the most the program ever held at once.
        const LargeBlock larger(64 * MB);
        EXPECT_EQ(SpareBlockCount(), 0u);
    }
    KeepSpareBlocks(0);
    EXPECT_EQ(SpareBlockCount(), 0u);
}

} // namespace
