// CoefficientArrays: the arrays of one file laid out in one block without overlapping, rows that a
// pre-zeroed array shows zero even in the memory of the previous file, and libjpeg's access
// contract and working-memory limit enforced through its error manager. The decoding tests go
// through these arrays only as libjpeg's decoder uses them; a row of one array overwriting
// another's or a stale coefficient would show there only as a slightly wrong picture.
#include "pictures/CoefficientArrays.h"
#include "pictures/PictureLimits.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// A fatal libjpeg error, thrown by the test's error manager so that the test sees its code.
struct LibjpegError {
    int code;
};

// A decompressor whose virtual arrays CoefficientArrays holds, driven through its memory manager's
// methods as libjpeg's decoder drives them.
class Decompressor {
public:
    Decompressor() {
        info_.err = jpeg_std_error(&errors_);
        errors_.error_exit = [](j_common_ptr info) { throw LibjpegError{info->err->msg_code}; };
        jpeg_create_decompress(&info_);
        arrays_.Install(info_);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info_); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jvirt_barray_ptr Request(bool preZero, JDIMENSION blocksPerRow, JDIMENSION rows,
                             JDIMENSION maxAccess, int pool = JPOOL_IMAGE) {
        return info_.mem->request_virt_barray(Common(), pool, preZero ? TRUE : FALSE, blocksPerRow,
                                              rows, maxAccess);
    }
    void Realize() { info_.mem->realize_virt_arrays(Common()); }
    JBLOCKARRAY Access(jvirt_barray_ptr array, JDIMENSION startRow, JDIMENSION rowCount,
                       bool writable) {
        return info_.mem->access_virt_barray(Common(), array, startRow, rowCount,
                                             writable ? TRUE : FALSE);
    }
    // What jpeg_finish_decompress and jpeg_abort do between two files.
    void EndFile() { info_.mem->free_pool(Common(), JPOOL_IMAGE); }

private:
    j_common_ptr Common() { return reinterpret_cast<j_common_ptr>(&info_); }

    CoefficientArrays arrays_; // outlives info_, which is destroyed first
    jpeg_error_mgr errors_{};
    jpeg_decompress_struct info_{};
};

void ExpectLibjpegError(const std::function<void()>& action, int code) {
    try {
        action();
    } catch (const LibjpegError& error) {
        EXPECT_EQ(error.code, code);
        return;
    }
    ADD_FAILURE() << "no libjpeg error " << code << " was raised";
}

// A coefficient value that differs between arrays, rows, blocks and coefficients.
JCOEF Mark(std::size_t array, JDIMENSION row, JDIMENSION block, int coefficient) {
    return static_cast<JCOEF>((array * 7919 + row * 131 + block * 67 + coefficient) % 32749);
}

struct Shape {
    JDIMENSION blocksPerRow;
    JDIMENSION rows;
};

struct LayoutCase {
    const char* name;
    std::vector<Shape> arrays;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.arrays.size() << " arrays";
}

class CoefficientArraysLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(CoefficientArraysLayoutTest, EveryRowIsAlignedAndHoldsWhatWasWrittenIntoIt) {
    const LayoutCase& c = GetParam();
    Decompressor decompressor;
    std::vector<jvirt_barray_ptr> arrays;
    for (const Shape& shape : c.arrays)
        arrays.push_back(decompressor.Request(false, shape.blocksPerRow, shape.rows, shape.rows));
    decompressor.Realize();

