#include "pictures/JpegFrame.h"

#include "platform/FileDescriptor.h"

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

std::optional<JpegFrame> PeekJpegFrame(const std::string& path) noexcept {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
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
            frame.height = bytes[1] << 8 | bytes[2];
            frame.width = bytes[3] << 8 | bytes[4];
            frame.components = bytes[5];
            frame.progressive = IsProgressive(marker);
            frame.fileBytes = static_cast<std::uint64_t>(status.st_size);
            return frame;
        }
        offset += 2 + length;
    }
    return std::nullopt;
}
