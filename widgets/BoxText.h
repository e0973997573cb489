// How a box names files, so that it fits the screen however many files it names and however long
// their paths are.
#pragma once

#include <string>
#include <vector>

// A file a box names, with why it is named ("" for no reason).
struct NamedFile {
    std::string path;   // bytes, as the list keeps it
    std::string reason; // a message, UTF-8 or quoting paths' bytes (ReadableMessage reads it)
};

// The widest a line of a box's text may be on the primary screen: three quarters of its available
// width, at most 900 pixels, less the box's icon and margins. The desktop presenter widens a box
// whose text needs it up to this, and wraps nothing narrower.
int BoxTextWidth();

// The lines that name `files` in a box on the primary screen, one a line and joined by "\n": each
// path as the list shows it (DisplayPath), then, for a file with a reason, the reason after
// `lineFormat` ("%s: %s", path then reason). A line wider than BoxTextWidth is shortened:
// the path in its middle, so that its start and its file name stay, and a reason longer than two
// thirds of the line at its end.
// Only as many files are named as fit the screen's available height beside `otherLines` lines of
// the box's own text (and never more than 20); the rest are counted in a last line
// (Texts::MoreFiles). "" for no file.
std::string FileLinesForBox(const std::vector<NamedFile>& files, const char* lineFormat,
                            int otherLines);
