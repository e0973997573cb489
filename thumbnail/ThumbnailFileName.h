// Naming of thumbnail files: a source "/photos/trip.jpg" gives "trip缩图.jpg".
#pragma once

#include "platform/TextEncoding.h"

#include <string>

// The thumbnail's bare file name for a source path: the source's base name, then the suffix "缩图",
// then its extension (from the last "." of the file name, kept exactly as it is; none when the name
// has no "."). The suffix is Texts::ThumbnailSuffixGbk when EncodingOf (platform/TextEncoding.h)
// reads the source's file name as GB18030, else Texts::ThumbnailSuffix (UTF-8). Pure and total: it
// touches no file and gives a result for any string. The suffix is never looked for, so a
// thumbnail's own name gains it again.
std::string ThumbnailFileName(const std::string& sourcePath);
// The same with the encoding the source's file name is read in given (EncodingInFolder of
// platform/FileSystem.h reads it among its folder's names): the suffix is
// Texts::ThumbnailSuffixGbk for Gb18030, else Texts::ThumbnailSuffix.
std::string ThumbnailFileName(const std::string& sourcePath, NameEncoding sourceNameEncoding);

// The path a thumbnail is saved under: JoinPath(folder, fileName), so the root gives "//name".
std::string ThumbnailDestination(const std::string& folder, const std::string& fileName);
