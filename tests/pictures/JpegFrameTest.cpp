// PeekJpegFrame: a file's frame header read without decoding it.
#include "pictures/JpegFrame.h"

#include "pictures/JpegDecode.h"

#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <sys/stat.h>

namespace {

using testkit::Bytes;

// make builds the file's bytes and frame is what PeekJpegFrame must give; nullopt where it must
// find none.
struct FrameCase {
    const char* name;
    std::function<Bytes()> make;
    std::optional<JpegFrame> frame; // without fileBytes, which is the file's length
};

// Found by gtest for PrintToStringParamName, so each instance is named by name instead of by its
// std::function, which cannot be printed.
void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

Bytes Jpeg(int width, int height, int channels, const std::string& options) {
    return testkit::Cjpeg(testkit::TestImage(width, height, channels, 1), options);
}

class JpegFrameTest : public testing::TestWithParam<FrameCase> {};

// PeekJpegFrame takes a path, so the bytes go to a file first; fileBytes is then checked against
// the length written.
TEST_P(JpegFrameTest, ReadsTheSizeAndKindOfTheFrame) {
    testkit::TemporaryFolder folder;
    const std::string path = folder.File("a.jpg");
    const Bytes bytes = GetParam().make();
    testkit::WriteBytes(path, bytes);
    const std::optional<JpegFrame> frame = PeekJpegFrame(path);
    // Having a frame or not must agree before the fields are compared; a case with none ends here.
    ASSERT_EQ(frame.has_value(), GetParam().frame.has_value());
    if (!frame)
        return;
    EXPECT_EQ(frame->width, GetParam().frame->width);
    EXPECT_EQ(frame->height, GetParam().frame->height);
    EXPECT_EQ(frame->components, GetParam().frame->components);
    EXPECT_EQ(frame->progressive, GetParam().frame->progressive);
    EXPECT_EQ(frame->fileBytes, bytes.size());
}

// An arithmetic-coded file still gives its frame; the two bytes BM begin no JPEG; 30 bytes hold
// the start-of-image and the 18-byte JFIF segment but end inside the first quantisation table,
// before the frame header.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegFrameTest,
    testing::Values(FrameCase{"Baseline", [] { return Jpeg(64, 48, 3, "-quality 90"); },
                              JpegFrame{64, 48, 3, false}},
                    FrameCase{"Progressive", [] { return Jpeg(33, 17, 3, "-progressive"); },
                              JpegFrame{33, 17, 3, true}},
                    FrameCase{"Grey", [] { return Jpeg(20, 30, 1, "-grayscale"); },
                              JpegFrame{20, 30, 1, false}},
                    FrameCase{"Arithmetic", [] { return Jpeg(16, 16, 3, "-arithmetic"); },
                              JpegFrame{16, 16, 3, false}},
                    FrameCase{"Empty", [] { return Bytes{}; }, std::nullopt},
                    FrameCase{"NotAJpeg", [] { return Bytes{'B', 'M', 1, 2, 3, 4}; }, std::nullopt},
                    FrameCase{"CutBeforeTheFrame",
                              [] {
                                  const Bytes whole = Jpeg(64, 48, 3, "-quality 90");
                                  return Bytes(whole.begin(), whole.begin() + 30);
                              },
                              std::nullopt}),
    testing::PrintToStringParamName());

// A path that cannot be opened gives no frame rather than an exception.
TEST(JpegFrameTest, AMissingFileHasNoFrame) {
    EXPECT_FALSE(PeekJpegFrame("/nonexistent/a.jpg"));
}

// A FIFO named like a picture has no frame, and asking does not wait for a writer that never
// comes (the test would hang).
TEST(JpegFrameTest, AFifoHasNoFrameAndIsNeverWaitedFor) {
    testkit::TemporaryFolder folder;
    const std::string path = folder.File("fifo.jpg");
    // Asserted, since a FIFO that was never made would leave a missing file, which also gives no
    // frame and would pass for the wrong reason.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(PeekJpegFrame(path));
}

// A sampling to check: the picture's sides, its channel count and the cjpeg options that choose
// the sampling.
struct SamplingCase {
    const char* name;
    int width;
    int height;
    int channels;
    const char* options;
};

void PrintTo(const SamplingCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameCoefficientBytesTest : public testing::TestWithParam<SamplingCase> {};

// The coefficients the memory budget reserves for are those the decoder will ask for, to the
// byte, whatever the sampling and however the picture's sides fall on blocks.
TEST_P(FrameCoefficientBytesTest, EqualWhatTheDecoderAsksFor) {
    const SamplingCase& c = GetParam();
    testkit::TemporaryFolder folder;
    const std::string path = folder.File("a.jpg");
    const Bytes bytes = Jpeg(c.width, c.height, c.channels, c.options);
    testkit::WriteBytes(path, bytes);
    const std::optional<JpegFrame> frame = PeekJpegFrame(path);
    ASSERT_TRUE(frame);
    // CoefficientBytes works from the header alone; it must equal what a decode asks for. For 101
    // x 67 in 4:2:0 that is luminance at 14 x 10 blocks and each chroma component at 7 x 5, all
    // rounded up to whole MCUs.
    EXPECT_EQ(frame->CoefficientBytes(), JpegCoefficientBytes(bytes));
}

// The sides fall on no block or MCU edge; 75 x 21 in 4:1:1, with 32 x 8 MCUs, rounds up to 3 MCUs
// by 3, and the one-scan baseline file gives 0 to both, as in the decode tests.
INSTANTIATE_TEST_SUITE_P(
    Samplings, FrameCoefficientBytesTest,
    testing::Values(SamplingCase{"Yuv420", 101, 67, 3, "-progressive -sample 2x2"},
                    SamplingCase{"Yuv422", 99, 33, 3, "-progressive -sample 2x1"},
                    SamplingCase{"Yuv444", 17, 9, 3, "-progressive -sample 1x1"},
                    SamplingCase{"Yuv411", 75, 21, 3, "-progressive -sample 4x1"},
                    SamplingCase{"Grey", 23, 41, 1, "-progressive -grayscale"},
                    SamplingCase{"OneScan", 64, 48, 3, "-baseline"}),
    testing::PrintToStringParamName());

} // namespace
