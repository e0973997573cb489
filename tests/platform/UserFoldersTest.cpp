// UserFolders: the desktop folder as user-dirs.dirs configures it, and where it falls back to.
#include "platform/UserFolders.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using testkit::TemporaryFolder;

// Runs each case with HOME pointing at a folder of its own.
class DesktopFolderTest : public testing::Test {
protected:
    // Each call rewrites user-dirs.dirs from scratch, because std::ofstream truncates. A second
    // call in one test replaces the first configuration rather than adding to it.
    void WriteUserDirs(const std::string& content) const {
        fs::create_directories(home_.Path() + "/.config");
        std::ofstream(home_.Path() + "/.config/user-dirs.dirs") << content;
    }
    const std::string& Home() const { return home_.Path(); }
    const TemporaryFolder& HomeFolderOnDisk() const { return home_; }

private:
    testkit::TemporaryHome home_;
};

TEST_F(DesktopFolderTest, TakesTheConfiguredDesktopWithHomeExpanded) {
    HomeFolderOnDisk().MakeFolder("桌面");
    HomeFolderOnDisk().MakeFolder("Desktop");
    // Comment lines are skipped, and the later, indented XDG_DESKTOP_DIR line wins over the
    // earlier one. Its trailing slash is dropped, so the result is Home()/桌面 rather than
    // Home()/Desktop.
    WriteUserDirs("# written by xdg-user-dirs-update\n"
                  "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                  "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                  "  XDG_DESKTOP_DIR=\"$HOME/桌面/\"\n");
    EXPECT_EQ(DesktopFolder(), Home() + "/桌面");
    EXPECT_EQ(HomeFolder(), Home());
}

TEST_F(DesktopFolderTest, TakesAnAbsoluteConfiguredDesktopWithEscapes) {
    HomeFolderOnDisk().MakeFolder("my \"desk\"");
    // The escaped quotes inside the quoted value become plain quotes, and the absolute path is
    // taken as written.
    WriteUserDirs("XDG_DESKTOP_DIR=\"" + Home() + "/my \\\"desk\\\"\"\n");
    EXPECT_EQ(DesktopFolder(), Home() + "/my \"desk\"");
}

// A configured folder that does not exist is passed over: first for the home folder, and for
// Home()/Desktop once that folder exists. An unquoted relative value is not taken either.
TEST_F(DesktopFolderTest, FallsBackToDesktopThenHome) {
    WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME/gone\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n");
    EXPECT_EQ(DesktopFolder(), Home());
    HomeFolderOnDisk().MakeFolder("Desktop");
    EXPECT_EQ(DesktopFolder(), Home() + "/Desktop");
    WriteUserDirs("XDG_DESKTOP_DIR=relative/desk\n");
    EXPECT_EQ(DesktopFolder(), Home() + "/Desktop");
}

// "$HOME/" resolves to the home folder itself, even though a Desktop folder exists beside it.
TEST_F(DesktopFolderTest, AConfiguredHomeMeansTheHomeFolder) {
    HomeFolderOnDisk().MakeFolder("Desktop");
    WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME/\"\n");
    EXPECT_EQ(DesktopFolder(), Home());
}

} // namespace
