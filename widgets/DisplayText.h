// How the controls show a name or a path kept as bytes: the one rule of the folder tree, the file
// list with its hints, and the folder dialog.
#pragma once

#include "platform/TextEncoding.h"

#include <QString>

#include <map>

#include <string>

// `bytes` as shown: each part between "/" read as platform/TextEncoding.h's ReadableUtf8 reads it
// (UTF-8, else GB18030, else as QFile::decodeName shows it, with replacement characters). Only for
// showing: the bytes are what the program works on, and the text need not give them back.
QString DisplayText(const std::string& bytes);

// A name of a folder as shown: ReadableName (platform/TextEncoding.h) with `bothAs` the reading of
// the folder's names that read both ways (EncodingOfBothWays over its names).
QString DisplayName(const std::string& name, NameEncoding bothAs);

// A path of the file system as the folder tree shows its parts: ReadablePath
// (platform/FileSystem.h), which reads a folder for each part that reads both ways; `folders`, when
// given, keeps what was read for the next calls.
QString DisplayPath(const std::string& path,
                    std::map<std::string, NameEncoding>* folders = nullptr);