    // Every array written whole before any is read back, so that a row laid over another array's
    // rows or over the row pointers shows.
    for (std::size_t a = 0; a < arrays.size(); ++a) {
        const Shape& shape = c.arrays[a];
        const JBLOCKARRAY rows = decompressor.Access(arrays[a], 0, shape.rows, true);
        for (JDIMENSION row = 0; row < shape.rows; ++row) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(rows[row]) % 64, 0u)
                << "array " << a << " row " << row;
            for (JDIMENSION block = 0; block < shape.blocksPerRow; ++block)
                for (int k = 0; k < DCTSIZE2; ++k)
                    rows[row][block][k] = Mark(a, row, block, k);
        }
    }
    for (std::size_t a = 0; a < arrays.size(); ++a) {
        const Shape& shape = c.arrays[a];
        const JBLOCKARRAY rows = decompressor.Access(arrays[a], 0, shape.rows, false);
        for (JDIMENSION row = 0; row < shape.rows; ++row)
            for (JDIMENSION block = 0; block < shape.blocksPerRow; ++block)
                for (int k = 0; k < DCTSIZE2; ++k)
                    ASSERT_EQ(rows[row][block][k], Mark(a, row, block, k))
                        << "array " << a << " row " << row << " block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CoefficientArraysLayoutTest,
    testing::Values(
        LayoutCase{"Grey", {{8, 6}}},
        // Luma in whole 2 x 2 MCUs beside two chroma arrays of a quarter of its blocks.
        LayoutCase{"Sampled420", {{20, 16}, {10, 8}, {10, 8}}},
        LayoutCase{"CmykOfOddRows", {{7, 5}, {7, 5}, {7, 5}, {7, 5}}},
        LayoutCase{"TallOneBlockColumn", {{1, 300}}},
        LayoutCase{
            "AsManyArraysAsComponents",
            {{1, 1}, {2, 1}, {1, 2}, {3, 3}, {1, 1}, {5, 1}, {1, 5}, {2, 2}, {1, 1}, {4, 3}}},
        // Above the size from which blocks are kept for the next file.
        LayoutCase{"Photo", {{400, 100}, {200, 50}, {200, 50}}}),
    testkit::RowName());

TEST(CoefficientArraysTest, PreZeroedRowsStartZeroInTheMemoryOfThePreviousFile) {
    // Large enough for its block to be kept and handed to the next file with its old contents.
    constexpr JDIMENSION BlocksPerRow = 400;
    constexpr JDIMENSION Rows = 100;
    Decompressor decompressor;
    for (int file = 0; file < 2; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        const jvirt_barray_ptr array = decompressor.Request(true, BlocksPerRow, Rows, 1);
        decompressor.Realize();
        // A reader may look ahead at rows that no scan has reached yet.
        const JBLOCKROW ahead = decompressor.Access(array, Rows - 1, 1, false)[0];
        for (JDIMENSION block = 0; block < BlocksPerRow; ++block)
            for (int k = 0; k < DCTSIZE2; ++k)
                ASSERT_EQ(ahead[block][k], 0) << "row " << Rows - 1 << " block " << block;
        for (JDIMENSION row = 0; row < Rows; ++row) {
            const JBLOCKROW written = decompressor.Access(array, row, 1, true)[0];
            for (JDIMENSION block = 0; block < BlocksPerRow; ++block)
                for (int k = 0; k < DCTSIZE2; ++k) {
                    ASSERT_EQ(written[block][k], 0) << "row " << row << " block " << block;
                    written[block][k] = Mark(0, row, block, k) | 1;
                }
        }
        decompressor.EndFile();
    }
}

// One array of 4 blocks a row and 8 rows, accessed at most 2 rows at a time, then the steps in
// order; every step but the last must succeed.
struct Step {
    JDIMENSION startRow;
    JDIMENSION rowCount;
    bool writable;
};

struct AccessCase {
    const char* name;
    bool preZero;
    std::vector<Step> steps;
    bool lastSucceeds;
};

void PrintTo(const AccessCase& c, std::ostream* os) {
    *os << c.steps.size() << " steps";
}

class CoefficientArraysAccessTest : public testing::TestWithParam<AccessCase> {};

