// TJPEGImage: loading, assignment, decoding once for all who share the data, and saving.
#include "pictures/JPEGImage.h"
#include "pictures/Picture.h"
#include "platform/Exceptions.h"
#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace testkit;

namespace {

// --- Loading, assignment and decoding -------------------------------------------------------

TEST(JPEGImageTest, LoadingKeepsTheBytesReadsTheHeaderAndSetsTheProgressiveFlag) {
    TemporaryFolder folder;
    // Both files hold the same 30 x 20 test image, so only the encoding mode tells them apart.
    const std::string baseline = WriteJpeg(folder.File("baseline.jpg"), TestImage(30, 20, 3, 9));
    const std::string progressive =
        WriteJpeg(folder.File("progressive.jpg"), TestImage(30, 20, 3, 9), "-progressive");
    TJPEGImage picture;
    // Loading reads only the header, so the size is known while no bitmap has been decoded yet.
    picture.LoadFromFile(progressive);
    EXPECT_TRUE(picture.ProgressiveEncoding);
    EXPECT_FALSE(picture.HasBitmap());
    // The data keeps the file's bytes exactly as read, so they can be written back unchanged.
    EXPECT_TRUE(picture.Data()->Bytes() == ReadBytes(progressive));
    EXPECT_EQ(picture.Width(), 30);
    EXPECT_EQ(picture.Height(), 20);
    // Loading a baseline file after a progressive one clears the flag, so it follows the last file
    // loaded rather than staying set.
    picture.LoadFromFile(baseline);
    EXPECT_FALSE(picture.ProgressiveEncoding);
}

TEST(JPEGImageTest, AssignmentSharesDataAndKeepsTheTargetsSettings) {
    TemporaryFolder folder;
    TJPEGImage source;
    source.LoadFromFile(WriteJpeg(folder.File("p.jpg"), TestImage(30, 20, 3, 9), "-progressive"));
    TJPEGImage target;
    // A quality other than the default, to show that Assign leaves the target's own setting alone.
    target.CompressionQuality = 50;
    target.Assign(&source);
    // Equal pointers: the two pictures share one data object rather than holding copies of the
    // bytes.
    EXPECT_EQ(target.Data(), source.Data());
    EXPECT_FALSE(target.HasBitmap());
    // The source's data is progressive, yet the target's flag stays false: the flag is not taken
    // from the source.
    EXPECT_FALSE(target.ProgressiveEncoding);
    EXPECT_EQ(target.CompressionQuality, 50);

    // With a decoded bitmap the target gets a copy of it.
    source.Bitmap();
    // Once the source has decoded, Assign hands the target a decoded bitmap as well.
    target.Assign(&source);
    ASSERT_TRUE(target.HasBitmap());
    EXPECT_EQ(target.Width(), 30);

    // From a bitmap: new, empty data.
    TBitmap bitmap;
    bitmap.SetSize(5, 6);
    // Assigning a bitmap gives the target fresh data with no bytes, no longer shared with the
    // source, and the bitmap's 5 x 6 size.
    target.Assign(&bitmap);
    EXPECT_TRUE(target.Data()->Bytes().empty());
    EXPECT_NE(target.Data(), source.Data());
    EXPECT_EQ(target.Width(), 5);
    EXPECT_EQ(target.Height(), 6);
    // Reassigning the target leaves the source's own flag untouched.
    EXPECT_TRUE(source.ProgressiveEncoding);

    TMetafile metafile;
    // A nil source and a metafile are refused with an EConvertError that names what was given.
    ExpectThrows<EConvertError>([&] { target.Assign(nullptr); },
                                "Cannot assign a nil to a TJPEGImage");
    ExpectThrows<EConvertError>([&] { target.Assign(&metafile); },
                                "Cannot assign a TMetafile to a TJPEGImage");
    // A refused assignment leaves the target as it was, still 5 wide.
    EXPECT_EQ(target.Width(), 5);

    // A bitmap takes a JPEG picture's pixels, decoding them first.
    TJPEGImage undecoded;
    undecoded.LoadFromFile(folder.File("p.jpg"));
    TBitmap pixels;
    // TBitmap::Assign from an undecoded JPEG picture decodes it, so the source holds a bitmap
    // afterwards.
    pixels.Assign(&undecoded);
    EXPECT_EQ(pixels.Width(), 30);
    EXPECT_TRUE(undecoded.HasBitmap());
}

TEST(JPEGImageTest, SharedDataIsDecodedOncePerSettings) {
    TemporaryFolder folder;
    TJPEGImage view;
    view.LoadFromFile(WriteJpeg(folder.File("s.jpg"), TestImage(64, 48, 3, 9)));
    TJPEGImage eightBit;
    // Same data as view but 8-bit output, so it needs a decode of its own.
    eightBit.PixelFormat = TJPEGPixelFormat::jf8Bit;
    eightBit.Assign(&view);
    const std::uint8_t* pixels;
    {
        // A rendering's source copy decodes first and is released.
        TJPEGImage copy;
        copy.Assign(&view);
        // Only the row address is kept; it outlives copy and is compared below, never read
        // through.
        pixels = copy.Bitmap().ScanLine(0);
    }
    // The view's own draw and a second rendering get the same pixels without decoding.
    EXPECT_EQ(view.DrawingBitmap().ScanLine(0), pixels);
    TJPEGImage secondCopy;
    secondCopy.Assign(&view);
    TBitmap source;
    source.Assign(&secondCopy);
    // The cast selects the const ScanLine overload; the same address shows the bitmap holds the
    // very pixels decoded for the first copy.
    EXPECT_EQ(static_cast<const TBitmap&>(source).ScanLine(0), pixels);

    // Other settings decode with their own result.
    EXPECT_EQ(eightBit.Data(), view.Data());
    // The 8-bit result comes with a 236-entry palette, while the view's own result stays 24-bit.
    EXPECT_EQ(eightBit.Bitmap().PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(eightBit.Bitmap().Palette().size(), 236u);
    EXPECT_EQ(view.Bitmap().PixelFormat(), TPixelFormat::pf24bit);
}

TEST(JPEGImageTest, AFailedDecodeIsReportedOnceAndLeavesAnEmptyBitmap) {
    TemporaryFolder folder;
    // A zero-byte file: loading it does not throw, and with no header the size reads as 0 x 0.
    WriteBytes(folder.File("empty.jpg"), {});
    TJPEGImage picture;
    picture.LoadFromFile(folder.File("empty.jpg"));
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    // The first decode throws EJPEG carrying code 42.
    const auto failure = ExpectThrows<EJPEG>([&] { picture.DrawingBitmap(); }, "JPEG error #42");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Code(), 42);
    // Later calls do not throw again; both accessors give an empty bitmap.
    EXPECT_TRUE(picture.DrawingBitmap().Empty());
    EXPECT_TRUE(picture.Bitmap().Empty());
    // A copy takes the empty bitmap without decoding.
    TJPEGImage copy;
    // Assigning after the failure passes on the empty bitmap, so the copy neither decodes nor
    // throws.
    copy.Assign(&picture);
    EXPECT_TRUE(copy.Bitmap().Empty());
}

TEST(JPEGImageTest, DataThatFailedToDecodeFailsAgainWithoutDecodingAndDrawsAsNothing) {
    TemporaryFolder folder;
    // The header claims 9000 x 9000 over the data of a 16 x 16 image, so the decode fails with
    // EOutOfMemory.
    WriteBytes(folder.File("huge.jpg"),
               WithClaimedSize(Cjpeg(TestImage(16, 16, 3, 1)), 9000, 9000));
    TJPEGImage loaded;
    loaded.LoadFromFile(folder.File("huge.jpg"));
    TJPEGImage rendering;
    rendering.Assign(&loaded); // shares the data, as the rendering's copy does
    const Exception* first = nullptr;
    const Exception* again = nullptr;
    try {
        rendering.Bitmap();
    } catch (const EOutOfMemory& e) {
        // Keeps the caught object's address, so the second catch can show whether it receives the
        // same object.
        first = &e;
    }
    try {
        // A new picture assigned the same data meets the failure remembered with that data.
        TJPEGImage secondRendering;
        secondRendering.Assign(&loaded);
        secondRendering.Bitmap();
    } catch (const EOutOfMemory& e) {
        again = &e;
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(again, first) << "the remembered failure, not a second decode";
    // The view holding the loaded picture draws nothing and reports nothing more.
    EXPECT_TRUE(loaded.DrawingBitmap().Empty());
}

// --- Saving ---------------------------------------------------------------------------------

bool IsProgressive(const Bytes& jpeg) {
    // 0xC2 is the start-of-frame marker of progressive Huffman coding; any header segment carrying
    // it marks the file progressive.
    for (const Segment& segment : HeaderSegments(jpeg))
        if (segment.marker == 0xC2)
            return true;
    return false;
}

TEST(JPEGImageTest, ThumbnailIsProgressiveExactlyWhenTheLastLoadedFileWas) {
    TemporaryFolder folder;
    const std::string baseline = WriteJpeg(folder.File("b.jpg"), TestImage(30, 20, 3, 9));
    const std::string progressive =
        WriteJpeg(folder.File("p.jpg"), TestImage(30, 20, 3, 9), "-progressive");
    TPicture view;
    // Progressive, baseline, progressive: the saved mode must turn off and back on as each file is
    // loaded.
    for (const std::string& source : {progressive, baseline, progressive}) {
        view.LoadFromFile(source);
        auto& thumbnail = dynamic_cast<TJPEGImage&>(*view.Graphic());
        // Rendering at 20 x 13 makes a thumbnail, so the save encodes new data of that size rather
        // than writing the loaded bytes.
        Render(thumbnail, 20, 13);
        Render(thumbnail, 20, 13);
        view.SaveToFile(folder.File("t.bmp")); // the extension plays no part
        const Bytes saved = ReadBytes(folder.File("t.bmp"));
        // The saved thumbnail is progressive exactly when the file loaded last was.
        EXPECT_EQ(IsProgressive(saved), source == progressive);
        EXPECT_EQ(thumbnail.Data()->Width(), 20);

        // Saving again writes the same bytes without encoding.
        const auto data = thumbnail.Data();
        view.SaveToFile(folder.File("again.jpg"));
        // The data object is unchanged, so the second save reused the encoded bytes.
        EXPECT_EQ(thumbnail.Data(), data);
        EXPECT_TRUE(ReadBytes(folder.File("again.jpg")) == saved);
    }
    // A loaded picture saves its bytes unchanged.
    view.LoadFromFile(progressive);
    view.SaveToFile(folder.File("copy.jpg"));
    // With no rendering, the save writes the loaded bytes as they are.
    EXPECT_TRUE(ReadBytes(folder.File("copy.jpg")) == ReadBytes(progressive));
}

// A destination that holds a good file, beside an empty JPEG file.
class EmptyThumbnailTest : public testing::Test {
protected:
    void SetUp() override {
        // The destination starts out holding good_, so a refused save can be seen to have left it
        // alone.
        WriteBytes(destination_, good_);
        WriteBytes(folder_.File("empty.jpg"), {});
    }
    void ExpectNothingWritten() const {
        // The destination still holds good_, and the folder holds only the two files SetUp made:
        // no new.jpg and no leftover file.
        EXPECT_TRUE(ReadBytes(destination_) == good_);
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"empty.jpg", "t.jpg"}));
    }

    TemporaryFolder folder_;
    // Starts with the JPEG start-of-image marker, 0xFF 0xD8.
    const Bytes good_ = {0xFF, 0xD8, 'g', 'o', 'o', 'd'};
    // Built from folder_, which must stay declared above it, since members are initialised in
    // declaration order.
    const std::string destination_ = folder_.File("t.jpg");
};

