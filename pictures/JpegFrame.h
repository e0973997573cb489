// What a JPEG file's frame header says of its size, read without decoding, for estimating what
// decoding the file will cost.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct JpegFrame {
    int width = 0;
    int height = 0;
    int components = 0;
    // Several scans (a progressive frame): libjpeg reads every scan into coefficients of the whole
    // picture before it makes a row, which takes about three times as long a pixel.
    bool progressive = false;
    std::uint64_t fileBytes = 0;
    // Each component's sampling factors, horizontal and vertical, as the frame header gives them
    // (1 to 4), for the first four components.
    std::array<std::array<int, 2>, 4> sampling{};

    // What libjpeg's coefficients of the whole picture take while a progressive frame is decoded,
    // in bytes, as CoefficientArrays lays them out; 0 for a frame of one scan, decoded without
    // them, and for a header whose sampling factors libjpeg would refuse.
    std::uint64_t CoefficientBytes() const;
};

// Walks the markers at the start of the file at `path` up to its first frame header, reading only
// the markers' headers; nullopt when the file cannot be read (a FIFO, a device or a folder
// included, which are never opened for reading: OpenPictureFileAt) or holds no frame header
// there. Never throws. The answer is an estimate: the file may change, or fail to decode,
// afterwards.
std::optional<JpegFrame> PeekJpegFrame(const std::string& path) noexcept;
