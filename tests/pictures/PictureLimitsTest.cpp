// PictureLimits: the pixels a file may claim, paid for by its length.
#include "pictures/PictureLimits.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PictureLimitsTest, AClaimedSizeIsPaidForByTheFilesLength) {
    EXPECT_EQ(MaxDecodePixelsFor(0), 8192u * 8192u);
    EXPECT_EQ(MaxDecodePixelsFor(1 << 20), 8192u * 8192u) << "no file below 1 MiB passes it";
    EXPECT_EQ(MaxDecodePixelsFor(1'600'000), 102'400'000u) << "100 megapixels in 1.6 MB";
    EXPECT_EQ(MaxDecodePixelsFor(std::uint64_t{1} << 40), std::uint64_t{1} << 28);
}

} // namespace
