// The file-system queries (HasVisibleSubfolder), the move to the Trash (MoveToTrash) and the
// reading of a folder's names (EncodingOfBothWaysIn, ReadablePath).
#include "platform/FileSystem.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testkit::TemporaryFolder;

// How to fill the folder that is looked at, and whether HasVisibleSubfolder must then answer true.
struct SubfolderCase {
    const char* name;
    std::function<void(const TemporaryFolder&)> make; // fills the folder looked at
    bool has;
};

class HasVisibleSubfolderTest : public testing::TestWithParam<SubfolderCase> {};

// Each case starts from a fresh temporary folder, so no case sees what another made.
TEST_P(HasVisibleSubfolderTest, AnswersFromTheFirstVisibleSubfolderFound) {
    const TemporaryFolder folder;
    GetParam().make(folder);
    EXPECT_EQ(HasVisibleSubfolder(folder.Path()), GetParam().has);
}

// A folder whose name starts with "." does not count, while a link to a folder does and a link to
// a file does not. A folder that no longer exists answers false, and an exception there would fail
// the test.
INSTANTIATE_TEST_SUITE_P(
    Folders, HasVisibleSubfolderTest,
    testing::Values(SubfolderCase{"Empty", [](const TemporaryFolder&) {}, false},
                    SubfolderCase{"FilesOnly",
                                  [](const TemporaryFolder& f) {
                                      // Plain files alone, one of them without an extension, give
                                      // false.
                                      f.MakeFile("a.jpg");
                                      f.MakeFile("b");
                                  },
                                  false},
                    SubfolderCase{"HiddenFolderOnly",
                                  [](const TemporaryFolder& f) { f.MakeFolder(".git"); }, false},
                    SubfolderCase{"AFolderAmongFiles",
                                  [](const TemporaryFolder& f) {
                                      f.MakeFile("a.jpg");
                                      // A folder whose name is raw bytes above 0x7F, among files,
                                      // still counts.
                                      f.MakeFolder("\xC5\xC4");
                                  },
                                  true},
                    SubfolderCase{"ALinkToAFolder",
                                  [](const TemporaryFolder& f) {
                                      // The link points at "/", so its target exists on every
                                      // system the test runs on.
                                      fs::create_directory_symlink("/", f.File("root"));
                                  },
                                  true},
                    SubfolderCase{"ALinkToAFile",
                                  [](const TemporaryFolder& f) {
                                      // The link's target is an existing file, so the link names a
                                      // file and gives no subfolder.
                                      fs::create_symlink(f.MakeFile("a.jpg"), f.File("link"));
                                  },
                                  false},
                    SubfolderCase{"Missing", [](const TemporaryFolder& f) { fs::remove(f.Path()); },
                                  false}),
    [](const testing::TestParamInfo<SubfolderCase>& info) { return info.param.name; });

// ---- Names read among their folder's --------------------------------------------------------

struct FolderNamesCase {
    // The row's name, the names made beside the picture, and how the album and the picture must
    // read.
    std::string name;
    std::vector<std::string> siblings; // beside 小猫.JPG (GBK) in a folder
    std::string shown;                 // how a path to it reads
};

class ReadablePathTest : public testing::TestWithParam<FolderNamesCase> {};

// Each part of a path is read among the names of the folder before it, and read once per folder.
TEST_P(ReadablePathTest, ReadsEachPartAmongItsFoldersNames) {
    // The album folder and the picture inside it share the same bytes, and every sibling is made
    // both beside the album and inside it. So both folders read their part among the same kind of
    // names, and the expected path uses c.shown twice.
    const FolderNamesCase& c = GetParam();
    const TemporaryFolder folder;
    const std::string kitten = "\xD0\xA1\xC3\xA8"; // 小猫 in GBK, Сè in UTF-8
    // MakeFolder returns the new folder's full path, the start of the path read below.
    const std::string album = folder.MakeFolder(kitten);
    for (const std::string& sibling : c.siblings) {
        folder.MakeFile(sibling);
        folder.MakeFile(kitten + "/" + sibling);
    }
    const std::string path = album + "/" + kitten + ".JPG";
    folder.MakeFile(kitten + "/" + kitten + ".JPG");
    // Filled by ReadablePath as it reads each folder, and compared below.
    std::map<std::string, NameEncoding> folders;

    EXPECT_EQ(ReadablePath(path), folder.Path() + "/" + c.shown + "/" + c.shown + ".JPG");
    // Reading with the map gives the same text as reading without it.
    EXPECT_EQ(ReadablePath(path, &folders), ReadablePath(path));
    // The two are the temporary folder that holds the album and the album that holds the picture,
    // the folders of the two parts whose bytes read both ways.
    EXPECT_EQ(folders.size(), 2u) << "only the folders of names that read both ways";
    // The picture's own folder gives GB18030 exactly in the case where the path reads as GBK.
    EXPECT_EQ(EncodingInFolder(path),
              c.shown == "小猫" ? NameEncoding::Gb18030 : NameEncoding::Utf8);
}

