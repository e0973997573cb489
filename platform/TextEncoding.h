// How a name's bytes are read when it is shown. Names are bytes, UTF-8 being this platform's own
// encoding; archives made on Chinese Windows unpack to names in GBK, which GB18030 contains. A name
// that is not UTF-8 but is GB18030 is read as GB18030. Nothing here changes a name's bytes: the
// program works on the bytes and only what is shown of them is decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True when `text` is well-formed UTF-8: no sequence cut short, no overlong form, no surrogate,
// nothing above U+10FFFF. "" is.
bool IsValidUtf8(std::string_view text);

// `text` decoded from GB18030 (GBK and its four-byte characters included) into UTF-8; nullopt when
// it is not well-formed GB18030 (a byte that starts no character, a character cut short) or the C
// library reads no GB18030. "" gives "". Safe on any thread.
std::optional<std::string> Gb18030ToUtf8(std::string_view text);

enum class NameEncoding {
    Utf8,    // well-formed UTF-8, "" included
    Gb18030, // not UTF-8, but well-formed GB18030
    Neither,
};

// The encoding a name (one part of a path) is read in. UTF-8 wins where both would do.
NameEncoding EncodingOf(std::string_view name);

// `path` as UTF-8 to be shown: each part between "/" as it is when UTF-8, decoded from GB18030 when
// EncodingOf gives that, else its bytes unchanged (a display shows them as replacement
// characters); the "/" stay where they are. So a folder in UTF-8 and a file name in GBK each read
// right.
std::string ReadableUtf8(std::string_view path);
