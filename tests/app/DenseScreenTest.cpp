// The two views of the main window count in screen pixels: at any device pixel ratio one picture
// pixel is one screen pixel, and the rules of the views (the thumbnail's hidden top rows, the
// ranges, the positions and the wheel's step) hold in screen pixels; so do the frames' lines. CTest
// runs these tests at the ratios 1 and 2 (QT_SCALE_FACTOR); each reads the ratio it runs at.
#include "app/Unit1.h"
#include "pictures/Bitmap.h"
#include "tests/WindowFixtures.h"
#include "widgets/ImageView.h"
#include "widgets/Look.h"
#include "widgets/Panels.h"
#include "widgets/ScrollBox.h"

#include <QImage>
#include <QPixmap>
#include <QSizeF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using window_test::WindowTest;

// A colour of its own for every pixel of a picture up to 4096 x 4096.
QRgb PatternColour(int x, int y) {
    return qRgb(x % 256, y % 256, x / 256 * 16 + y / 256);
}

std::unique_ptr<TBitmap> PatternBitmap(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb colour = PatternColour(x, y);
            row[3 * x] = static_cast<std::uint8_t>(qBlue(colour));
            row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(colour));
            row[3 * x + 2] = static_cast<std::uint8_t>(qRed(colour));
        }
    }
    return bitmap;
}

// What the widget shows, in screen pixels.
QImage ScreenPixels(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Checks that `shown` holds the pattern's pixels of `area` with the area's top-left corner at
// `at`, one to one; tells the first pixel that differs.
testing::AssertionResult ShowsPattern(const QImage& shown, QPoint at, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint screen = at + QPoint(x, y) - area.topLeft();
            if (!shown.valid(screen))
                return testing::AssertionFailure()
                       << "picture pixel " << x << "," << y << " falls outside the "
                       << shown.width() << " x " << shown.height() << " screen pixels";
            if (shown.pixel(screen) != PatternColour(x, y))
                return testing::AssertionFailure()
                       << "screen pixel " << screen.x() << "," << screen.y() << " is " << std::hex
                       << shown.pixel(screen) << ", not picture pixel " << std::dec << x << ","
                       << y;
        }
    }
    return testing::AssertionSuccess();
}

// Checks that every pixel of `area` in `shown` has the colour `colour`.
testing::AssertionResult ShowsOnly(const QImage& shown, QRect area, QRgb colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shown.pixel(x, y) != colour)
                return testing::AssertionFailure() << "screen pixel " << x << "," << y << " is "
                                                   << std::hex << shown.pixel(x, y);
    return testing::AssertionSuccess();
}

class DenseScreenTest : public WindowTest {
protected:
    qreal Ratio() const { return form_->devicePixelRatioF(); }
    // The visible part of a scroll box, in screen pixels.
    QSize Visible(TScrollBox* box) const { return box->viewport()->size() * Ratio(); }
};

TEST_F(DenseScreenTest, RunsAtTheRatioCTestAsksFor) {
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    EXPECT_EQ(Ratio(), factor.isEmpty() ? 1.0 : factor.toDouble());
}

// The screen pixels from `from` on, `count` of them, `step` apart.
std::vector<QRgb> PixelsAlong(const QImage& shown, QPoint from, QPoint step, int count) {
    std::vector<QRgb> pixels;
    for (int k = 0; k < count; ++k)
        pixels.push_back(shown.pixel(from + k * step));
    return pixels;
}

