#include "pictures/JpegFrame.h"

#include "pictures/CoefficientArrays.h"
#include "pictures/FileContents.h"

#include <algorithm>

#include <array>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t size) {
    return ::pread(fd, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The start-of-frame markers SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameMarker(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Progressive frames: SOF2, SOF6, SOF10, SOF14.
bool IsProgressive(std::uint8_t marker) {
    return (marker & 0x03) == 0x02;
}

} // namespace

std::uint64_t JpegFrame::CoefficientBytes() const {
    if (!progressive || components < 1 || components > int(sampling.size()))
        return 0;
    int maxH = 1, maxV = 1;
    for (int c = 0; c < components; ++c) {
        const auto [h, v] = sampling[std::size_t(c)];
        if (h < 1 || h > 4 || v < 1 || v > 4)
            return 0;
        maxH = std::max(maxH, h);
        maxV = std::max(maxV, v);
    }
    std::uint64_t bytes = 0;
    for (int c = 0; c < components; ++c) {
        const auto [h, v] = sampling[std::size_t(c)];
        // A component's blocks as libjpeg counts them: its share of the picture's samples,
        // rounded up to whole blocks.
        const std::uint64_t across = (std::uint64_t(width) * h + 8 * maxH - 1) / (8 * maxH);
        const std::uint64_t down = (std::uint64_t(height) * v + 8 * maxV - 1) / (8 * maxV);
        bytes += CoefficientArrays::ComponentBytes(across, down, h, v);
    }
    return bytes;
}

std::optional<JpegFrame> PeekJpegFrame(const std::string& path) noexcept {
    std::optional<OpenPictureFile> opened;
    try {
        opened.emplace(OpenPictureFileAt(path));
    } catch (...) {
        return std::nullopt;
    }
    const FileDescriptor& file = opened->file;
    std::array<std::uint8_t, 8> bytes{};
    if (!ReadAt(file.Get(), 0, bytes.data(), 2) || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return std::nullopt;
    // Each segment: FF, its marker, a two-byte length that counts itself, its content. A frame
    // header's content starts with the precision, the height, the width and the components.
    std::uint64_t offset = 2;
    for (int segment = 0; segment < 1000; ++segment) {
        if (!ReadAt(file.Get(), offset, bytes.data(), 4) || bytes[0] != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = bytes[1];
        if (marker == 0xFF) { // fill byte
            ++offset;
            continue;
        }
        const unsigned length = bytes[2] << 8 | bytes[3];
        if (marker == 0xDA || marker == 0xD9 || length < 2)
            return std::nullopt;
        if (IsFrameMarker(marker)) {
            if (!ReadAt(file.Get(), offset + 4, bytes.data(), 6))
                return std::nullopt;
            JpegFrame frame;
            // Each component: its identifier, its sampling factors (high and low nibble) and
            // its quantisation table.
            std::array<std::uint8_t, 3 * 4> components{};
            const std::size_t read = std::min<std::size_t>(3 * bytes[5], components.size());
            if (!ReadAt(file.Get(), offset + 10, components.data(), read))
                return std::nullopt;
            for (std::size_t c = 0; c < read / 3; ++c)
                frame.sampling[c] = {components[3 * c + 1] >> 4, components[3 * c + 1] & 0x0F};
            frame.height = bytes[1] << 8 | bytes[2];
            frame.width = bytes[3] << 8 | bytes[4];
            frame.components = bytes[5];
            frame.progressive = IsProgressive(marker);
            frame.fileBytes = opened->length;
            return frame;
        }
        offset += 2 + length;
    }
    return std::nullopt;
}
