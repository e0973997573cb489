// TImage: the image view draws its picture unscaled and reports a picture it cannot draw once.
#include "widgets/ImageView.h"
#include "tests/ApplicationFixtures.h"
#include "tests/PictureFixtures.h"
#include "tests/TestKit.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace {

using testkit::BlackBitmap;

// The image view with the application object that reports what it cannot draw.
class ImageViewTest : public application_test::ApplicationTest {};

// A JPEG whose header claims more pixels than a bitmap may hold: it loads, but cannot be drawn.
std::string UndrawableJpeg(const testkit::TemporaryFolder& folder) {
    const std::string path = folder.File("huge.jpg");
    testkit::WriteBytes(path, testkit::WithClaimedSize(
                                  testkit::Cjpeg(testkit::TestImage(8, 8, 3, 1)), 60000, 60000));
    return path;
}

TEST_F(ImageViewTest, PictureThatCannotBeDrawnIsReportedOnce) {
    const testkit::TemporaryFolder folder;
    TImage view(nullptr);
    view.resize(40, 40);
    view.Picture().LoadFromFile(UndrawableJpeg(folder));
    view.grab();
    EXPECT_TRUE(boxes_.empty()); // not inside the paint
    view.grab();
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].error);
    view.Picture().SetGraphic(BlackBitmap(4, 4));
    view.grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes_.size(), 1u);
    view.Picture().LoadFromFile(UndrawableJpeg(folder)); // a new picture fails anew
    view.grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes_.size(), 2u);
}

TEST_F(ImageViewTest, ImageDrawsItsBitmapUnscaledFromTheTopLeft) {
    TImage view(nullptr);
    view.resize(6, 6);
    auto bitmap = BlackBitmap(3, 2);
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->ScanLine(1)[2 * 3 + 2] = 200; // red of the last pixel of the second row
    view.Picture().SetGraphic(std::move(bitmap));
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixel(2, 1), qRgb(200, 0, 0));
    EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 0));
}

// While the window waits for the next picture's decode, the view keeps the previous picture on
// screen instead of going blank, and shows the new one once released.
TEST_F(ImageViewTest, AHeldViewKeepsThePreviousPictureUntilTheNextIsDecoded) {
    const testkit::TemporaryFolder folder;
    TImage view(nullptr);
    view.resize(8, 8);
    auto red = BlackBitmap(8, 8);
    red->SetPixelFormat(TPixelFormat::pf24bit);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            red->ScanLine(y)[3 * x + 2] = 200;
    view.Picture().SetGraphic(std::move(red));
    view.grab();
    const std::string path = folder.File("grey.jpg");
    testkit::WriteBytes(path, testkit::Cjpeg(testkit::TestImage(8, 8, 1, 1), "-grayscale"));
    view.Picture().LoadFromFile(path);
    view.HoldUndecoded(true);
    EXPECT_EQ(view.grab().toImage().pixel(3, 3), qRgb(200, 0, 0));
    view.HoldUndecoded(false);
    const QRgb shown = view.grab().toImage().pixel(3, 3);
    EXPECT_EQ(qRed(shown), qGreen(shown)) << "the new grey picture";
}

} // namespace
