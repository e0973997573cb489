// The coefficients of a multi-scan JPEG file, held in one of the program's kept large blocks.
//
// A decoder of a progressive (or any multi-scan) file keeps the DCT coefficients of the whole
// picture until its last scan is read. libjpeg asks its memory manager for them as "virtual block
// arrays" (jmemmgr.c: request_virt_barray, realize_virt_arrays, access_virt_barray, and free_pool
// for the image pool), which it allocates fresh for every file and would page out to backing store
// when they pass max_memory_to_use. CoefficientArrays stands in for those methods alone, and
// leaves every other allocation to libjpeg's manager: all the arrays of one decode live in one
// LargeBlock (pictures/PictureMemory.h), as decoded pixels do, so that a batch of progressive
// photos reuses the memory of the previous file instead of having the kernel zero and fault in a
// fresh picture's worth each time.
//
// The contract is libjpeg's own, without backing store: a row is zeroed when first accessed if its
// array asked for that, a writer may not skip rows, a reader may not look at rows never written
// unless they are zeroed. All arrays together stay within MaxJpegWorkingMemory
// (pictures/PictureLimits.h), or realizing them fails with JERR_NO_BACKING_STORE, as libjpeg fails
// when it would need backing store. Every failure is raised through libjpeg's error manager, as
// libjpeg raises its own, so that the codec layer (JpegObject.h) alone turns it into an exception.
#pragma once

#include "pictures/PictureMemory.h"

#include <array>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

class CoefficientArrays {
public:
    // Takes over the virtual-array methods of the decompressor's memory manager and its
    // `client_data`, for the decompressor's whole life, which the object must outlive. Call once,
    // right after jpeg_create_decompress.
    void Install(jpeg_decompress_struct& info);

    // The bytes that the arrays of the file whose header `info` has read take: one array a
    // component, its blocks rounded up to whole MCUs as the decoder requests them, with their row
    // pointers, without the alignment of their rows.
    static std::uint64_t BytesFor(const jpeg_decompress_struct& info);
    // The bytes of the array of one component `widthInBlocks` by `heightInBlocks` blocks, sampled
    // `hSampling` by `vSampling`, as BytesFor counts them.
    static std::uint64_t ComponentBytes(std::uint64_t widthInBlocks, std::uint64_t heightInBlocks,
                                        int hSampling, int vSampling);

private:
    struct Array {
        JDIMENSION blocksPerRow;
        JDIMENSION rows;
        JDIMENSION maxAccess;
        bool preZero;
        JDIMENSION firstUndefinedRow; // rows from here on hold nothing written yet
        JBLOCKROW* rowPointers;       // null until realized
    };

    // The decoder asks for one array per component.
    static constexpr int MaxArrays = MAX_COMPONENTS;

    static CoefficientArrays& Of(j_common_ptr info);
    static std::uint64_t BytesOf(const Array& array);
    static std::uint64_t RowBytesOf(const Array& array);

    // The memory manager's methods.
    static jvirt_barray_ptr Request(j_common_ptr info, int pool, boolean preZero,
                                    JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION maxAccess);
    static void Realize(j_common_ptr info);
    static JBLOCKARRAY Access(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION startRow,
                              JDIMENSION rowCount, boolean writable);
    static void FreePool(j_common_ptr info, int pool);

    bool Allocate(std::size_t bytes) noexcept;
    void LayOut();

    // libjpeg's own methods, which ours call on for everything but the arrays.
    void (*realizeOthers_)(j_common_ptr) = nullptr;
    void (*freeOthers_)(j_common_ptr, int) = nullptr;
    std::array<Array, MaxArrays> arrays_{};
    int count_ = 0;
    LargeBlock block_;
};
