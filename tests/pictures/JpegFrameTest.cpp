// PeekJpegFrame: a file's frame header read without decoding it.
#include "pictures/JpegFrame.h"

#include "tests/PictureFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using testkit::Bytes;

struct FrameCase {
    const char* name;
    std::function<Bytes()> make;
    std::optional<JpegFrame> frame; // without fileBytes, which is the file's length
};

void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

Bytes Jpeg(int width, int height, int channels, const std::string& options) {
    return testkit::Cjpeg(testkit::TestImage(width, height, channels, 1), options);
}

class JpegFrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(JpegFrameTest, ReadsTheSizeAndKindOfTheFrame) {
    testkit::TemporaryFolder folder;
    const std::string path = folder.File("a.jpg");
    const Bytes bytes = GetParam().make();
    testkit::WriteBytes(path, bytes);
    const std::optional<JpegFrame> frame = PeekJpegFrame(path);
    ASSERT_EQ(frame.has_value(), GetParam().frame.has_value());
    if (!frame)
        return;
    EXPECT_EQ(frame->width, GetParam().frame->width);
    EXPECT_EQ(frame->height, GetParam().frame->height);
    EXPECT_EQ(frame->components, GetParam().frame->components);
    EXPECT_EQ(frame->progressive, GetParam().frame->progressive);
    EXPECT_EQ(frame->fileBytes, bytes.size());
}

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

TEST(JpegFrameTest, AMissingFileHasNoFrame) {
    EXPECT_FALSE(PeekJpegFrame("/nonexistent/a.jpg"));
}

} // namespace