// The 设置选项 frame is an etched line, a shadow line and a highlight line, on all four sides at
// every ratio, however its logical pixels fall on screen pixels.
TEST_F(DenseScreenTest, TheSettingsFrameKeepsBothLinesOnEverySide) {
    // Grabbed within the window, where the frame may start in the middle of a screen pixel.
    const QRect frame(form_->GroupBox1->mapTo(form_.get(), QPoint(0, 0)) * Ratio(),
                      form_->GroupBox1->size() * Ratio());
    const QImage shown = ScreenPixels(form_.get()).copy(frame);
    const QRgb shadow = SystemColor(TSystemColor::clBtnShadow).rgb();
    const QRgb highlight = SystemColor(TSystemColor::clBtnHighlight).rgb();
    const int w = shown.width();
    const int h = shown.height();
    const int across = int(std::ceil(3 * Ratio())); // screen pixels that hold the two lines
    const struct {
        const char* side;
        std::vector<QRgb> pixels; // from the outside in
    } sides[] = {
        {"left", PixelsAlong(shown, {0, h / 2}, {1, 0}, across)},
        {"right", PixelsAlong(shown, {w - 1, h / 2}, {-1, 0}, across)},
        {"bottom", PixelsAlong(shown, {w / 2, h - 1}, {0, -1}, across)},
    };
    for (const auto& side : sides) {
        EXPECT_EQ(std::ranges::count(side.pixels, shadow) > 0, true) << side.side;
        EXPECT_EQ(std::ranges::count(side.pixels, highlight) > 0, true) << side.side;
    }
    // The top line runs through the middle of the caption's height.
    std::vector<QRgb> column = PixelsAlong(shown, {w / 2, 0}, {0, 1}, h / 2);
    EXPECT_GT(std::ranges::count(column, shadow), 0);
    EXPECT_GT(std::ranges::count(column, highlight), 0);
}

struct ThumbnailCase {
    int width;
    int height;
    bool horizontalBar;
};

