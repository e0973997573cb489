// The deletion handler N1Click: deletes the selected files and keeps the entries of those left.
#include "tests/WindowFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The main window over a folder of photos to delete.
class DeletionTest : public window_test::PhotoFolderTest {};

TEST_F(DeletionTest, DeletesTheSelectedFilesAndKeepsEntriesWhoseFilesRemain) {
    WriteJpeg("a.jpg", 40, 30);
    WriteJpeg("b.jpg", 40, 30);
    fs::create_directories(Photo("c.jpg")); // cannot be deleted as a file
    WriteJpeg("d.jpg", 40, 30);
    WriteJpeg("r.jpg", 40, 30);
    fs::permissions(Photo("r.jpg"), fs::perms::owner_read | fs::perms::group_read); // read-only
    ListFolder(photos_);
    ASSERT_EQ(Entries().size(), 4u) << "the folder c.jpg is not listed";
    form_->RzListBox1->ReplaceAll({Photo("a.jpg"), Photo("b.jpg"), Photo("c.jpg"), Photo("d.jpg"),
                                   Photo("gone.jpg"), Photo("r.jpg")});
    for (const int row : {0, 2, 4, 5})
        form_->RzListBox1->SetSelected(row, true);
    form_->RzListBox1->SetItemIndex(3); // focused, not selected: kept
    const TGraphic* shown = form_->Image1->Picture().Graphic();

    form_->N1Click(nullptr);
    EXPECT_FALSE(Exists("a.jpg"));
    EXPECT_TRUE(Exists("b.jpg"));
    EXPECT_TRUE(Exists("d.jpg"));
    EXPECT_TRUE(Exists("r.jpg")) << "no write bit: read-only even for root";
    EXPECT_EQ(Entries(), (std::vector<std::string>{Photo("b.jpg"), Photo("c.jpg"), Photo("d.jpg"),
                                                   Photo("r.jpg")}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(form_->Image1->Picture().Graphic(), shown);
}

} // namespace