TEST_P(CoefficientArraysAccessTest, KeepsLibjpegsContractForVirtualArrays) {
    const AccessCase& c = GetParam();
    constexpr JDIMENSION Rows = 8;
    Decompressor decompressor;
    const jvirt_barray_ptr array = decompressor.Request(c.preZero, 4, Rows, 2);
    decompressor.Realize();
    // The array's rows, from a first access of row 0 that any array allows: a read where rows are
    // zeroed, else a write.
    const JBLOCKARRAY first = decompressor.Access(array, 0, 1, !c.preZero);
    for (std::size_t i = 0; i + 1 < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        ASSERT_EQ(decompressor.Access(array, step.startRow, step.rowCount, step.writable),
                  first + step.startRow)
            << "step " << i;
    }
    const Step& last = c.steps.back();
    if (c.lastSucceeds) {
        EXPECT_EQ(decompressor.Access(array, last.startRow, last.rowCount, last.writable),
                  first + last.startRow);
    } else {
        ExpectLibjpegError(
            [&] { decompressor.Access(array, last.startRow, last.rowCount, last.writable); },
            JERR_BAD_VIRTUAL_ACCESS);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Accesses, CoefficientArraysAccessTest,
    testing::Values(
        AccessCase{
            "WriterInOrder", false, {{0, 2, true}, {2, 2, true}, {4, 2, true}, {6, 2, true}}, true},
        AccessCase{
            "WriterAgainOverWrittenRows", false, {{0, 2, true}, {2, 2, true}, {1, 2, true}}, true},
        AccessCase{"ReaderOfWrittenRows", false, {{0, 2, true}, {0, 2, false}}, true},
        AccessCase{"ReaderAheadOfZeroedRows", true, {{5, 2, false}}, true},
        AccessCase{"LastRows", true, {{6, 2, false}}, true},
        AccessCase{"WriterSkipsRows", false, {{0, 2, true}, {3, 2, true}}, false},
        AccessCase{"WriterAheadOfZeroedRows", true, {{2, 1, true}}, false},
        AccessCase{"ReaderOfRowsNeverWritten", false, {{0, 2, true}, {2, 1, false}}, false},
        AccessCase{"PastTheLastRow", true, {{7, 2, false}}, false},
        AccessCase{"StartPastTheRows", true, {{8, 1, false}}, false},
        AccessCase{"MoreRowsThanAskedFor", false, {{0, 3, true}}, false}),
    testkit::RowName());

struct FailureCase {
    const char* name;
    std::function<void(Decompressor&)> action;
    int code;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class CoefficientArraysFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(CoefficientArraysFailureTest, RaisesThroughLibjpegsErrorManager) {
    const FailureCase& c = GetParam();
    Decompressor decompressor;
    ExpectLibjpegError([&] { c.action(decompressor); }, c.code);
}

// Arrays of 1 MiB rows (8192 blocks), as many rows as make `bytes`.
void RequestRowsOf(Decompressor& decompressor, std::uint64_t bytes) {
    constexpr JDIMENSION BlocksPerRow = 8192;
    const auto rows = static_cast<JDIMENSION>(bytes / (BlocksPerRow * sizeof(JBLOCK)));
    decompressor.Request(false, BlocksPerRow, rows, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CoefficientArraysFailureTest,
    testing::Values(FailureCase{"AccessBeforeRealizing",
                                [](Decompressor& d) {
                                    d.Access(d.Request(true, 4, 8, 2), 0, 1, false);
                                },
                                JERR_BAD_VIRTUAL_ACCESS},
                    FailureCase{"PermanentPool",
                                [](Decompressor& d) { d.Request(true, 4, 8, 2, JPOOL_PERMANENT); },
                                JERR_BAD_POOL_ID},
                    FailureCase{"MoreArraysThanComponents",
                                [](Decompressor& d) {
                                    for (int i = 0; i <= MAX_COMPONENTS; ++i)
                                        d.Request(true, 1, 1, 1);
                                },
                                JERR_VIRTUAL_BUG},
                    FailureCase{"OneArrayPastTheWorkingMemory",
                                [](Decompressor& d) {
                                    RequestRowsOf(d,
                                                  MaxJpegWorkingMemory + (std::uint64_t{1} << 20));
                                    d.Realize();
                                },
                                JERR_NO_BACKING_STORE},
                    // Each within the limit, together past it.
                    FailureCase{"ThreeArraysPastTheWorkingMemory",
                                [](Decompressor& d) {
                                    for (int i = 0; i < 3; ++i)
                                        RequestRowsOf(d, MaxJpegWorkingMemory / 2);
                                    d.Realize();
                                },
                                JERR_NO_BACKING_STORE}),
    testkit::RowName());

} // namespace
