#include "pictures/JpegObject.h"

#include "pictures/JpegErrors.h"
#include "pictures/PictureLimits.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/Texts.h"

// jerror.h after jpeglib.h, which it needs.
#include <jerror.h>

// The codes the program names are those of the library it is built with; a libjpeg built with
// another API's message list numbers them differently.
static_assert(JpegErrorCodes::ImageTooBig == JERR_IMAGE_TOO_BIG, "libjpeg's message list differs");
static_assert(JpegErrorCodes::InputEmpty == JERR_INPUT_EMPTY, "libjpeg's message list differs");
static_assert(JpegErrorCodes::NoQuantTable == JERR_NO_QUANT_TABLE,
              "libjpeg's message list differs");
static_assert(JpegErrorCodes::NoSoi == JERR_NO_SOI, "libjpeg's message list differs");
static_assert(MaxJpegSide == JPEG_MAX_DIMENSION, "libjpeg's largest side differs");

namespace {

void JumpBack(j_common_ptr info) {
    std::longjmp(ErrorStateOf(info).resume, 1);
}

void IgnoreMessage(j_common_ptr info, int level) {
    if (level < 0)
        ++info->err->num_warnings;
}

void IgnoreOutput(j_common_ptr) {}

} // namespace

JpegErrorState& ErrorStateOf(j_common_ptr info) {
    return *reinterpret_cast<JpegErrorState*>(info->err);
}

void PrepareErrors(JpegErrorState& state) {
    jpeg_std_error(&state.manager);
    state.manager.error_exit = JumpBack;
    state.manager.emit_message = IgnoreMessage;
    state.manager.output_message = IgnoreOutput;
    state.scans = 0;
    state.blockVisits = 0;
    state.tooManyScans = false;
    state.stillWanted = nullptr;
    state.stopped = false;
}

void ThrowFailure(const JpegErrorState& state) {
    if (state.stopped)
        throw JpegDecodeStopped();
    if (state.tooManyScans)
        throw EJPEG(JMSG_NOMESSAGE, Format(Texts::TooManyScans, state.scans - 1));
    const int code = state.manager.msg_code;
    // Running out of backing store means the working memory passed its limit.
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
        throw EOutOfMemory();
    throw EJPEG(code);
}
