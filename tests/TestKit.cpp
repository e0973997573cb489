/*
 * Test helpers built on the standard library, POSIX calls and GLib, plus cjpeg for encoding. They
 * make deterministic noisy images and move them through PNM files into cjpeg, then read the JPEG
 * bytes back. Other helpers walk and rewrite JPEG marker segments, and build Exif and ICC payloads
 * byte by byte. The folder helpers create directories and remove them with their contents, and
 * swap environment variables and restore them. Failures are reported through gtest's non-fatal
 * expectations, so most helpers return a usable value even after a failure.
 */
#include "tests/TestKit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testkit {

namespace fs = std::filesystem;

// Demangles the type name with the C++ ABI; any nonzero status falls back on the raw name from
// type_info.
std::string ClassName(const std::type_info& type) {
    int status = 0;
    // The buffer comes from malloc inside __cxa_demangle, so std::free releases it; a null result
    // is never dereferenced because status is then nonzero.
    const std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 ? name.get() : type.name();
}

Bytes ReadBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector rather than a failure.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // good() is checked only after the write, so a short or failed write marks the test failed but
    // the function still returns normally.
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

RgbImage TestImage(int width, int height, int channels, unsigned seed) {
    // The same seed always gives the same pixels, so fixtures are reproducible.
    std::mt19937 random(seed);
    RgbImage image{width, height, channels, Bytes(std::size_t(width) * height * channels)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // Each channel weights the horizontal and vertical ramps differently; for width
                // 400, x 399, y 0 and channel 0: 399*255/399*1 = 255, plus 0, divided by 4 gives
                // 63. std::max avoids dividing by zero for a width or height of 1.
                const int gradient = (x * 255 / std::max(width - 1, 1) * (c + 1) +
                                      y * 255 / std::max(height - 1, 1) * (3 - c)) /
                                     4;
                // Adds noise in -30..30 before clamping to 0..255.
                const int noise = int(random() % 61) - 30;
                image.pixels[(std::size_t(y) * width + x) * channels + c] =
                    std::uint8_t(std::clamp(gradient + noise, 0, 255));
            }
    return image;
}

void WritePnm(const std::string& path, const RgbImage& image) {
    std::ostringstream header;
    // Magic P6 is written for three channels and P5 otherwise, with the maximum value fixed at
    // 255.
    header << (image.channels == 3 ? "P6\n" : "P5\n") << image.width << ' ' << image.height
           << "\n255\n";
    const std::string text = header.str();
    Bytes bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
    WriteBytes(path, bytes);
}

RgbImage ReadPnm(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    std::size_t at = 0;
    // Reads one whitespace-separated word; comment lines in the header are not understood.
    auto field = [&] {
        while (at < bytes.size() && std::isspace(bytes[at]))
            ++at;
        std::string word;
        while (at < bytes.size() && !std::isspace(bytes[at]))
            word += char(bytes[at++]);
        return word;
    };
    RgbImage image;
    const std::string magic = field();
    if (magic != "P6" && magic != "P5") {
        ADD_FAILURE() << path << " is no binary PPM or PGM file";
        return image;
    }
    image.channels = magic == "P6" ? 3 : 1;
    image.width = std::stoi(field());
    image.height = std::stoi(field());
    field(); // maximum value, 255
    // Exactly one byte is skipped rather than all whitespace, because pixel bytes can themselves
    // have whitespace values.
    ++at;    // the one whitespace byte before the pixels
    // std::min keeps the iterator in range when the header runs to the end of the file.
    image.pixels.assign(bytes.begin() + std::ptrdiff_t(std::min(at, bytes.size())), bytes.end());
    // A short or overlong pixel section only records a failure; the image is still returned.
    EXPECT_EQ(image.pixels.size(), std::size_t(image.width) * image.height * image.channels);
    return image;
}

