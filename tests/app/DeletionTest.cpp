// The deletion handler N1Click: trashes the selected files, asks before deleting any for ever,
// tells the files left and keeps their entries.
#include "tests/WindowFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
    // Empties the test's own Trash and stores its path before the base fixture sets up the window.
    // If no Trash is given, the ASSERT ends SetUp, so the test body never runs with an empty
    // trash_.
    void SetUp() override {
        const std::optional<std::string> trash = testkit::EmptyTestTrash();
        ASSERT_TRUE(trash);
        trash_ = *trash;
        PhotoFolderTest::SetUp();
    }

    // Looks only for the bare name under files, so a file of the same name from any other folder
    // would match too.
    bool InTrash(const std::string& name) const { return fs::exists(trash_ + "/files/" + name); }
    // Returns the file's .trashinfo record from the info folder as text. The test below searches
    // it for the Path line.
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
    // The directory is never listed by ListFolder, but it is placed in the list below so that
    // deleting it fails with EISDIR.
    fs::create_directories(Photo("c.jpg")); // cannot be deleted as a file
    WriteJpeg("d.jpg", 40, 30);
    WriteJpeg("r.jpg", 40, 30);
    fs::permissions(Photo("r.jpg"), fs::perms::owner_read | fs::perms::group_read); // read-only
    WriteJpeg(gbk, 40, 30);
    ListFolder(photos_);
    ASSERT_EQ(Entries().size(), 5u) << "the folder c.jpg is not listed";
    // Seven entries. gone.jpg never exists on disk, and the directory c.jpg was not listed by
    // ListFolder, so the list holds more than the folder listing did.
    form_->RzListBox1->ReplaceAll({Photo("a.jpg"), Photo("b.jpg"), Photo("c.jpg"), Photo("d.jpg"),
                                   Photo("gone.jpg"), Photo("r.jpg"), Photo(gbk)});
    // Rows 0, 2, 4, 5 and 6 select a, c, gone, r and the non-UTF-8 name. b and d stay unselected.
    for (const int row : {0, 2, 4, 5, 6})
        form_->RzListBox1->SetSelected(row, true);
    form_->RzListBox1->SetItemIndex(3); // focused, not selected: kept
    // Kept so the test can check afterwards that the picture on show was not replaced.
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
    // gone.jpg loses its entry because its file no longer exists. c and r keep theirs because
    // their files remain.
    EXPECT_EQ(Entries(), (std::vector<std::string>{Photo("b.jpg"), Photo("c.jpg"), Photo("d.jpg"),
                                                   Photo("r.jpg")}));
    // In the four-entry list, rows 1 and 3 are c and r, the failed files that were selected. d,
    // the focused row, stays unselected.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));
    // One box for three failures, one line per path in list order: the error text for the
    // directory and the missing file, and the read-only wording for r.
    EXPECT_TRUE(application_test::ShownAs(
        BoxTexts(),
        std::vector<std::string>{"3 个文件无法删除:\n" + Photo("c.jpg") + ": " +
                                 std::strerror(EISDIR) + "\n" + Photo("gone.jpg") + ": " +
                                 std::strerror(ENOENT) + "\n" + Photo("r.jpg") + ": 文件为只读"}));
    EXPECT_EQ(form_->Image1->Picture().Graphic(), shown);
}

// Where a deletion takes files: the folder of photos, whose Trash is the test's, or a folder on a
// file system that keeps no Trash.
enum class Place { Photos, NoTrash };

struct LeftFile {
    std::string name;
    Place place;
    bool readOnly;
};

// One scenario: which files exist where, the queued answers, and the exact single box expected.
struct LeftCase {
    std::string name;
    std::vector<LeftFile> files;   // every one selected, in the list's order
    std::vector<bool> answers;     // to the question, if it is asked
    std::string box;               // the one box, its paths as {name}; "" for none
    bool question;                 // the box asks whether to delete for ever
    std::vector<std::string> kept; // the names of the files still there, whose entries stay
};

class FilesLeftTest : public DeletionTest, public testing::WithParamInterface<LeftCase> {
protected:
    // Calls DeletionTest::SetUp first. When no place without a Trash is found, the skip stops the
    // test before the body, so PathOf never reads an empty noTrash_.
    void SetUp() override {
        DeletionTest::SetUp();
        const std::optional<std::string> place = testkit::PlaceWithoutTrash();
        if (!place)
            GTEST_SKIP() << "no writable /dev/shm mounted apart from the temporary folders";
        noTrash_.emplace(*place);
    }

    std::string PathOf(const LeftFile& file) const {
        return file.place == Place::Photos ? Photo(file.name) : noTrash_->File(file.name);
    }

    // Engaged only when a place without a Trash was found.
    std::optional<testkit::TemporaryFolder> noTrash_;
};