// A GBK sibling tips the reading to GBK, a UTF-8 sibling keeps UTF-8, and with no siblings at all
// the reading is UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Folders, ReadablePathTest,
    testing::Values(FolderNamesCase{"BesideGbk", {"\xB2\xE2\xCA\xD4.jpg", "a.jpg"}, "小猫"},
                    FolderNamesCase{"BesideUtf8", {"猫.jpg"}, "Сè"},
                    FolderNamesCase{"Alone", {}, "Сè"}),
    testkit::RowName());

// ---- MoveToTrash ------------------------------------------------------------------------------

std::string ReadText(const std::string& path) {
    // Opened in binary so the bytes come back exactly as written.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, before the caller
    // moves or reads the file.
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) {
    // symlink_status does not follow a link, so a link counts as existing whatever its target.
    return fs::exists(fs::symlink_status(path));
}

// A folder of the test's own, on the file system of the Trash that its deletions reach.
class MoveToTrashTest : public testing::Test {
protected:
    // EmptyTestTrash gives the path of an emptied Trash; without one, the assertion stops the test
    // before any file is moved.
    void SetUp() override {
        const std::optional<std::string> trash = testkit::EmptyTestTrash();
        ASSERT_TRUE(trash);
        trash_ = *trash;
    }

    // Trashed items sit under files/ by their own names, and each one's record under info/ as the
    // name plus ".trashinfo".
    std::string Trashed(const std::string& name) const { return trash_ + "/files/" + name; }
    std::string TrashInfo(const std::string& name) const {
        return ReadText(trash_ + "/info/" + name + ".trashinfo");
    }
    // A Trash that was never made counts as empty too.
    bool TrashIsEmpty() const { return !fs::exists(trash_) || fs::is_empty(trash_ + "/files"); }

    // Made on the same file system as the Trash, so a move there needs no copy.
    TemporaryFolder folder_;
    std::string trash_;
};

// A file name, the separator used in the path given to MoveToTrash, and how the Trash record must
// spell the name.
struct TrashedCase {
    std::string name;
    std::string fileName;   // the bytes of the file's name
    std::string separator;  // between the folder and the name in the path given
    std::string recordedAs; // the name as the Trash's record writes it, after the folder
};

class TrashedFileTest : public MoveToTrashTest, public testing::WithParamInterface<TrashedCase> {};

// Writes known bytes, moves the file and checks it left its folder, kept its bytes in the Trash
// and has a record.
TEST_P(TrashedFileTest, KeepsItsBytesAndRecordsWhereItCameFrom) {
    const TrashedCase& c = GetParam();
    const std::string content = "the file's own bytes";
    WriteText(folder_.File(c.fileName), content);

    // The separator lets one case pass a path with "//" between the folder and the name.
    EXPECT_EQ(MoveToTrash(folder_.Path() + c.separator + c.fileName), TrashOutcome::Trashed);
    EXPECT_FALSE(Exists(folder_.File(c.fileName)));
    EXPECT_EQ(ReadText(Trashed(c.fileName)), content);
    const std::string info = TrashInfo(c.fileName);
    // rfind from position 0 returning 0 means the record starts with the header and the full Path
    // line, with the name percent-encoded.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + folder_.Path() + "/" + c.recordedAs + "\n", 0), 0u)
        << info;
    // Only the key's presence is checked, since the date changes with each run.
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
}

// Every byte of a non-ASCII name becomes %XX in capital hex, a space becomes %20 and "%" itself
// %25. The "//" given in the path is written as a single "/".
INSTANTIATE_TEST_SUITE_P(
    Names, TrashedFileTest,
    testing::Values(TrashedCase{"Plain", "photo.jpg", "/", "photo.jpg"},
                    TrashedCase{"GbkBytes", "\xB2\xE2\xCA\xD4.jpg", "/", "%B2%E2%CA%D4.jpg"},
                    TrashedCase{"Utf8", "测试.jpg", "/", "%E6%B5%8B%E8%AF%95.jpg"},
                    TrashedCase{"SpaceAndPercent", "a b 100%.jpg", "/", "a%20b%20100%25.jpg"},
                    // As the file list joins the root: the record names the file's real place.
                    TrashedCase{"DoubledSlash", "root.jpg", "//", "root.jpg"}),
    testkit::RowName());

// The mode a file is given before the move, and the outcome expected for it.
struct KeptCase {
    std::string name;
    mode_t mode; // of the file; 0 for a folder
    TrashOutcome outcome;
};

class PermissionTest : public MoveToTrashTest, public testing::WithParamInterface<KeptCase> {};

// Root may write anything, but a file without a write bit is read-only to everyone here.
TEST_P(PermissionTest, TrashesOnlyFilesWithAWriteBit) {
    // The mode is set by chmod after the file is made 0600. If chmod fails, the assertion stops
    // the test so the outcome below is not judged for the wrong mode.
    const KeptCase& c = GetParam();
    const std::string path = folder_.MakeFile("photo.jpg", 0600);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);

    // 0020 gives only the group a write bit and is still trashed, so any write bit is enough;
    // 0444, 0400 and 0000 have none.
    EXPECT_EQ(MoveToTrash(path), c.outcome);
    // Together with the next check, this shows the file is in exactly one place: its folder if
    // kept, the Trash if trashed.
    EXPECT_EQ(Exists(path), c.outcome == TrashOutcome::Kept);
    EXPECT_EQ(Exists(Trashed("photo.jpg")), c.outcome == TrashOutcome::Trashed);
}

