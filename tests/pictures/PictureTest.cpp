// TPicture: loading by the file's extension, the notice of every change, and the loads it refuses.
#include "pictures/Picture.h"
#include "pictures/JPEGImage.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace testkit;

namespace {

// A picture that loaded a JPEG file by its upper-case extension, beside files it cannot load.
class PictureLoadTest : public testing::Test {
protected:
    // Builds the folder and then loads b.JPEG, so every test starts from one loaded JPEG and one
    // notice. Beside it are files that each fail a different way: a body that is not a JPEG under
    // .jpg, empty files with other extensions or none, folders named like JPEGs, and a file
    // without an extension inside a folder whose name has one.
    void SetUp() override {
        const std::string jpeg = WriteJpeg(folder_.File("a.jpg"), TestImage(30, 20, 3, 9));
        // b.JPEG holds the same bytes as a.jpg, so only the case of the extension differs from a
        // file known to load.
        std::filesystem::copy_file(jpeg, folder_.File("b.JPEG"));
        WriteBytes(folder_.File("no.jpg"), {'h', 'e', 'l', 'l', 'o'});
        WriteBytes(folder_.File("a.png"), {});
        WriteBytes(folder_.File("plain"), {});
        WriteBytes(folder_.File("i.ico"), {});
        folder_.MakeFolder("d.jpg");
        folder_.MakeFolder("x.jpg");
        // The only dot in this path belongs to the folder's name, so an extension read from the
        // whole path instead of the file name would wrongly find ".jpg".
        WriteBytes(folder_.File("x.jpg/noext"), {});

        // The handler is set before the load, so the load itself is notice 1, the count the tests
        // compare against.
        picture_.SetOnChange([this] { ++notices_; });
        picture_.LoadFromFile(folder_.File("b.JPEG"));
        // Kept so the failure tests can check that a refused load left this very graphic object in
        // place.
        loaded_ = picture_.Graphic();
    }

    TemporaryFolder folder_;
    TPicture picture_;
    int notices_ = 0;
    TGraphic* loaded_ = nullptr;
};

// One notice from SetUp's load; clearing the graphic is a second change and leaves a width of 0.
TEST_F(PictureLoadTest, LoadsByExtensionAndNotifiesEveryChange) {
    EXPECT_EQ(notices_, 1);
    ASSERT_NE(dynamic_cast<TJPEGImage*>(loaded_), nullptr);
    EXPECT_EQ(picture_.Width(), 30);
    picture_.SetGraphic(nullptr);
    EXPECT_EQ(notices_, 2);
    EXPECT_EQ(picture_.Width(), 0);
}

// One refused load: the file to load and the exact message its exception must carry.
struct LoadFailure {
    const char* name;
    const char* file;
    const char* message; // %s stands for the file's path
};

class PictureLoadFailureTest : public PictureLoadTest,
                               public testing::WithParamInterface<LoadFailure> {};

// Format puts the path into the expected message, and ExpectThrows compares it with the
// exception's text. The last two checks show that a failed load neither replaces the graphic nor
// sends a notice.
TEST_P(PictureLoadFailureTest, FailsKeepingTheGraphicAndWithoutNotice) {
    const std::string file = folder_.File(GetParam().file);
    const std::string message = Format(GetParam().message, file.c_str());
    ExpectThrows<Exception>([&] { picture_.LoadFromFile(file); }, message);
    EXPECT_EQ(picture_.Graphic(), loaded_);
    EXPECT_EQ(notices_, 1);
}

// a.png and plain fail on the extension alone, though they are empty. missing.jpg and d.jpg pass
// that check and fail when opened, with the system's reason after the path. i.ico has a known
// extension but empty content, and no.jpg reaches the JPEG decoder, which stops with its own error
// number.
INSTANTIATE_TEST_SUITE_P(
    Files, PictureLoadFailureTest,
    testing::Values(
        LoadFailure{"UnknownExtension", "a.png", "Unknown picture file extension (.png)"},
        LoadFailure{"NoExtension", "plain", "Unknown picture file extension (.)"},
        LoadFailure{"NoExtensionInAFolderWithOne", "x.jpg/noext",
                    "Unknown picture file extension (.)"},
        LoadFailure{"Icon", "i.ico", "Icon image is not valid"},
        LoadFailure{"NotAJpeg", "no.jpg", "JPEG error #53"},
        LoadFailure{"Missing", "missing.jpg", "Cannot open file \"%s\". No such file or directory"},
        LoadFailure{"Folder", "d.jpg", "Cannot open file \"%s\". Is a directory"}),
    testkit::RowName());

// Unlike no.jpg with its five bytes, a file of no bytes loads without an exception, as a JPEG
// graphic of 0 by 0.
TEST(PictureTest, AnEmptyFileLoadsAsAnEmptyJpegPicture) {
    TemporaryFolder folder;
    WriteBytes(folder.File("empty.jpg"), {});
    TPicture picture;
    picture.LoadFromFile(folder.File("empty.jpg"));
    ASSERT_NE(dynamic_cast<TJPEGImage*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
}

// The thumbnail view takes the full-size view's file this way: what a second load of the same file
// would give, a new graphic of the same kind, with its own settings and the flag a load sets.
TEST(PictureTest, LoadFromLoadedGivesWhatLoadingTheFileAgainGives) {
    // Each pass gives the thumbnail the other encoding first: *options is '-' for "-progressive"
    // and 0 for "". So the copy's ProgressiveEncoding can only match if it comes from the source.
    TemporaryFolder folder;
    for (const char* options : {"-progressive", ""}) {
        SCOPED_TRACE(options);
        TPicture full;
        full.LoadFromFile(WriteJpeg(folder.File("a.jpg"), TestImage(30, 20, 3, 9), options));
        TPicture thumbnail;
        int notices = 0;
        thumbnail.SetOnChange([&notices] { ++notices; });
        thumbnail.LoadFromFile(
            WriteJpeg(folder.File("b.jpg"), TestImage(8, 8, 3, 9), *options ? "" : "-progressive"));
        thumbnail.LoadFromLoaded(full);
        // One notice from the thumbnail's own load and one from LoadFromLoaded.
        EXPECT_EQ(notices, 2);
        const auto* source = dynamic_cast<const TJPEGImage*>(full.Graphic());
        const auto* copy = dynamic_cast<const TJPEGImage*>(thumbnail.Graphic());
        ASSERT_NE(copy, nullptr);
        // A new object that holds the same Data, not a pointer to the full view's graphic.
        EXPECT_NE(copy, source);
        EXPECT_EQ(copy->Data(), source->Data());
        EXPECT_EQ(copy->ProgressiveEncoding, *options != 0);
        EXPECT_EQ(thumbnail.Width(), 30);
    }
}

} // namespace