// One box at most per deletion, and nothing removed for ever without a yes.
TEST_P(FilesLeftTest, AsksBeforeDeletingForEverAndTellsTheFilesLeft) {
    const LeftCase& c = GetParam();
    std::vector<std::string> paths;
    std::string box = c.box;
    for (const LeftFile& file : c.files) {
        paths.push_back(PathOf(file));
        testkit::WriteBytes(paths.back(), testkit::Bytes{1, 2, 3});
        if (file.readOnly)
            fs::permissions(paths.back(), fs::perms::owner_read);
        // Replaces every {name} in the expected box with the real path just written, so the
        // expected text matches paths that vary per run.
        const std::string placeholder = "{" + file.name + "}";
        for (std::size_t at; (at = box.find(placeholder)) != std::string::npos;)
            box.replace(at, placeholder.size(), paths.back());
    }
    form_->RzListBox1->ReplaceAll(paths);
    for (int row = 0; row < int(paths.size()); ++row)
        form_->RzListBox1->SetSelected(row, true);
    // The queued answers to the question. NoTrashKeptByDefault queues none and still expects both
    // files kept.
    questionAnswers_.assign(c.answers.begin(), c.answers.end());

    form_->N1Click(nullptr);

    std::vector<std::string> kept;
    for (const LeftFile& file : c.files) {
        if (fs::exists(PathOf(file)))
            kept.push_back(file.name);
        // Only files in the photos folder without the read-only bit reach the Trash. Read-only
        // files and files on the no-Trash place never do.
        EXPECT_EQ(InTrash(file.name), file.place == Place::Photos && !file.readOnly) << file.name;
    }
    EXPECT_EQ(kept, c.kept);
    // An empty box string means no box at all; otherwise exactly that one text.
    EXPECT_TRUE(application_test::ShownAs(BoxTexts(), c.box.empty() ? std::vector<std::string>{}
                                                                    : std::vector{box}));
    // Whether the box is a question is checked only when a box was shown.
    if (!boxes_.empty()) {
        EXPECT_EQ(boxes_[0].question, c.question);
    }
    // Builds the expected entries from the kept files, in the list's original order.
    std::vector<std::string> entries;
    for (const LeftFile& file : c.files) {
        if (std::ranges::count(c.kept, file.name) > 0)
            entries.push_back(PathOf(file));
    }
    EXPECT_EQ(Entries(), entries);
    // All remaining entries must still be selected.
    EXPECT_EQ(SelectedRows().size(), entries.size()) << "the entries left stay selected";
}

// Follows the count and a space, as in "2 " plus this text.
const char* const kNoTrash = "个文件所在的磁盘没有回收站:";
const char* const kQuestion = "要永久删除这些文件吗?删除后将无法恢复。";

// In BothInOneBox, s.jpg is both read-only and on the no-Trash place, and it is told only among
// the read-only files. The read-only section, counted 2, comes first; the no-Trash section,
// counted 1, follows. The yes answer removes a.jpg, t.jpg goes to the Trash, and r and s stay.
INSTANTIATE_TEST_SUITE_P(
    Deletions, FilesLeftTest,
    testing::Values(
        LeftCase{"NoTrashKeptByDefault",
                 {{"a.jpg", Place::NoTrash, false}, {"b.jpg", Place::NoTrash, false}},
                 {},
                 std::string("2 ") + kNoTrash + "\n{a.jpg}\n{b.jpg}\n" + kQuestion,
                 true,
                 {"a.jpg", "b.jpg"}},
        LeftCase{"NoTrashKeptOnNo",
                 {{"a.jpg", Place::NoTrash, false}, {"t.jpg", Place::Photos, false}},
                 {false},
                 std::string("1 ") + kNoTrash + "\n{a.jpg}\n" + kQuestion,
                 true,
                 {"a.jpg"}},
        LeftCase{"NoTrashDeletedOnYes",
                 {{"a.jpg", Place::NoTrash, false}, {"b.jpg", Place::NoTrash, false}},
                 {true},
                 std::string("2 ") + kNoTrash + "\n{a.jpg}\n{b.jpg}\n" + kQuestion,
                 true,
                 {}},
        LeftCase{"ReadOnlyToldWithWhy",
                 {{"r.jpg", Place::Photos, true}, {"t.jpg", Place::Photos, false}},
                 {},
                 "1 个文件无法删除:\n{r.jpg}: 文件为只读",
                 false,
                 {"r.jpg"}},
        LeftCase{"BothInOneBox",
                 {{"r.jpg", Place::Photos, true},
                  {"a.jpg", Place::NoTrash, false},
                  {"s.jpg", Place::NoTrash, true},
                  {"t.jpg", Place::Photos, false}},
                 {true},
                 std::string("2 个文件无法删除:\n{r.jpg}: 文件为只读\n{s.jpg}: 文件为只读\n1 ") +
                     kNoTrash + "\n{a.jpg}\n" + kQuestion,
                 true,
                 {"r.jpg", "s.jpg"}},
        LeftCase{"AllTrashedToldNothing",
                 {{"t.jpg", Place::Photos, false}, {"u.jpg", Place::Photos, false}},
                 {},
                 "",
                 false,
                 {}}),
    testkit::RowName());

} // namespace
