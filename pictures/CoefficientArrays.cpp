/*
 * Replaces libjpeg's virtual block array methods with ones that keep each decode's coefficient
 * arrays in one LargeBlock. Install points client_data at the object and saves libjpeg's realize
 * and free_pool, which ours call so libjpeg's own allocations go on as before. Request only
 * records each array's shape in a fixed table; Realize sizes, allocates and lays out every array
 * at once; Access hands out rows while enforcing libjpeg's write-in-order and zeroing rules;
 * FreePool of the image pool drops the arrays and the block, so the next file starts over.
 */
#include "pictures/CoefficientArrays.h"

#include "pictures/PictureLimits.h"

#include <cstring>
#include <new>

// jerror.h after jpeglib.h, which it needs.
#include <jerror.h>

namespace {

constexpr std::size_t RowAlignment = 64;

} // namespace

void CoefficientArrays::Install(jpeg_decompress_struct& info) {
    // Every static method finds this object again through client_data, by Of.
    info.client_data = this;
    jpeg_memory_mgr& memory = *info.mem;
    realizeOthers_ = memory.realize_virt_arrays;
    freeOthers_ = memory.free_pool;
    memory.request_virt_barray = Request;
    memory.realize_virt_arrays = Realize;
    memory.access_virt_barray = Access;
    memory.free_pool = FreePool;
}

std::uint64_t CoefficientArrays::BytesFor(const jpeg_decompress_struct& info) {
    std::uint64_t bytes = 0;
    for (int component = 0; component < info.num_components; ++component) {
        const jpeg_component_info& c = info.comp_info[component];
        bytes +=
            ComponentBytes(c.width_in_blocks, c.height_in_blocks, c.h_samp_factor, c.v_samp_factor);
    }
    return bytes;
}

std::uint64_t CoefficientArrays::ComponentBytes(std::uint64_t widthInBlocks,
                                                std::uint64_t heightInBlocks, int hSampling,
                                                int vSampling) {
    // The decoder asks for whole MCUs of blocks.
    Array array{};
    // Rounding up to whole MCUs: 75 blocks wide sampled 2 gives (75 + 1) / 2 x 2 = 76 blocks per
    // row.
    array.blocksPerRow = static_cast<JDIMENSION>((widthInBlocks + hSampling - 1) / hSampling *
                                                 std::uint64_t(hSampling));
    array.rows = static_cast<JDIMENSION>((heightInBlocks + vSampling - 1) / vSampling *
                                         std::uint64_t(vSampling));
    return BytesOf(array);
}

CoefficientArrays& CoefficientArrays::Of(j_common_ptr info) {
    return *static_cast<CoefficientArrays*>(info->client_data);
}

// Bytes of one array: its row pointers and its rows.
std::uint64_t CoefficientArrays::BytesOf(const Array& array) {
    // For example 76 blocks per row and 50 rows, with 8-byte pointers and 128-byte blocks, take 50
    // x (8 + 9728) = 486,800 bytes.
    return std::uint64_t{array.rows} * (sizeof(JBLOCKROW) + RowBytesOf(array));
}

std::uint64_t CoefficientArrays::RowBytesOf(const Array& array) {
    return std::uint64_t{array.blocksPerRow} * sizeof(JBLOCK);
}

jvirt_barray_ptr CoefficientArrays::Request(j_common_ptr info, int pool, boolean preZero,
                                            JDIMENSION blocksPerRow, JDIMENSION rows,
                                            JDIMENSION maxAccess) {
    CoefficientArrays& arrays = Of(info);
    // Only image-pool arrays are accepted; FreePool releases them with that pool.
    if (pool != JPOOL_IMAGE)
        ERREXIT1(info, JERR_BAD_POOL_ID, pool);
    if (arrays.count_ == MaxArrays)
        ERREXIT(info, JERR_VIRTUAL_BUG);
    // The handle is the address of the table entry, which stays put for the object's life; Access
    // casts it back.
    Array& array = arrays.arrays_[arrays.count_++];
    array = {blocksPerRow, rows, maxAccess, preZero != FALSE, 0, nullptr};
    return reinterpret_cast<jvirt_barray_ptr>(&array);
}

