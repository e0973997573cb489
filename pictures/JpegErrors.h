// What the JPEG codec throws besides the program's Exception family (platform/Exceptions.h): the
// libjpeg message codes that EJPEG carries and the program names, and the end of a decode that its
// caller asked for.
#pragma once

// The libjpeg message codes that the program names by number ("JPEG error #53"): those its
// contracts promise and its tests expect. A code is a position in libjpeg's message list
// (jerror.h), and the positions differ between libjpeg's APIs (JERR_NO_SOI is 53 under the
// version-62 API, 55 under version 8), so JpegObject.cpp checks each against the library it is
// built with.
namespace JpegErrorCodes {
inline constexpr int ImageTooBig = 41;  // JERR_IMAGE_TOO_BIG: a side over MaxJpegSide
inline constexpr int InputEmpty = 42;   // JERR_INPUT_EMPTY: no bytes at all
inline constexpr int NoQuantTable = 52; // JERR_NO_QUANT_TABLE: a quantisation table is missing
inline constexpr int NoSoi = 53;        // JERR_NO_SOI: no start-of-image marker at the start
} // namespace JpegErrorCodes

// Thrown by a decode that JpegDecodeSteps::stillWanted (pictures/JpegDecode.h) ended; not a
// failure of the stream.
struct JpegDecodeStopped {};