struct EmptySize {
    const char* name;
    int width;
    int height;
    const char* message;
};

class EmptyRenderingTest : public EmptyThumbnailTest,
                           public testing::WithParamInterface<EmptySize> {};

TEST_P(EmptyRenderingTest, IsRefusedAndWritesNothing) {
    const EmptySize& c = GetParam();
    TJPEGImage thumbnail;
    TBitmap bitmap;
    // A size with no rows, or with no pixels at all.
    bitmap.SetSize(c.width, c.height);
    thumbnail.Assign(&bitmap);
    // Saving is refused both over an existing file and to a new path, with the size in the
    // message.
    ExpectThrows<EInvalidGraphic>([&] { thumbnail.SaveToFile(destination_); }, c.message);
    ExpectThrows<EInvalidGraphic>([&] { thumbnail.SaveToFile(folder_.File("new.jpg")); },
                                  c.message);
    ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EmptyRenderingTest,
    testing::Values(EmptySize{"NoRows", 200, 0, "Cannot save an empty thumbnail (200 x 0)"},
                    EmptySize{"NoPixels", 0, 0, "Cannot save an empty thumbnail (0 x 0)"}),
    testkit::RowName());

TEST_F(EmptyThumbnailTest, ALoadedEmptyFileIsRefusedAndWritesNothing) {
    TPicture loadedEmpty;
    // Loading a zero-byte file through TPicture gives a 0 x 0 picture, which saving refuses in the
    // same way.
    loadedEmpty.LoadFromFile(folder_.File("empty.jpg"));
    ExpectThrows<EInvalidGraphic>([&] { loadedEmpty.SaveToFile(destination_); },
                                  "Cannot save an empty thumbnail (0 x 0)");
    ExpectNothingWritten();
}

} // namespace