void RunCodecTool(const std::string& tool, const std::vector<std::string>& arguments) {
    const std::string program = "/usr/bin/" + tool;
    // Stops early with a failure when the tool is not executable, instead of letting the shell
    // report it.
    if (::access(program.c_str(), X_OK) != 0) {
        ADD_FAILURE()
            << program << " is missing: the JPEG fixtures need the reference codec's "
            << "tools (Debian package libjpeg-turbo-progs, which scripts/prepare.sh installs)";
        return;
    }
    std::string command = program;
    for (const std::string& argument : arguments) {
        // Single quotes keep every byte but the quote itself, which closes, escapes and reopens.
        std::string quoted = "'";
        for (char c : argument)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += " " + quoted + "'";
    }
    const int status = std::system(command.c_str());
    // std::system returns -1 when no shell could run; otherwise the exit code is checked through
    // WIFEXITED and WEXITSTATUS.
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << command << " failed with status " << status;
}

Bytes Cjpeg(const RgbImage& image, const std::string& options) {
    // The folder, and the JPEG in it, are removed when this function returns, after the bytes have
    // been read.
    const TemporaryFolder folder;
    WriteJpeg(folder.File("fixture.jpg"), image, options);
    return ReadBytes(folder.File("fixture.jpg"));
}

std::string WriteJpeg(const std::string& path, const RgbImage& image, const std::string& options) {
    const TemporaryFolder folder;
    // The extension matches the header that WritePnm chooses from the channel count.
    const std::string source = folder.File(image.channels == 1 ? "source.pgm" : "source.ppm");
    WritePnm(source, image);
    std::vector<std::string> arguments;
    std::istringstream words(options);
    // Options are split on whitespace, so an option word cannot contain a space.
    for (std::string word; words >> word;)
        arguments.push_back(word);
    arguments.insert(arguments.end(), {"-outfile", path, source});
    RunCodecTool("cjpeg", arguments);
    return path;
}

std::vector<Segment> HeaderSegments(const Bytes& jpeg) {
    std::vector<Segment> segments;
    // Starts after the two SOI bytes. Each segment's length counts its own two bytes, so a length
    // of 17 gives a payload of 15 bytes, from at+4 to at+2+length.
    std::size_t at = 2;
    // Stops at the first byte that is not 0xFF, at a segment that would run past the end, or after
    // the first SOS.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (at + 2 + length > jpeg.size())
            break;
        segments.push_back({marker, at,
                            Bytes(jpeg.begin() + std::ptrdiff_t(at + 4),
                                  jpeg.begin() + std::ptrdiff_t(at + 2 + length))});
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return segments;
}

std::vector<std::size_t> ScanOffsets(const Bytes& jpeg) {
    std::vector<std::size_t> offsets;
    // Scans every byte rather than walking segments, so it also finds SOS markers that come after
    // entropy-coded data.
    for (std::size_t at = 0; at + 1 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA)
            offsets.push_back(at);
    return offsets;
}

Bytes WithClaimedSize(Bytes jpeg, int width, int height) {
    bool framed = false;
    for (const Segment& segment : HeaderSegments(jpeg))
        if (segment.marker == 0xC0 || segment.marker == 0xC2) {
            const std::size_t at = segment.offset + 5;
            jpeg[at] = std::uint8_t(height >> 8);
            jpeg[at + 1] = std::uint8_t(height);
            jpeg[at + 2] = std::uint8_t(width >> 8);
            jpeg[at + 3] = std::uint8_t(width);
            framed = true;
        }
    EXPECT_TRUE(framed) << "no baseline or progressive frame header";
    return jpeg;
}

Bytes WithSegmentsAfterSoi(const Bytes& jpeg, const std::vector<Segment>& segments) {
    // Segments go after at most two bytes, so a stream shorter than an SOI is kept whole after
    // them.
    const auto afterSoi = jpeg.begin() + std::ptrdiff_t(std::min<std::size_t>(2, jpeg.size()));
    Bytes result(jpeg.begin(), afterSoi);
    for (const Segment& segment : segments) {
        // The length field includes itself, so a payload may hold at most 65533 bytes.
        const std::size_t length = segment.payload.size() + 2;
        EXPECT_LE(length, 0xFFFFu) << "a payload of " << segment.payload.size() << " bytes";
        result.insert(result.end(),
                      {0xFF, segment.marker, std::uint8_t(length >> 8), std::uint8_t(length)});
        result.insert(result.end(), segment.payload.begin(), segment.payload.end());
    }
    result.insert(result.end(), afterSoi, jpeg.end());
    return result;
}