INSTANTIATE_TEST_SUITE_P(Modes, PermissionTest,
                         testing::Values(KeptCase{"ReadableByAll", 0444, TrashOutcome::Kept},
                                         KeptCase{"OwnerReadOnly", 0400, TrashOutcome::Kept},
                                         KeptCase{"NoBitsAtAll", 0000, TrashOutcome::Kept},
                                         KeptCase{"GroupWriteOnly", 0020, TrashOutcome::Trashed},
                                         KeptCase{"OwnerWrite", 0644, TrashOutcome::Trashed}),
                         testkit::RowName());

// A folder is kept even when its name looks like a JPEG, and its contents stay; a missing file is
// kept too; nothing reaches the Trash.
TEST_F(MoveToTrashTest, LeavesFoldersAndMissingFilesAlone) {
    const std::string folder = folder_.MakeFolder("album.jpg");
    folder_.MakeFile("album.jpg/inside.jpg");

    EXPECT_EQ(MoveToTrash(folder), TrashOutcome::Kept);
    EXPECT_EQ(MoveToTrash(folder_.File("missing.jpg")), TrashOutcome::Kept);
    EXPECT_TRUE(Exists(folder + "/inside.jpg"));
    EXPECT_TRUE(TrashIsEmpty());
}

// The target is 0444, which would be kept if it were moved itself, yet the link is trashed as a
// link and the target stays.
TEST_F(MoveToTrashTest, TrashesALinkItselfWhateverItsTargetsBits) {
    const std::string target = folder_.MakeFile("target.jpg", 0444);
    const std::string link = folder_.File("link.jpg");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    EXPECT_EQ(MoveToTrash(link), TrashOutcome::Trashed);
    EXPECT_FALSE(Exists(link));
    EXPECT_TRUE(fs::is_symlink(Trashed("link.jpg")));
    EXPECT_TRUE(Exists(target));
}

// Where the file system keeps no Trash, the file stays for the caller to ask the user about.
TEST_F(MoveToTrashTest, LeavesTheFileWhereTheFileSystemHasNoTrash) {
    // PlaceWithoutTrash gives a writable place where no Trash is reached; where there is none, the
    // test is skipped rather than failed.
    const std::optional<std::string> place = testkit::PlaceWithoutTrash();
    if (!place)
        GTEST_SKIP() << "no writable /dev/shm mounted apart from the temporary folders";
    const TemporaryFolder folder(*place);
    const std::string path = folder.MakeFile("photo.jpg");

    // NoTrash, unlike Kept, tells the caller the file itself could have gone; DeleteFile then
    // removes it directly.
    EXPECT_EQ(MoveToTrash(path), TrashOutcome::NoTrash);
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(TrashIsEmpty());
    EXPECT_TRUE(DeleteFile(path));
    EXPECT_FALSE(Exists(path));
}

// Makes the path to move in the test's folder and gives the reason both calls must report for it.
struct ReasonCase {
    std::string name;
    std::function<std::string(const TemporaryFolder&)> make; // gives the path to move
    std::string reason;
};

class KeptReasonTest : public MoveToTrashTest, public testing::WithParamInterface<ReasonCase> {};

// A file that stays is told with why, in the system's words where the system refused.
TEST_P(KeptReasonTest, SaysWhyTheFileStayed) {
    // The same path is given to MoveToTrash and then to DeleteFile, and both must fill in the same
    // reason.
    const std::string path = GetParam().make(folder_);
    std::string trashReason;
    std::string deleteReason;

    EXPECT_EQ(MoveToTrash(path, &trashReason), TrashOutcome::Kept);
    EXPECT_FALSE(DeleteFile(path, &deleteReason));
    EXPECT_EQ(trashReason, GetParam().reason);
    EXPECT_EQ(deleteReason, GetParam().reason);
}

// The read-only case expects the program's own text, while the missing file and the folder expect
// std::strerror's text for ENOENT and EISDIR, so the expected text follows the system's wording on
// any machine.
INSTANTIATE_TEST_SUITE_P(
    Files, KeptReasonTest,
    testing::Values(
        ReasonCase{"ReadOnly", [](const TemporaryFolder& f) { return f.MakeFile("r.jpg", 0444); },
                   "文件为只读"},
        ReasonCase{"Missing", [](const TemporaryFolder& f) { return f.File("gone.jpg"); },
                   std::strerror(ENOENT)},
        ReasonCase{"Folder", [](const TemporaryFolder& f) { return f.MakeFolder("album.jpg"); },
                   std::strerror(EISDIR)}),
    testkit::RowName());

} // namespace
