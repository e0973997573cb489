// The file-system queries the program needs, over POSIX. Paths are byte strings and are passed to
// the system unchanged, so a doubled "/" reads as one (see JoinPath).
#pragma once

#include "platform/TextEncoding.h"

#include <map>
#include <string>
#include <vector>

// True when the path exists and names a directory, following symbolic links. A relative path
// counts from the working directory.
bool IsDirectory(const std::string& path);

// One entry that a directory search yields.
struct FoundEntry {
    std::string name; // the entry's name within its folder, as bytes
    bool isDirectory; // the entry (links followed) is a directory
};

// Searches `folder` for the entries whose names match `pattern`, where "*" stands for any run of
// bytes and ASCII letters compare without regard to case; every other byte compares exactly. "."
// and ".." are never yielded; hidden (dot) entries are. The entries come in the order NTFS keeps
// them: by their names' bytes after ASCII upper-casing, then by the bytes themselves. A folder that
// is missing or may not be read yields nothing; one that fails midway yields what was found before.
std::vector<FoundEntry> FindEntries(const std::string& folder, const std::string& pattern);

// True when `folder` holds at least one subfolder whose name does not begin with "." (links
// followed). Stops at the first one found, and looks at an entry's target only when the directory
// does not say what the entry is; a folder that is missing or may not be read holds none.
bool HasVisibleSubfolder(const std::string& folder);

// How the names of `folder` that read both as UTF-8 and as GB18030 are read:
// EncodingOfBothWays (platform/TextEncoding.h) over every entry of the folder. A folder that is
// missing or may not be read gives Utf8.
NameEncoding EncodingOfBothWaysIn(const std::string& folder);

// The encoding the file name of `path` is read in among the names of its folder: EncodingOf with
// EncodingOfBothWaysIn of the folder. Reads the folder only for a name that reads both ways;
// `folders`, when given, keeps what was read of each folder for the next calls (a command over one
// folder's files reads it once).
NameEncoding EncodingInFolder(const std::string& path,
                              std::map<std::string, NameEncoding>* folders = nullptr);

// `path` as UTF-8 to be shown, each part read as EncodingInFolder reads it in the folder before
// it, so that a path reads as the folder tree shows its folders; `folders` as EncodingInFolder's
// (a list of one folder's files reads it once).
std::string ReadablePath(const std::string& path,
                         std::map<std::string, NameEncoding>* folders = nullptr);

// True when something stands at the path (a symbolic link counts itself, not its target).
bool PathExists(const std::string& path);

// Removes the file at once (no recycle bin). Returns false when it could not be removed, among
// others for a file with no write permission bit at all, which counts as read-only for every user;
// `reason`, when given, then receives why, as a text to show (the system's words for an error
// number, or Texts::ReadOnlyFile).
bool DeleteFile(const std::string& path, std::string* reason = nullptr);

// What MoveToTrash did with a path.
enum class TrashOutcome {
    Trashed, // in the Trash, where the desktop lists it and can put it back
    NoTrash, // left where it was: its file system keeps no Trash, so only DeleteFile can remove it
    Kept,    // not moved and not removable: see MoveToTrash for when
};

// Moves the file at `path` (a symbolic link itself, not its target) to the user's Trash, the one
// every Linux desktop's file manager lists and restores from: the home Trash,
// $XDG_DATA_HOME/Trash (by default ~/.local/share/Trash), for a file on the home folder's file
// system, else the Trash at the top of the file's own mount. The Trash records the file's original
// path, with a doubled "/" read as one and the name's bytes kept as they are (valid UTF-8 or not),
// so the desktop puts it back under its old name and folder. Never removes a file for ever: where
// the file system has no Trash, the file stays and the answer is NoTrash, so that the caller may
// ask the user first. Kept: a directory, a file that DeleteFile counts read-only, a missing path,
// or a move that failed; the file then stays where it was and `reason`, when given, receives why,
// as a text to show. GLib reads HOME and XDG_DATA_HOME once in a process, where anything first
// asks it for those folders, and keeps what it read.
TrashOutcome MoveToTrash(const std::string& path, std::string* reason = nullptr);
