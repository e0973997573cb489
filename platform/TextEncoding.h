// How a name's bytes are read when it is shown. Names are bytes, UTF-8 being this platform's own
// encoding; archives made on Chinese Windows unpack to names in GBK, which GB18030 contains. A name
// that is not UTF-8 but is GB18030 is read as GB18030; one that is both (short GBK names often are)
// is read as its folder's other names are read. Nothing here changes a name's bytes: the
// program works on the bytes and only what is shown of them is decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The encoding a name (one part of a path) is read in. Where both would do, `bothAs` decides
// (Utf8 or Gb18030; see EncodingOfBothWays).
NameEncoding EncodingOf(std::string_view name, NameEncoding bothAs = NameEncoding::Utf8);

// True when `name` holds a byte above 0x7F and is well-formed both as UTF-8 and as GB18030 (GBK
// "小猫" is also UTF-8 "Сè").
bool ReadsBothWays(std::string_view name);

// How the names of one folder that read both ways are read, given every name of the folder:
// Gb18030 when at least one of them is GB18030 and not UTF-8 and none with a byte above 0x7F is
// UTF-8 and not GB18030, as in every folder unpacked from an archive made on Chinese Windows;
// else Utf8. Names that read both ways, or neither, or are ASCII, say nothing either way.
NameEncoding EncodingOfBothWays(const std::vector<std::string>& names);

// `name` as UTF-8 to be shown, decoded as EncodingOf(name, bothAs) reads it; a name of neither
// encoding keeps its bytes.
std::string ReadableName(std::string_view name, NameEncoding bothAs);

// `path` as UTF-8 to be shown: each part between "/" as it is when UTF-8, decoded from GB18030 when
// EncodingOf gives that, else its bytes unchanged (a display shows them as replacement
// characters); the "/" stay where they are. So a folder in UTF-8 and a file name in GBK each read
// right.
std::string ReadableUtf8(std::string_view path);

// `text`, a message that may quote paths (an exception's message, say), as UTF-8 to be shown: each
// run between "/" and '"' is read as ReadableUtf8 reads a part, so a GBK name inside an English or
// Chinese message reads right and a text that is UTF-8 throughout comes back unchanged. Sound
// because neither byte is ever part of a UTF-8 or GB18030 character.
std::string ReadableMessage(std::string_view text);
