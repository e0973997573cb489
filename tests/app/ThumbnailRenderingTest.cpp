// The rendering handler Button1Click on the main window: which views and which field it uses.
#include "app/Unit1.h"
#include "pictures/Bitmap.h"
#include "pictures/JPEGImage.h"
#include "platform/Exceptions.h"
#include "tests/WindowFixtures.h"
#include "widgets/Application.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window as it starts: both views hold the 300 x 300 placeholder, the field reads 200.
class Button1ClickTest : public window_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(boxes_.empty());
        ASSERT_EQ(form_->Image1->Picture().Width(), 300);
        // The thumbnail's graphic is kept so the tests can check that rendering draws into this
        // same object rather than replacing it.
        thumbnail_ = dynamic_cast<TJPEGImage*>(form_->Image2->Picture().Graphic());
        ASSERT_NE(thumbnail_, nullptr);
    }

    TJPEGImage* thumbnail_ = nullptr;
};

TEST_F(Button1ClickTest, RendersTheFullSizeViewIntoTheThumbnailViewsOwnGraphic) {
    // The text "$64" yields a thumbnail 100 pixels wide, so the field accepts a $-prefixed
    // hexadecimal integer ($64 = 100). The height follows the square 300 x 300 source.
    form_->Edit1->SetText("$64");
    form_->Button1Click(nullptr);

    EXPECT_EQ(form_->Image2->Picture().Graphic(), thumbnail_);
    EXPECT_EQ(form_->Image2->Picture().Width(), 100);
    EXPECT_EQ(form_->Image2->Picture().Height(), 100);
    // After rendering, the JPEG holds no stored bytes.
    EXPECT_TRUE(thumbnail_->Data()->Bytes().empty());
    EXPECT_EQ(form_->Image1->Picture().Width(), 300);
}

// Each rendering keeps the thumbnail view where the user scrolled it, as far as the new thumbnail
// reaches.
TEST_F(Button1ClickTest, TheViewTakesEachThumbnailsSizeAndKeepsItsScrollPositionWithinRange) {
    auto source = std::make_unique<TBitmap>();
    source->SetSize(2560, 1920);
    form_->Image1->Picture().SetGraphic(std::move(source));
    TScrollBox& box = *form_->ScrollBox2;
    const int visible = box.viewport()->width();

    form_->Edit1->SetText("2560");
    form_->Button1Click(nullptr);
    // The view sits at y = -2, which hides the thumbnail's top two rows.
    EXPECT_EQ(form_->Image2->geometry(), QRect(0, -2, 2560, 1920));
    box.HorzScrollBar().SetPosition(1000);
    ASSERT_EQ(box.HorzScrollBar().Position(), 1000);

    form_->Edit1->SetText("1600");
    form_->Button1Click(nullptr);
    // With a 1600-wide thumbnail, position 1000 is still within range, so it is kept and the
    // view's left edge sits at x = -1000.
    EXPECT_EQ(box.HorzScrollBar().Position(), 1000);
    EXPECT_EQ(form_->Image2->geometry(), QRect(-1000, -2, 1600, 1200));

    form_->Edit1->SetText("400");
    form_->Button1Click(nullptr);
    EXPECT_TRUE(box.HorzScrollBar().IsVisible());
    // At 400 wide the old position exceeds the largest one, so it is clamped to 400 - visible and
    // the view's left edge moves to visible - 400.
    EXPECT_EQ(box.HorzScrollBar().Position(), 400 - visible);
    EXPECT_EQ(form_->Image2->geometry(), QRect(visible - 400, -2, 400, 300));

    form_->Edit1->SetText("200");
    form_->Button1Click(nullptr);
    EXPECT_EQ(form_->Image2->geometry(), QRect(0, -2, 200, 150));
    // A 200 x 150 thumbnail fits the box, so both bars hide and the position returns to 0.
    EXPECT_FALSE(box.HorzScrollBar().IsVisible());
    EXPECT_FALSE(box.VertScrollBar().IsVisible());
    EXPECT_EQ(box.HorzScrollBar().Position(), 0);
}

TEST_F(Button1ClickTest, AFieldThatIsNoIntegerFailsAndKeepsTheThumbnail) {
    const auto data = thumbnail_->Data();
    form_->Edit1->SetText("200px");
    // The field's text fails to convert before any rendering, so the thumbnail's data and its
    // 300-pixel width stay as they were.
    testkit::ExpectThrows<EConvertError>([&] { form_->Button1Click(nullptr); },
                                         "'200px' is not a valid integer value");
    EXPECT_EQ(thumbnail_->Data(), data);
    EXPECT_EQ(form_->Image2->Picture().Width(), 300);
}

} // namespace