// libjpeg realizes the arrays once, after the decoder has requested them all.
void CoefficientArrays::Realize(j_common_ptr info) {
    CoefficientArrays& arrays = Of(info);
    // libjpeg's own realize runs first for whatever else it manages; the check after it keeps a
    // repeat call, or a decode with no arrays, from allocating.
    arrays.realizeOthers_(info);
    if (arrays.count_ == 0 || arrays.arrays_[0].rowPointers)
        return;
    // With room for each array's rows to start on an alignment boundary.
    std::uint64_t bytes = RowAlignment;
    for (int i = 0; i < arrays.count_; ++i)
        bytes += BytesOf(arrays.arrays_[i]) + RowAlignment;
    // Past the limit the decode fails as libjpeg fails without backing store, before anything is
    // allocated.
    if (bytes > MaxJpegWorkingMemory)
        ERREXIT(info, JERR_NO_BACKING_STORE);
    if (!arrays.Allocate(static_cast<std::size_t>(bytes)))
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 4);
    arrays.LayOut();
}

bool CoefficientArrays::Allocate(std::size_t bytes) noexcept {
    try {
        block_ = LargeBlock(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Row pointers first, then every array's rows from a 64-byte boundary on; a row is a whole
// number of 128-byte blocks, so every row starts aligned.
void CoefficientArrays::LayOut() {
    // Pointers for all arrays sit first, back to back in request order, and each array's
    // rowPointers is its slice of them.
    auto* pointers = reinterpret_cast<JBLOCKROW*>(block_.data());
    std::uintptr_t rows = reinterpret_cast<std::uintptr_t>(block_.data());
    for (int i = 0; i < count_; ++i)
        rows += arrays_[i].rows * sizeof(JBLOCKROW);
    for (int i = 0; i < count_; ++i) {
        Array& array = arrays_[i];
        // Round up to the next 64-byte boundary; e.g. an address ending in 0x1A8 goes to 0x1C0.
        rows = (rows + RowAlignment - 1) / RowAlignment * RowAlignment;
        array.rowPointers = pointers;
        for (JDIMENSION row = 0; row < array.rows; ++row, rows += RowBytesOf(array))
            *pointers++ = reinterpret_cast<JBLOCKROW>(rows);
    }
}

JBLOCKARRAY CoefficientArrays::Access(j_common_ptr info, jvirt_barray_ptr handle,
                                      JDIMENSION startRow, JDIMENSION rowCount, boolean writable) {
    Array& array = *reinterpret_cast<Array*>(handle);
    const JDIMENSION endRow = startRow + rowCount;
    // Rejects a range past the array, one wider than the requested maxAccess, or any access before
    // Realize.
    if (endRow > array.rows || rowCount > array.maxAccess || !array.rowPointers)
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    if (array.firstUndefinedRow < endRow) {
        JDIMENSION undefinedRow = array.firstUndefinedRow;
        // Example: rows 0 to 9 written (firstUndefinedRow 10); a write of rows 10 to 14 zeroes
        // them if preZero and moves it to 15, a write starting at 12 fails, and a read of rows 20
        // to 24 zeroes only those, leaving it at 15.
        if (undefinedRow < startRow) {
            if (writable)
                ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
            undefinedRow = startRow; // a reader may look ahead at zeroed rows
        }
        if (writable)
            array.firstUndefinedRow = endRow;
        if (array.preZero) {
            for (JDIMENSION row = undefinedRow; row < endRow; ++row)
                std::memset(array.rowPointers[row], 0, RowBytesOf(array));
        } else if (!writable) {
            ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
        }
    }
    return array.rowPointers + startRow;
}

void CoefficientArrays::FreePool(j_common_ptr info, int pool) {
    CoefficientArrays& arrays = Of(info);
    if (pool == JPOOL_IMAGE) {
        // Dropping the table and the block lets the next file request and realize its arrays from
        // scratch.
        arrays.count_ = 0;
        arrays.block_ = LargeBlock();
    }
    arrays.freeOthers_(info, pool);
}