void PrintTo(const ThumbnailCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class ThumbnailViewTest : public DenseScreenTest,
                          public testing::WithParamInterface<ThumbnailCase> {};

// Of a thumbnail, the rows from 2 down are shown from the top of the box, pixel for pixel, and
// nothing below its last row; the box never shows a vertical bar.
TEST_P(ThumbnailViewTest, ShowsTheRowsFromTwoDownWithoutAVerticalBar) {
    const ThumbnailCase& c = GetParam();
    form_->Image2->Picture().SetGraphic(PatternBitmap(c.width, c.height));
    TScrollBox* box = form_->ScrollBox2;
    EXPECT_FALSE(box->VertScrollBar().IsVisible());
    EXPECT_EQ(box->HorzScrollBar().IsVisible(), c.horizontalBar);
    EXPECT_EQ(box->HorzScrollBar().Range(), c.width);
    const QSize visible = Visible(box);
    EXPECT_EQ(box->HorzScrollBar().LargestPosition(), std::max(c.width - visible.width(), 0));

    const QImage shown = ScreenPixels(box->viewport());
    ASSERT_EQ(shown.size(), visible);
    const QRect rows(0, 2, std::min(c.width, visible.width()),
                     std::min(c.height - 2, visible.height()));
    EXPECT_TRUE(ShowsPattern(shown, QPoint(0, 0), rows));
    const QRect below(0, rows.height(), visible.width(), visible.height() - rows.height());
    EXPECT_TRUE(ShowsOnly(shown, below, qRgb(255, 255, 255)));
}

INSTANTIATE_TEST_SUITE_P(
    Thumbnails, ThumbnailViewTest,
    testing::Values(ThumbnailCase{200, 150, false}, ThumbnailCase{200, 267, false},
                    ThumbnailCase{303, 2000, false}, ThumbnailCase{700, 525, true},
                    ThumbnailCase{201, 151, false}),
    [](const testing::TestParamInfo<ThumbnailCase>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

TEST_F(DenseScreenTest, ThumbnailViewScrollsByScreenPixels) {
    form_->Image2->Picture().SetGraphic(PatternBitmap(701, 150));
    TScrollBox* box = form_->ScrollBox2;
    const QSize visible = Visible(box);
    box->HorzScrollBar().SetPosition(1);
    EXPECT_EQ(box->HorzScrollBar().Position(), 1);
    EXPECT_TRUE(ShowsPattern(ScreenPixels(box->viewport()), QPoint(0, 0),
                             QRect(1, 2, visible.width(), 148)));
    box->HorzScrollBar().SetPosition(100000);
    EXPECT_EQ(box->HorzScrollBar().Position(), 701 - visible.width());
    EXPECT_TRUE(ShowsPattern(ScreenPixels(box->viewport()), QPoint(0, 0),
                             QRect(701 - visible.width(), 2, visible.width(), 148)));
}

struct FullSizeCase {
    int width;
    int height;
};

void PrintTo(const FullSizeCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class FullSizeViewTest : public DenseScreenTest, public testing::WithParamInterface<FullSizeCase> {
protected:
    void SetUp() override {
        DenseScreenTest::SetUp();
        form_->Image1->Picture().SetGraphic(PatternBitmap(GetParam().width, GetParam().height));
    }
};

// The ranges are the picture's size in screen pixels, and the largest positions show its
// bottom-right corner in the bottom-right corner of the box: the view scrolls over all of it.
TEST_P(FullSizeViewTest, ScrollsOverTheWholePicturePixelForPixel) {
    const FullSizeCase& c = GetParam();
    TScrollBox* box = form_->ScrollBox1;
    const QSize visible = Visible(box);
    EXPECT_TRUE(box->HorzScrollBar().IsVisible());
    EXPECT_TRUE(box->VertScrollBar().IsVisible());
    EXPECT_EQ(box->HorzScrollBar().Range(), c.width);
    EXPECT_EQ(box->VertScrollBar().Range(), c.height);
    EXPECT_EQ(box->HorzScrollBar().LargestPosition(), c.width - visible.width());
    EXPECT_EQ(box->VertScrollBar().LargestPosition(), c.height - visible.height());
    EXPECT_TRUE(
        ShowsPattern(ScreenPixels(box->viewport()), QPoint(0, 0), QRect(QPoint(0, 0), visible)));

    box->HorzScrollBar().SetPosition(100000);
    box->VertScrollBar().SetPosition(100000);
    EXPECT_TRUE(ShowsPattern(
        ScreenPixels(box->viewport()), QPoint(0, 0),
        QRect(QPoint(c.width, c.height) - QPoint(visible.width(), visible.height()), visible)));
}

// One turn of the wheel moves the picture by the increment of 8 screen pixels.
TEST_P(FullSizeViewTest, WheelMovesEightScreenPixels) {
    TScrollBox* box = form_->ScrollBox1;
    const QSize visible = Visible(box);
    for (const int top : {8, 16}) {
        bool handled = false;
        form_->ScrollBox1MouseWheel(nullptr, Qt::NoModifier, -120, QPoint(), handled);
        EXPECT_EQ(box->VertScrollBar().Position(), top);
        EXPECT_TRUE(ShowsPattern(ScreenPixels(box->viewport()), QPoint(0, 0),
                                 QRect(QPoint(0, top), visible)));
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, FullSizeViewTest,
                         testing::Values(FullSizeCase{1600, 1200}, FullSizeCase{1601, 1201}),
                         [](const testing::TestParamInfo<FullSizeCase>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// A picture smaller than the box is shown whole at the top left, on the light grey background,
// without bars.
TEST_F(DenseScreenTest, FullSizeViewShowsASmallPictureWholeOnTheGrey) {
    form_->Image1->Picture().SetGraphic(PatternBitmap(201, 151));
    TScrollBox* box = form_->ScrollBox1;
    EXPECT_FALSE(box->HorzScrollBar().IsVisible());
    EXPECT_FALSE(box->VertScrollBar().IsVisible());
    const QImage shown = ScreenPixels(box->viewport());
    EXPECT_TRUE(ShowsPattern(shown, QPoint(0, 0), QRect(0, 0, 201, 151)));
    const QRgb grey = qRgb(240, 240, 240);
    EXPECT_TRUE(ShowsOnly(shown, QRect(201, 0, shown.width() - 201, shown.height()), grey));
    EXPECT_TRUE(ShowsOnly(shown, QRect(0, 151, 201, shown.height() - 151), grey));
}

// Outside a scroll box a view with AutoSize takes the logical pixels that hold its picture, at
// most one more than it fills, and shows all of it.
TEST_F(DenseScreenTest, AViewElsewhereTakesTheLogicalPixelsThatHoldItsPicture) {
    TImage view(nullptr);
    view.SetAutoSize(true);
    view.Picture().SetGraphic(PatternBitmap(201, 151));
    const QSizeF held = QSizeF(view.size()) * Ratio();
    EXPECT_GE(held.width(), 201);
    EXPECT_LT(held.width(), 201 + Ratio());
    EXPECT_GE(held.height(), 151);
    EXPECT_LT(held.height(), 151 + Ratio());
    EXPECT_TRUE(ShowsPattern(ScreenPixels(&view), QPoint(0, 0), QRect(0, 0, 201, 151)));
}

} // namespace
