// JPEG encoding over libjpeg, into memory. Failures are thrown as JpegObject.h turns libjpeg's
// into exceptions.
#pragma once

#include "pictures/Bitmap.h"
#include "pictures/JpegErrors.h"

#include <cstdint>
#include <vector>

struct JpegEncodeOptions {
    int quality = 90;         // 1 to 100, tables forced to baseline range
    bool grayscale = false;   // a one-component file instead of YCbCr
    bool progressive = false; // libjpeg's simple progression instead of baseline
};

// Encodes a bitmap of at least 1 x 1 pixels as a JFIF stream: libjpeg's defaults (JFIF 1.01, 2x2
// luminance sampling, standard tables) with the float DCT and the options above, nothing else.
// For the same RGB pixels the bytes equal those of `cjpeg -dct float -quality 90 -baseline`
// (or `-progressive`). Throws EJPEG, or EOutOfMemory when the stream cannot be held.
std::vector<std::uint8_t> EncodeJpeg(const TBitmap& bitmap, const JpegEncodeOptions& options);

// Throws EJPEG with JpegErrorCodes::ImageTooBig, libjpeg's own code for a side it cannot encode,
// when a side of this size is over MaxJpegSide; does nothing otherwise.
void RequireEncodableSize(int width, int height);
