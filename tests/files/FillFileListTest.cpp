// FillFileList: the JPEG files of a folder mask in search order, whatever bytes their names hold.
#include "files/FillFileList.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testkit::TemporaryFolder;

using Entries = std::vector<std::string>;

TEST(FillFileList, ListsTheMatchingFilesInSearchOrderAndDropsFolders) {
    const TemporaryFolder folder;
    folder.MakeFile("a.jpg");
    folder.MakeFile("B.JPG");
    folder.MakeFile("d.png");
    folder.MakeFile(".h.jpg");
    folder.MakeFile("r.jpg", 0444);
    folder.MakeFile("\xC5\xC4.jpg"); // GBK bytes, not valid UTF-8
    folder.MakeFile("jpg");
    folder.MakeFolder("e.jpg");
    // l.jpg links to the folder e.jpg; the expected entries leave it out, so a link to a folder is
    // dropped just as the folder is.
    ASSERT_EQ(symlink((folder.Path() + "/e.jpg").c_str(), (folder.Path() + "/l.jpg").c_str()), 0);

    Entries list{"old entry"};
    FillFileList(list, folder.Path() + "/*.jpg");

    const std::string at = folder.Path() + "/";
    // Hidden and read-only files stay in, while d.png and the bare name jpg don't match; B.JPG
    // sorts between a.jpg and r.jpg.
    EXPECT_EQ(list, (Entries{at + ".h.jpg", at + "a.jpg", at + "B.JPG", at + "r.jpg",
                             at + "\xC5\xC4.jpg"}));
}

TEST(FillFileList, SplitsAfterTheLastSeparatorWhateverBytesTheFolderNameHolds) {
    const TemporaryFolder folder;
    const std::string gbkFolder = "\xC5\xC4\xB5\xC4"; // two GBK characters
    folder.MakeFolder(gbkFolder);
    folder.MakeFile(gbkFolder + "/x.jpg");

    Entries list;
    // The mask splits at its last '/', and the folder's non-UTF-8 bytes reach the entry unchanged.
    FillFileList(list, folder.Path() + "/" + gbkFolder + "/*.jpg");
    EXPECT_EQ(list, Entries{folder.Path() + "/" + gbkFolder + "/x.jpg"});
}

struct NoFolderCase {
    const char* name;
    const char* mask; // one starting with "/" follows the path of a folder holding a.jpg
};

class NoFolderTest : public testing::TestWithParam<NoFolderCase> {};

TEST_P(NoFolderTest, EmptiesTheListWhenTheFolderPartIsNoDirectory) {
    const TemporaryFolder folder;
    folder.MakeFile("a.jpg");
    // Masks that start with '/' are appended to the temporary folder's path; the others are used
    // as written.
    const std::string mask =
        GetParam().mask[0] == '/' ? folder.Path() + GetParam().mask : std::string(GetParam().mask);
    // The stale entry shows that the list is cleared, not just left alone.
    Entries list{"old entry"};
    FillFileList(list, mask);
    EXPECT_TRUE(list.empty()) << mask;
}

INSTANTIATE_TEST_SUITE_P(Masks, NoFolderTest,
                         testing::Values(NoFolderCase{"MissingFolder", "/missing/*.jpg"},
                                         NoFolderCase{"AFile", "/a.jpg/*.jpg"},
                                         NoFolderCase{"NoFolderPart", "*.jpg"}),
                         testkit::RowName());

TEST(FillFileList, AFolderWithoutMatchesGivesAnEmptyList) {
    const TemporaryFolder folder;
    folder.MakeFile("a.png");
    Entries list{"old entry"};
    FillFileList(list, folder.Path() + "/*.jpg");
    EXPECT_TRUE(list.empty());
}

struct RootCase {
    const char* name;
    const char* mask;
    const char* prefix; // of every entry
};

class RootListingTest : public testing::TestWithParam<RootCase> {};

// The root's folder part keeps both separators: the tree gives "/" and the listing appends "/".
TEST_P(RootListingTest, EntriesStartWithTheFolderPartAsGiven) {
    const RootCase& c = GetParam();
    const testkit::RootFile file;
    // Skips, giving the reason, when no file could be made at the root.
    if (!file.Made())
        GTEST_SKIP() << file.Reason();
    Entries list;
    FillFileList(list, c.mask);
    const std::string prefix = c.prefix;
    EXPECT_NE(std::find(list.begin(), list.end(), prefix + file.Name()), list.end())
        << prefix + file.Name() << " is not listed";
    for (const std::string& entry : list) {
        EXPECT_EQ(entry.substr(0, prefix.size()), prefix) << entry;
        EXPECT_NE(entry[prefix.size()], '/') << entry;
        EXPECT_FALSE(fs::is_directory(entry)) << entry;
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, RootListingTest,
                         testing::Values(RootCase{"TwoSeparators", "//*", "//"},
                                         RootCase{"OneSeparator", "/*", "/"}),
                         testkit::RowName());

} // namespace
