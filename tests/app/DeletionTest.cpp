// The deletion handler N1Click: trashes the selected files and keeps the entries of those left.
#include "tests/WindowFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The main window over a folder of photos to delete; they go to a Trash of the test's own
// (testkit::EmptyTestTrash), never to the user's.
class DeletionTest : public window_test::PhotoFolderTest {
protected:
    void SetUp() override {
        const std::optional<std::string> trash = testkit::EmptyTestTrash();
        ASSERT_TRUE(trash);
        trash_ = *trash;
        PhotoFolderTest::SetUp();
    }

    bool InTrash(const std::string& name) const { return fs::exists(trash_ + "/files/" + name); }
    std::string TrashInfo(const std::string& name) const {
        const testkit::Bytes info = testkit::ReadBytes(trash_ + "/info/" + name + ".trashinfo");
        return std::string(info.begin(), info.end());
    }

    std::string trash_;
};

TEST_F(DeletionTest, TrashesTheSelectedFilesAndKeepsEntriesWhoseFilesRemain) {
    const std::string gbk = "\xB2\xE2\xCA\xD4.jpg"; // not UTF-8
    WriteJpeg("a.jpg", 40, 30);
    WriteJpeg("b.jpg", 40, 30);
    fs::create_directories(Photo("c.jpg")); // cannot be deleted as a file
    WriteJpeg("d.jpg", 40, 30);
    WriteJpeg("r.jpg", 40, 30);
    fs::permissions(Photo("r.jpg"), fs::perms::owner_read | fs::perms::group_read); // read-only
    WriteJpeg(gbk, 40, 30);
    ListFolder(photos_);
    ASSERT_EQ(Entries().size(), 5u) << "the folder c.jpg is not listed";
    form_->RzListBox1->ReplaceAll({Photo("a.jpg"), Photo("b.jpg"), Photo("c.jpg"), Photo("d.jpg"),
                                   Photo("gone.jpg"), Photo("r.jpg"), Photo(gbk)});
    for (const int row : {0, 2, 4, 5, 6})
        form_->RzListBox1->SetSelected(row, true);
    form_->RzListBox1->SetItemIndex(3); // focused, not selected: kept
    const TGraphic* shown = form_->Image1->Picture().Graphic();

    form_->N1Click(nullptr);
    for (const std::string& name : {std::string("a.jpg"), gbk}) {
        EXPECT_FALSE(Exists(name)) << name;
        EXPECT_TRUE(InTrash(name)) << name;
    }
    EXPECT_TRUE(Exists("b.jpg"));
    EXPECT_TRUE(Exists("d.jpg"));
    EXPECT_TRUE(Exists("r.jpg")) << "no write bit: read-only even for root";
    EXPECT_FALSE(InTrash("b.jpg") || InTrash("c.jpg") || InTrash("d.jpg") || InTrash("r.jpg"));
    EXPECT_NE(TrashInfo("a.jpg").find("\nPath=" + Photo("a.jpg") + "\n"), std::string::npos)
        << TrashInfo("a.jpg");
    EXPECT_EQ(Entries(), (std::vector<std::string>{Photo("b.jpg"), Photo("c.jpg"), Photo("d.jpg"),
                                                   Photo("r.jpg")}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(form_->Image1->Picture().Graphic(), shown);
}

} // namespace