Bytes ExifPayload(std::uint16_t orientation, bool bigEndian) {
    Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    const auto put16 = [&](std::uint32_t value) {
        const std::uint8_t high = std::uint8_t(value >> 8), low = std::uint8_t(value);
        payload.insert(payload.end(), bigEndian ? std::initializer_list<std::uint8_t>{high, low}
                                                : std::initializer_list<std::uint8_t>{low, high});
    };
    // The two 16-bit halves are swapped for little-endian so that each byte comes out in the
    // stream's byte order.
    const auto put32 = [&](std::uint32_t value) {
        put16(bigEndian ? value >> 16 : value & 0xFFFF);
        put16(bigEndian ? value & 0xFFFF : value >> 16);
    };
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count) {
        put16(tag);
        put16(type);
        put32(count);
    };
    payload.insert(payload.end(), {bigEndian ? std::uint8_t('M') : std::uint8_t('I'),
                                   bigEndian ? std::uint8_t('M') : std::uint8_t('I')});
    put16(42);
    // The first directory starts at offset 8, counted from the byte-order mark, which is how TIFF
    // offsets are measured.
    put32(8);
    put16(3);
    // The TIFF header takes 8 bytes, the entry count 2, three 12-byte entries 36, and the
    // next-directory offset 4, which makes 50.
    constexpr std::uint32_t makeOffset = 8 + 2 + 3 * 12 + 4; // after the directory
    entry(0x010F, 2, 6);
    put32(makeOffset);
    entry(0x0112, 3, 1);
    // A SHORT takes only 2 of the entry's 4 value bytes; the zero pads the rest.
    put16(orientation);
    put16(0);
    entry(0x0131, 2, 4);
    // Four ASCII bytes fit in the value field itself, so no offset is needed.
    payload.insert(payload.end(), {'G', 'I', 'M', 0});
    // A zero next-directory offset ends the chain; the six Make bytes follow at offset 50.
    put32(0);
    payload.insert(payload.end(), {'C', 'o', 'r', 'v', 'o', 0});
    return payload;
}

std::vector<Segment> IccSegments(const Bytes& profile) {
    // 65535 minus the 2-byte length, the 12-byte signature and the 2 sequence bytes leaves 65519.
    constexpr std::size_t ChunkBytes = 65519;
    const std::size_t chunks =
        std::max<std::size_t>(1, (profile.size() + ChunkBytes - 1) / ChunkBytes);
    std::vector<Segment> segments;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        // The explicit length of 12 keeps the terminating NUL in the signature.
        const std::string signature("ICC_PROFILE", 12);
        Bytes payload(signature.begin(), signature.end());
        payload.push_back(std::uint8_t(chunk + 1));
        payload.push_back(std::uint8_t(chunks));
        const std::size_t first = chunk * ChunkBytes;
        const std::size_t end = std::min(profile.size(), first + ChunkBytes);
        payload.insert(payload.end(), profile.begin() + std::ptrdiff_t(first),
                       profile.begin() + std::ptrdiff_t(end));
        // The offset is 0 because WithSegmentsAfterSoi does not read it.
        segments.push_back({0xE2, 0, payload});
    }
    return segments;
}

TemporaryFolder::TemporaryFolder() : TemporaryFolder(fs::temp_directory_path().string()) {}

