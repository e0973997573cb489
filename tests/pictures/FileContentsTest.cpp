// WriteFileContents through a thumbnail's save: file modes, links, failures that change nothing.
#include "pictures/JPEGImage.h"
#include "platform/Exceptions.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace testkit;

namespace {

// The replaced file keeps 0640 from the existing file. The new file's expected 0640 is 0666 with
// the mask 027 removed.
TEST(SaveTest, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    TemporaryFolder folder;
    TJPEGImage thumbnail;
    Render(thumbnail, 10, 10);
    const std::string existing = folder.File("old.jpg");
    WriteBytes(existing, {1, 2, 3});
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    thumbnail.SaveToFile(existing);
    struct stat status;
    ASSERT_EQ(::stat(existing.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_TRUE(ReadBytes(existing) == thumbnail.Data()->Bytes());

    // umask returns the previous mask, which is restored right after the save so later tests see
    // the usual mask.
    const mode_t mask = ::umask(027);
    thumbnail.SaveToFile(folder.File("new.jpg"));
    ::umask(mask);
    ASSERT_EQ(::stat(folder.File("new.jpg").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Each target is tried under the same non-ASCII link name. The save must put a regular file where
// the link was and leave every target's bytes unchanged.
TEST(SaveTest, ASymbolicLinkIsReplacedAndWhatItNamesIsNeverWritten) {
    TemporaryFolder folder;
    TemporaryFolder outside;
    const Bytes kept = {0xFF, 0xD8, 'k', 'e', 'p', 't'};
    WriteBytes(folder.File("a.jpg"), kept);
    WriteBytes(outside.File("x.jpg"), kept);
    ASSERT_EQ(::chmod(outside.File("x.jpg").c_str(), 0600), 0);
    TJPEGImage thumbnail;
    Render(thumbnail, 12, 12);
    // A link to the source beside it, one to a file elsewhere, one to a folder and a dangling one.
    for (const std::string& target :
         {std::string("a.jpg"), outside.File("x.jpg"), outside.Path(), std::string("gone.jpg")}) {
        const std::string link = folder.File("a缩图.jpg");
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << target;
        thumbnail.SaveToFile(link);
        struct stat status;
        ASSERT_EQ(::lstat(link.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode)) << target;
        EXPECT_TRUE(ReadBytes(link) == thumbnail.Data()->Bytes()) << target;
        // The link, now a regular file, is removed so that the next symlink call can reuse its
        // name.
        ASSERT_EQ(::unlink(link.c_str()), 0);
    }
    EXPECT_TRUE(ReadBytes(folder.File("a.jpg")) == kept);
    EXPECT_TRUE(ReadBytes(outside.File("x.jpg")) == kept);
    // Both folders hold only their original file, so no temporary file or new target was left
    // behind.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(outside.Names(), std::vector<std::string>{"x.jpg"});
}

// Makes writes to files fail beyond a few bytes, as a full disk does.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered, so the destructor can raise it back up to the unchanged
        // hard limit.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int);
};

// A rendered thumbnail beside a destination that holds a good file, and paths that cannot take it.
class FailedSaveTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder holds four entries: the destination, a read-only copy, a plain file used as a
        // would-be folder, and a folder whose name ends in .jpg.
        WriteBytes(destination_, good_);
        WriteBytes(readOnly_, good_);
        ASSERT_EQ(::chmod(readOnly_.c_str(), 0444), 0);
        WriteBytes(folder_.File("file"), good_);
        folder_.MakeFolder("folder.jpg");
        Render(thumbnail_, 200, 150);
    }
    void ExpectNothingChanged() const {
        EXPECT_TRUE(ReadBytes(destination_) == good_);
        EXPECT_TRUE(ReadBytes(readOnly_) == good_);
        EXPECT_EQ(folder_.Names(),
                  (std::vector<std::string>{"file", "folder.jpg", "readonly.jpg", "t.jpg"}));
    }

    // folder_ is declared first because the path members below are built from it, and members are
    // initialized in declaration order.
    TemporaryFolder folder_;
    const Bytes good_ = {0xFF, 0xD8, 'g', 'o', 'o', 'd'};
    const std::string destination_ = folder_.File("t.jpg");
    const std::string readOnly_ = folder_.File("readonly.jpg");
    TJPEGImage thumbnail_;
};

struct CreateFailure {
    const char* name;
    const char* path;
    const char* reason;
};

class CreateFailureTest : public FailedSaveTest,
                          public testing::WithParamInterface<CreateFailure> {};

TEST_P(CreateFailureTest, ReportsTheReasonAndLeavesEverythingAsItWas) {
    const std::string path = folder_.File(GetParam().path);
    // The message gives the path in quotes followed by the system's text for the error.
    ExpectThrows<EFCreateError>([&] { thumbnail_.SaveToFile(path); },
                                "Cannot create file \"" + path + "\". " + GetParam().reason);
    ExpectNothingChanged();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CreateFailureTest,
    testing::Values(CreateFailure{"ReadOnlyFile", "readonly.jpg", "Permission denied"},
                    CreateFailure{"MissingFolder", "missing/t.jpg", "No such file or directory"},
                    CreateFailure{"FileAsFolder", "file/t.jpg", "Not a directory"},
                    CreateFailure{"Folder", "folder.jpg", "Is a directory"}),
    testkit::RowName());

// The scope ends the limit before the files are read back for the check.
TEST_F(FailedSaveTest, AFullDiskLeavesTheDestinationAsItWas) {
    {
        FileSizeLimit limit(100);
        ExpectThrows<EWriteError>([&] { thumbnail_.SaveToFile(destination_); },
                                  "Stream write error");
    }
    ExpectNothingChanged();
}

TEST_F(FailedSaveTest, ASaveKilledMidwayLeavesNothingBehind) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writing past 100 bytes now kills the process, as a crash or a kill would midway.
        std::signal(SIGXFSZ, SIG_DFL);
        // Both soft and hard limits are set, so the child cannot raise them again.
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            thumbnail_.SaveToFile(destination_);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
    ExpectNothingChanged();
}

} // namespace
