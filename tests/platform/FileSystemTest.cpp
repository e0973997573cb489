// The file-system queries: whether a folder holds a visible subfolder (HasVisibleSubfolder).
#include "platform/FileSystem.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

using testkit::TemporaryFolder;

struct SubfolderCase {
    const char* name;
    std::function<void(const TemporaryFolder&)> make; // fills the folder looked at
    bool has;
};

class HasVisibleSubfolderTest : public testing::TestWithParam<SubfolderCase> {};

TEST_P(HasVisibleSubfolderTest, AnswersFromTheFirstVisibleSubfolderFound) {
    const TemporaryFolder folder;
    GetParam().make(folder);
    EXPECT_EQ(HasVisibleSubfolder(folder.Path()), GetParam().has);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, HasVisibleSubfolderTest,
    testing::Values(SubfolderCase{"Empty", [](const TemporaryFolder&) {}, false},
                    SubfolderCase{"FilesOnly",
                                  [](const TemporaryFolder& f) {
                                      f.MakeFile("a.jpg");
                                      f.MakeFile("b");
                                  },
                                  false},
                    SubfolderCase{"HiddenFolderOnly",
                                  [](const TemporaryFolder& f) { f.MakeFolder(".git"); }, false},
                    SubfolderCase{"AFolderAmongFiles",
                                  [](const TemporaryFolder& f) {
                                      f.MakeFile("a.jpg");
                                      f.MakeFolder("\xC5\xC4");
                                  },
                                  true},
                    SubfolderCase{"ALinkToAFolder",
                                  [](const TemporaryFolder& f) {
                                      fs::create_directory_symlink("/", f.File("root"));
                                  },
                                  true},
                    SubfolderCase{"ALinkToAFile",
                                  [](const TemporaryFolder& f) {
                                      fs::create_symlink(f.MakeFile("a.jpg"), f.File("link"));
                                  },
                                  false},
                    SubfolderCase{"Missing", [](const TemporaryFolder& f) { fs::remove(f.Path()); },
                                  false}),
    [](const testing::TestParamInfo<SubfolderCase>& info) { return info.param.name; });

} // namespace
