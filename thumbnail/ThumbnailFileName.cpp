#include "thumbnail/ThumbnailFileName.h"

#include "platform/FileNames.h"
#include "platform/TextEncoding.h"
#include "platform/Texts.h"

std::string ThumbnailFileName(const std::string& sourcePath) {
    return ThumbnailFileName(sourcePath, EncodingOf(ExtractFileName(sourcePath)));
}

std::string ThumbnailFileName(const std::string& sourcePath, NameEncoding sourceNameEncoding) {
    // Byte scans for the last "/" and ".": neither byte is ever part of a UTF-8 or a GBK (GB18030)
    // character, so the base name ends where a character does in either encoding.
    const std::string extension = ExtractFileExt(sourcePath);
    const std::string fileName = ExtractFileName(sourcePath);
    // The extension is always a tail of the file name.
    const std::string baseName = fileName.substr(0, fileName.size() - extension.size());
    // The suffix in the encoding the source's name is read in, so the thumbnail's name reads right
    // wherever the source's does.
    const char* suffix = sourceNameEncoding == NameEncoding::Gb18030 ? Texts::ThumbnailSuffixGbk
                                                                     : Texts::ThumbnailSuffix;
    return baseName + suffix + extension;
}

std::string ThumbnailDestination(const std::string& folder, const std::string& fileName) {
    return JoinPath(folder, fileName);
}
