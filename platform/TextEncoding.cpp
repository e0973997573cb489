#include "platform/TextEncoding.h"

#include <algorithm>
#include <iconv.h>

namespace {

// One conversion state of the C library, closed however its owner ends.
class Iconv {
public:
    Iconv(const char* to, const char* from) : state_(iconv_open(to, from)) {}
    ~Iconv() {
        if (IsOpen())
            iconv_close(state_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool IsOpen() const { return state_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return state_; }

private:
    iconv_t state_;
};

bool IsContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none (the
// table of well-formed byte sequences of the Unicode standard).
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80; // the second byte's range, narrower after some leads
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;   // no overlong form
        high = lead == 0xED ? 0x9F : high; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;   // no overlong form
        high = lead == 0xF4 ? 0x8F : high; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || !IsContinuation(byte(1), low, high))
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i)))
            return 0;
    }
    return length;
}

// The decoding of a name that is read as GB18030; nullopt for one read as UTF-8 or as neither.
// UTF-8 comes first: it is this platform's own encoding, and Chinese in UTF-8 is often well-formed
// GB18030 as well, while GBK text is seldom well-formed UTF-8.
std::optional<std::string> Gb18030Reading(std::string_view name) {
    return IsValidUtf8(name) ? std::nullopt : Gb18030ToUtf8(name);
}

bool IsAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return (c & 0x80) == 0; });
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

std::optional<std::string> Gb18030ToUtf8(std::string_view text) {
    const Iconv converter("UTF-8", "GB18030");
    if (!converter.IsOpen())
        return std::nullopt;
    // A character of one byte gives one, of two bytes at most three, of four bytes four.
    std::string decoded(text.size() * 3 / 2 + 1, '\0');
    char* in = const_cast<char*>(text.data()); // iconv reads its input only
    std::size_t inLeft = text.size();
    char* out = decoded.data();
    std::size_t outLeft = decoded.size();
    // Any failure, a character cut short at the end (EINVAL) included, means the text is no
    // GB18030.
    if (iconv(converter.Get(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    decoded.resize(decoded.size() - outLeft);
    return decoded;
}

NameEncoding EncodingOf(std::string_view name, NameEncoding bothAs) {
    if (Gb18030Reading(name))
        return NameEncoding::Gb18030;
    if (!IsValidUtf8(name))
        return NameEncoding::Neither;
    return bothAs == NameEncoding::Gb18030 && ReadsBothWays(name) ? NameEncoding::Gb18030
                                                                  : NameEncoding::Utf8;
}

bool ReadsBothWays(std::string_view name) {
    return !IsAscii(name) && IsValidUtf8(name) && Gb18030ToUtf8(name);
}

NameEncoding EncodingOfBothWays(const std::vector<std::string>& names) {
    bool gb18030Only = false;
    for (const std::string& name : names) {
        if (Gb18030Reading(name))
            gb18030Only = true;
        else if (IsValidUtf8(name) && !IsAscii(name) && !Gb18030ToUtf8(name))
            return NameEncoding::Utf8; // a name that only UTF-8 reads
    }
    return gb18030Only ? NameEncoding::Gb18030 : NameEncoding::Utf8;
}

std::string ReadableName(std::string_view name, NameEncoding bothAs) {
    // Each reading decoded once: EncodingOf's, whose decoding is the name's.
    if (std::optional<std::string> read = Gb18030Reading(name))
        return *read;
    if (bothAs == NameEncoding::Gb18030 && !IsAscii(name) && IsValidUtf8(name))
        if (std::optional<std::string> read = Gb18030ToUtf8(name))
            return *read;
    return std::string(name);
}

namespace {

// `text` with each run between two of the `separators` read as its own name (Gb18030Reading).
// A byte scan at "/" and "\"" is sound: neither is ever part of a UTF-8 or GB18030 character.
std::string ReadRuns(std::string_view text, const char* separators) {
    std::string readable;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::string_view run = text.substr(start, end - start);
        readable += Gb18030Reading(run).value_or(std::string(run));
        if (end == std::string_view::npos)
            return readable;
        readable += text[end];
        start = end + 1;
    }
}

} // namespace

std::string ReadableUtf8(std::string_view path) {
    return ReadRuns(path, "/");
}

std::string ReadableMessage(std::string_view text) {
    return ReadRuns(text, "/\"");
}
