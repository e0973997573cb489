/*
 * Sizes the default budget from physical memory and keeps reservations within the total: a reserve
 * that does not fit takes nothing.
 */
#include "thumbnail/MemoryBudget.h"

#include <algorithm>
#include <cassert>

#include <unistd.h>

std::uint64_t MemoryBudget::DefaultBytes() {
    constexpr std::uint64_t Cap = std::uint64_t{1} << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return Cap;
    // With 16 GiB of physical memory an eighth is 2 GiB, so the 1 GiB cap applies.
    return std::min(Cap, std::uint64_t(pages) * std::uint64_t(pageSize) / 8);
}

bool MemoryBudget::TryReserve(std::uint64_t bytes) {
    if (!Fits(bytes))
        return false;
    reserved_ += bytes;
    return true;
}

void MemoryBudget::Release(std::uint64_t bytes) {
    assert(bytes <= reserved_);
    // Clamped so that, without asserts, reserved_ stops at zero instead of wrapping.
    reserved_ -= std::min(bytes, reserved_);
}
