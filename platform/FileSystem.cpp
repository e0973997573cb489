#include "platform/FileSystem.h"

#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Texts.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <gio/gio.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool MatchesPattern(const char* name, const char* pattern) {
    // Iterative wildcard match with one backtracking point: linear for the "*.jpg" masks used here.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern && AsciiUpper(*pattern) == AsciiUpper(*name)) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

bool NtfsOrder(const FoundEntry& a, const FoundEntry& b) {
    const auto upperLess = [](char x, char y) {
        return static_cast<unsigned char>(AsciiUpper(x)) <
               static_cast<unsigned char>(AsciiUpper(y));
    };
    if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                     upperLess))
        return true;
    if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                     upperLess))
        return false;
    return a.name < b.name;
}

// Read-only for everyone, root included, as the read-only attribute was. A symbolic link counts
// itself, whatever its target's bits.
bool IsReadOnlyFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The Trash writes down the path it is given as the one to put the file back to, so the root's
// "//name" is written as "/name", the path a file manager shows and restores.
std::string WithSingleSlashes(std::string path) {
    const auto doubled = [](char a, char b) { return a == '/' && b == '/'; };
    path.erase(std::unique(path.begin(), path.end(), doubled), path.end());
    return path;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

} // namespace

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<FoundEntry> FindEntries(const std::string& folder, const std::string& pattern) {
    std::vector<FoundEntry> entries;
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir)
        return entries;
    // readdir returns null both at the end and on an error; either way the search is over.
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !MatchesPattern(name.c_str(), pattern.c_str()))
            continue;
        entries.push_back({name, IsDirectory(JoinPath(folder, name))});
    }
    std::sort(entries.begin(), entries.end(), NtfsOrder);
    return entries;
}

bool HasVisibleSubfolder(const std::string& folder) {
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        if (entry->d_type == DT_DIR)
            return true;
        if ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
            IsDirectory(JoinPath(folder, entry->d_name)))
            return true;
    }
    return false;
}

bool PathExists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

NameEncoding EncodingOfBothWaysIn(const std::string& folder) {
    std::vector<std::string> names;
    for (FoundEntry& entry : FindEntries(folder, "*"))
        names.push_back(std::move(entry.name));
    return EncodingOfBothWays(names);
}

namespace {

// EncodingOfBothWaysIn, reading the folder only when `folders` does not know it yet.
NameEncoding RememberedEncodingOfBothWaysIn(const std::string& folder,
                                            std::map<std::string, NameEncoding>* folders) {
    if (!folders)
        return EncodingOfBothWaysIn(folder);
    const auto [place, added] = folders->try_emplace(folder, NameEncoding::Utf8);
    if (added)
        place->second = EncodingOfBothWaysIn(folder);
    return place->second;
}

} // namespace

NameEncoding EncodingInFolder(const std::string& path,
                              std::map<std::string, NameEncoding>* folders) {
    const std::string name = ExtractFileName(path);
    if (!ReadsBothWays(name))
        return EncodingOf(name);
    const std::string folder = ExtractFilePath(path);
    return EncodingOf(name, RememberedEncodingOfBothWaysIn(folder.empty() ? "." : folder, folders));
}

std::string ReadablePath(const std::string& path, std::map<std::string, NameEncoding>* folders) {
    // A byte scan at "/" is sound: it is never part of a UTF-8 or GB18030 character.
    std::string readable;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash - start);
        NameEncoding bothAs = NameEncoding::Utf8;
        if (ReadsBothWays(name))
            bothAs =
                RememberedEncodingOfBothWaysIn(start == 0 ? "." : path.substr(0, start), folders);
        readable += ReadableName(name, bothAs);
        if (slash == std::string::npos)
            return readable;
        readable += '/';
        start = slash + 1;
    }
}

namespace {

// Stores why a file stayed, where the caller asked for it.
void Tell(std::string* reason, std::string text) {
    if (reason)
        *reason = std::move(text);
}

} // namespace

bool DeleteFile(const std::string& path, std::string* reason) {
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && IsReadOnlyFile(status)) {
        Tell(reason, Texts::ReadOnlyFile);
        return false;
    }
    if (unlink(path.c_str()) == 0)
        return true;
    Tell(reason, SystemErrorText(errno));
    return false;
}

TrashOutcome MoveToTrash(const std::string& path, std::string* reason) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        Tell(reason, SystemErrorText(errno));
        return TrashOutcome::Kept;
    }
    // unlink would refuse a directory, and the command never took one away; GIO would trash it.
    if (S_ISDIR(status.st_mode)) {
        Tell(reason, SystemErrorText(EISDIR));
        return TrashOutcome::Kept;
    }
    if (IsReadOnlyFile(status)) {
        Tell(reason, Texts::ReadOnlyFile);
        return TrashOutcome::Kept;
    }
    // The bytes go to GIO as they are, so a name that is not UTF-8 is trashed and recorded intact.
    g_autoptr(GFile) file = g_file_new_for_path(WithSingleSlashes(path).c_str());
    g_autoptr(GError) error = nullptr;
    if (g_file_trash(file, nullptr, &error))
        return TrashOutcome::Trashed;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED))
        return TrashOutcome::NoTrash;
    Tell(reason, error->message);
    return TrashOutcome::Kept;
}
