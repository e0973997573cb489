// How the controls show a name or a path kept as bytes: the one rule of the folder tree, the file
// list with its hints, and the folder dialog.
#pragma once

#include <QString>

#include <string>

// `bytes` as shown: each part between "/" read as platform/TextEncoding.h's ReadableUtf8 reads it
// (UTF-8, else GB18030, else as QFile::decodeName shows it, with replacement characters). Only for
// showing: the bytes are what the program works on, and the text need not give them back.
QString DisplayText(const std::string& bytes);