TemporaryFolder::TemporaryFolder(const std::string& parent) {
    std::string pattern = (fs::path(parent) / "corvantis-test-XXXXXX").string();
    // mkdtemp replaces the Xs in place; on failure path_ keeps the unreplaced pattern.
    if (::mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot make a temporary folder " << pattern;
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Restores owner rights on the top folder so remove_all can delete its entries even after a
    // test removed them. The error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::optional<std::string> PlaceWithoutTrash() {
    const std::string place = "/dev/shm";
    struct stat shm {};
    struct stat temporary {};
    // Requires a writable directory on a different device from the temporary folder, compared
    // through st_dev.
    if (::stat(place.c_str(), &shm) != 0 || !S_ISDIR(shm.st_mode) ||
        ::access(place.c_str(), W_OK) != 0 ||
        ::stat(fs::temp_directory_path().c_str(), &temporary) != 0 ||
        shm.st_dev == temporary.st_dev)
        return std::nullopt;
    return place;
}

std::vector<std::string> TemporaryFolder::Names() const {
    std::vector<std::string> names;
    // Throws when the folder does not exist.
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Sorting makes the result independent of the directory's own order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string TemporaryFolder::MakeFile(const std::string& name, mode_t mode) const {
    const std::string path = File(name);
    // O_TRUNC empties an existing file; the final mode is also subject to the process umask.
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, mode);
    EXPECT_GE(fd, 0) << "cannot make the file " << path;
    if (fd >= 0)
        ::close(fd);
    return path;
}

std::string TemporaryFolder::MakeFolder(const std::string& name) const {
    const std::string path = File(name);
    EXPECT_EQ(::mkdir(path.c_str(), 0755), 0) << "cannot make the folder " << path;
    return path;
}

RootFile::RootFile() {
    std::string path = "/corvantis-test-XXXXXX.jpg";
    // The suffix length 4 keeps ".jpg" after the Xs that mkstemps replaces.
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) {
        reason_ = "cannot make a file in the root folder: " + std::string(std::strerror(errno));
        return;
    }
    ::close(fd);
    // Drops the leading slash; the destructor puts it back.
    name_ = path.substr(1);
}

RootFile::~RootFile() {
    // Unlinks only a file this object created, because reason_ is empty exactly when creation
    // succeeded.
    if (Made())
        ::unlink(("/" + name_).c_str());
}

namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    // Keeps unset apart from set-but-empty, so restoring can unset a variable that was absent.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void SetVariable(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

// The folders GLib keeps for the whole process, read in a temporary folder of their own.
struct TrashHome {
    TemporaryFolder folder;
    bool read = false;

    // Points HOME and XDG_DATA_HOME at the folder, asks GLib for both, then restores the old
    // values. read is true only if GLib returned the folder's paths, which means it had not cached
    // earlier values.
    TrashHome() {
        const std::string data = folder.File("data");
        const std::optional<std::string> home = Variable("HOME");
        const std::optional<std::string> dataHome = Variable("XDG_DATA_HOME");
        SetVariable("HOME", folder.Path());
        SetVariable("XDG_DATA_HOME", data);
        read = g_get_home_dir() == folder.Path() && g_get_user_data_dir() == data;
        SetVariable("HOME", home);
        SetVariable("XDG_DATA_HOME", dataHome);
    }
};

} // namespace

std::optional<std::string> EmptyTestTrash() {
    // The function-local static is built once, on the first call, and lives until the program
    // exits.
    static const TrashHome trashHome;
    if (!trashHome.read) {
        ADD_FAILURE() << "GLib read HOME or XDG_DATA_HOME before EmptyTestTrash (home "
                      << g_get_home_dir() << ", data " << g_get_user_data_dir()
                      << "): a deletion could reach the user's own Trash";
        return std::nullopt;
    }
    const std::string trash = trashHome.folder.File("data/Trash");
    // Removing a Trash that does not exist yet is no error.
    fs::remove_all(trash);
    return trash;
}

// The base class constructor has already made the folder, so Path() is valid here.
TemporaryHome::TemporaryHome() : savedHome_(Variable("HOME")) {
    SetVariable("HOME", Path());
}

TemporaryHome::~TemporaryHome() {
    SetVariable("HOME", savedHome_);
}

} // namespace testkit
