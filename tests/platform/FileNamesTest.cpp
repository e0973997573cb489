// FileNames: the parts of a path split at the bytes "/" and ".", whatever the name's encoding; the
// joins, which keep the root's doubled "/" in the program's own paths; ASCII-only case folding.
#include "platform/FileNames.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 照片 and 缩图 in GBK, as unzip leaves the names of archives made on Chinese Windows; ß in
// GB18030's four-byte form, which holds two ASCII digits.
const std::string GbkPhotos = "\xD5\xD5\xC6\xAC";
const std::string GbkThumbnail = "\xCB\xF5\xCD\xBC";
// No byte in these three names is 0x2F or 0x2E, so splitting at the "/" and "." bytes must leave
// each name whole.
const std::string Gb18030FourBytes = "\x81\x30\x89\x38";

// A path and the three parts the split functions must give back for it.
struct SplitCase {
    const char* name;
    std::string path;
    std::string folder; // ExtractFilePath
    std::string file;   // ExtractFileName
    std::string ext;    // ExtractFileExt
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << "'" << c.path << "'";
}

class FileNamesSplitTest : public testing::TestWithParam<SplitCase> {};

// The last check joins the folder and the name and must give back the path, so no byte is lost or
// doubled between them. For example, "//trip.jpg" splits into "//" and "trip.jpg".
TEST_P(FileNamesSplitTest, SplitsAtTheLastSlashAndTheFileNamesLastDot) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(ExtractFilePath(c.path), c.folder);
    EXPECT_EQ(ExtractFileName(c.path), c.file);
    EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    EXPECT_EQ(ExtractFilePath(c.path) + ExtractFileName(c.path), c.path);
}

// The extension comes only from the file-name part: "v1.2/readme" has none, and a trailing "/"
// leaves both the name and the extension empty. It starts at the name's last dot and keeps its
// case, as in ".JPG" from "trip.tar.JPG". A name that is only ".jpg" is its own extension, and
// "trip." gives ".".
INSTANTIATE_TEST_SUITE_P(
    Paths, FileNamesSplitTest,
    testing::Values(
        SplitCase{"InFolder", "/home/u/trip.jpg", "/home/u/", "trip.jpg", ".jpg"},
        SplitCase{"ListedInRoot", "//trip.jpg", "//", "trip.jpg", ".jpg"},
        SplitCase{"InRoot", "/trip.jpg", "/", "trip.jpg", ".jpg"},
        SplitCase{"Root", "/", "/", "", ""},
        SplitCase{"TrailingSlash", "/home/u/photos/", "/home/u/photos/", "", ""},
        SplitCase{"TrailingSlashAfterDottedFolder", "/home/u/v1.2/", "/home/u/v1.2/", "", ""},
        SplitCase{"DotInFolderOnly", "/home/u/v1.2/readme", "/home/u/v1.2/", "readme", ""},
        SplitCase{"DoubledSlashInside", "/home//u/trip.jpg", "/home//u/", "trip.jpg", ".jpg"},
        SplitCase{"NoFolder", "trip.jpg", "", "trip.jpg", ".jpg"},
        SplitCase{"TwoDots", "/p/trip.tar.JPG", "/p/", "trip.tar.JPG", ".JPG"},
        SplitCase{"DotFile", "/p/.jpg", "/p/", ".jpg", ".jpg"},
        SplitCase{"EndsInDot", "/p/trip.", "/p/", "trip.", "."}, SplitCase{"Empty", "", "", "", ""},
        SplitCase{"GbkNames", "/home/u/" + GbkPhotos + "/" + GbkThumbnail + ".jpg",
                  "/home/u/" + GbkPhotos + "/", GbkThumbnail + ".jpg", ".jpg"},
        SplitCase{"GbkAfterTheDot", "/p/trip." + GbkPhotos, "/p/", "trip." + GbkPhotos,
                  "." + GbkPhotos},
        SplitCase{"Gb18030FourByteName", "/p/" + Gb18030FourBytes + ".jpg", "/p/",
                  Gb18030FourBytes + ".jpg", ".jpg"}),
    testkit::RowName());

// A folder and a name, with what each of the two joins must make of them.
struct JoinCase {
    const char* name;
    std::string folder;
    std::string file;
    std::string joined; // JoinPath
    std::string child;  // ChildPath
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << "'" << c.folder << "' + '" << c.file << "'";
}

class FileNamesJoinTest : public testing::TestWithParam<JoinCase> {};

