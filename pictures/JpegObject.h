// One libjpeg object with its error manager, for the codec's own files (JpegDecompressor,
// JpegEncode): the one place where libjpeg's fatal errors, those that CoefficientArrays raises
// through libjpeg included, become exceptions. Warnings are counted and never shown.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE
#include <functional>

#include <jpeglib.h>

// libjpeg's error manager with the place its fatal errors jump back to. Standard layout with the
// manager first, so that libjpeg's `err` pointer is the state's own address.
struct JpegErrorState {
    jpeg_error_mgr manager;
    std::jmp_buf resume;
    // The scans a decode has started, the blocks they walk, and whether a stream went past
    // MaxJpegScans or MaxScanBlockVisits.
    int scans;
    std::uint64_t blockVisits;
    bool tooManyScans;
    // The caller's JpegDecodeSteps::stillWanted, or null, and whether it ended the decode.
    const std::function<bool()>* stillWanted;
    bool stopped;
};

// The state whose manager is the object's error manager.
JpegErrorState& ErrorStateOf(j_common_ptr info);

// Sets up the manager: fatal errors jump back to `resume`, warnings are counted (a banded decode,
// whose bands may see them differently, decodes such a stream whole) and nothing is shown.
void PrepareErrors(JpegErrorState& state);

// Throws what ended a step: JpegDecodeStopped when stillWanted ended it; EJPEG with
// Texts::TooManyScans past the scan limits; EOutOfMemory when libjpeg ran out of memory or would
// need backing store (its working memory passed its limit); EJPEG with libjpeg's code otherwise.
[[noreturn]] void ThrowFailure(const JpegErrorState& state);

// Runs one step of libjpeg calls and tells whether it ended without a fatal error. A fatal error
// jumps out of the step's frame, so a step creates no object with a destructor.
template <typename Step> bool Completes(JpegErrorState& state, Step& step) {
    if (setjmp(state.resume) != 0)
        return false;
    step();
    return true;
}

// One libjpeg object, a decompressor or a compressor, with its error manager: created with the
// wrapper and destroyed with it. Run() carries out libjpeg calls and turns a fatal error into an
// exception (ThrowFailure).
template <typename Struct> class JpegObject {
public:
    JpegObject() {
        PrepareErrors(errors_);
        info_.err = &errors_.manager;
        try {
            Run([this] { Create(info_); });
        } catch (...) {
            jpeg_destroy(Common());
            throw;
        }
    }
    ~JpegObject() { jpeg_destroy(Common()); }
    JpegObject(const JpegObject&) = delete;
    JpegObject& operator=(const JpegObject&) = delete;

    Struct* Info() { return &info_; }
    template <typename Step> void Run(Step step) {
        if (!Completes(errors_, step))
            ThrowFailure(errors_);
    }

protected:
    JpegErrorState& Errors() { return errors_; }

private:
    static void Create(jpeg_decompress_struct& info) { jpeg_create_decompress(&info); }
    static void Create(jpeg_compress_struct& info) { jpeg_create_compress(&info); }
    j_common_ptr Common() { return reinterpret_cast<j_common_ptr>(&info_); }

    JpegErrorState errors_;
    Struct info_{};
};