// In these cases JoinPath always puts a "/" after the folder, even after the root, while ChildPath
// adds none after a folder that already ends in "/".
TEST_P(FileNamesJoinTest, JoinsKeepingTheRootsDoubledSlashOnlyInTheProgramsPaths) {
    const JoinCase& c = GetParam();
    EXPECT_EQ(JoinPath(c.folder, c.file), c.joined);
    EXPECT_EQ(ChildPath(c.folder, c.file), c.child);
    // The parts come back from either join, the folder with the "/" that JoinPath put after it.
    EXPECT_EQ(ExtractFileName(c.joined), c.file);
    // JoinPath's doubled root is what makes this hold: "//trip.jpg" splits to "//", which is "/"
    // plus "/".
    EXPECT_EQ(ExtractFilePath(c.joined), c.folder + "/");
    // The child's folder part is not checked, since for the root it is "/" and not the folder plus
    // "/".
    EXPECT_EQ(ExtractFileName(c.child), c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FileNamesJoinTest,
    testing::Values(
        JoinCase{"RootEntry", "/", "trip.jpg", "//trip.jpg", "/trip.jpg"},
        JoinCase{"RootMask", "/", "*.jpg", "//*.jpg", "/*.jpg"},
        JoinCase{"RootThumbnail", "/", "trip缩图.jpg", "//trip缩图.jpg", "/trip缩图.jpg"},
        JoinCase{"RootSubfolder", "/", "home", "//home", "/home"},
        JoinCase{"Folder", "/home/u", "trip.jpg", "/home/u/trip.jpg", "/home/u/trip.jpg"},
        JoinCase{"FolderMask", "/home/u", "*.jpg", "/home/u/*.jpg", "/home/u/*.jpg"},
        JoinCase{"FolderBelowRootsDoubledSlash", "//tmp", "trip.jpg", "//tmp/trip.jpg",
                 "//tmp/trip.jpg"},
        JoinCase{"GbkNames", "/home/" + GbkPhotos, GbkThumbnail + ".jpg",
                 "/home/" + GbkPhotos + "/" + GbkThumbnail + ".jpg",
                 "/home/" + GbkPhotos + "/" + GbkThumbnail + ".jpg"},
        JoinCase{"GbkNameInRoot", "/", GbkPhotos, "//" + GbkPhotos, "/" + GbkPhotos}),
    testkit::RowName());

// Two texts and whether SameTextAscii must call them the same.
struct SameTextCase {
    const char* name;
    std::string a;
    std::string b;
    bool same;
};

void PrintTo(const SameTextCase& c, std::ostream* os) {
    *os << "'" << c.a << "' and '" << c.b << "'";
}

class FileNamesSameTextTest : public testing::TestWithParam<SameTextCase> {};

// Both orders are checked, so the answer cannot depend on which text is passed first.
TEST_P(FileNamesSameTextTest, FoldsTheCaseOfAsciiLettersAlone) {
    const SameTextCase& c = GetParam();
    EXPECT_EQ(SameTextAscii(c.a, c.b), c.same);
    EXPECT_EQ(SameTextAscii(c.b, c.a), c.same);
}

// ".jp" against ".jpg" shows that a prefix is not enough; the lengths must match as well.
INSTANTIATE_TEST_SUITE_P(
    Texts, FileNamesSameTextTest,
    testing::Values(
        SameTextCase{"Equal", ".jpg", ".jpg", true},
        SameTextCase{"OtherCase", ".jpg", ".JpG", true}, SameTextCase{"Empty", "", "", true},
        SameTextCase{"Prefix", ".jp", ".jpg", false},
        SameTextCase{"OtherLetter", ".jpg", ".jpe", false},
        // "`" and "{" lie 0x20 above "@" and "[", as "a" does above "A", but are no letters.
        SameTextCase{"NotLetters", "@[", "`{", false},
        // 0xE1 and 0xC1 are á and Á in Latin-1, but here only bytes of a GBK name.
        SameTextCase{"HighBytesKeptApart", "\xE1\xA1.jpg", "\xC1\xA1.jpg", false},
        SameTextCase{"SameGbkBytes", GbkPhotos + ".JPG", GbkPhotos + ".jpg", true}),
    testkit::RowName());

// Walks all 256 byte values, so the bytes at 0x80 and above (negative where char is signed) must
// come back unchanged. Only 'a' to 'z' move, by 32: 'a', 97, becomes 'A', 65.
TEST(FileNamesTest, AsciiUpperLeavesEveryByteButLowerCaseLettersAsItIs) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const char expected = (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 32) : c;
        EXPECT_EQ(AsciiUpper(c), expected) << "byte " << byte;
    }
}

} // namespace
