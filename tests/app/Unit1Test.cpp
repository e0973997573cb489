// The main window TForm1: its layout, focus, menu, splitter and the scrolling of both views.
#include "app/Unit1.h"
#include "pictures/JPEGImage.h"
#include "tests/PictureFixtures.h"
#include "tests/WindowFixtures.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testkit::BlackBitmap;
using window_test::WindowTest;

// Drives the main window TForm1 through the WindowTest fixture, which supplies form_. The tests
// check pixel geometry at the starting size of 951 x 616 and after a resize, what the group box
// paints, the tab order and starting focus, and the file list's menu opened by mouse and by
// keyboard. They also cover how the Panel1 splitter clamps its width and how the full-size and
// thumbnail scroll boxes scroll. Parameterised suites run one body per row of keys, splitter
// widths or thumbnail sizes, each row named by a generator. Every test that opens PopupMenu1
// closes it before it ends.
TEST_F(WindowTest, StartsWithTheLayoutTheCaptionAndThePlaceholder) {
    EXPECT_EQ(form_->size(), QSize(951, 616));
    EXPECT_TRUE(form_->windowTitle().startsWith(QString::fromUtf8("VelluminV.2版")));
    EXPECT_EQ(form_->Panel2->geometry(), QRect(331, 0, 620, 616));
    EXPECT_EQ(form_->StatusBar1->geometry(), QRect(1, 596, 618, 19));
    // The anchor test below finds the box itself at 305 x 193, so the frame takes one pixel on
    // each side; the thumbnail rows are measured against this 303 x 191.
    EXPECT_EQ(form_->ScrollBox2->viewport()->size(), QSize(303, 191));
    EXPECT_EQ(form_->Edit1->Text(), "200");
    EXPECT_EQ(form_->StatusBar1->Text(), "");
    EXPECT_FALSE(form_->Memo1->isVisibleTo(form_.get()));
    EXPECT_FALSE(form_->Button1->isVisibleTo(form_.get()));
    EXPECT_FALSE(form_->Label2->isVisibleTo(form_.get()));
    // Both views start with a 300 x 300 JPEG graphic before any file is shown.
    for (TImage* view : {form_->Image1, form_->Image2}) {
        EXPECT_NE(dynamic_cast<TJPEGImage*>(view->Picture().Graphic()), nullptr);
        EXPECT_EQ(view->size(), QSize(300, 300));
    }
    // Image2 sits 2 pixels above its box's top, and the thumbnail test expects the same -2 after a
    // new picture is set.
    EXPECT_EQ(form_->Image2->y(), -2);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(WindowTest, GroupBoxShowsThePanelsWhiteWithItsCaptionOnTheFrameLine) {
    // Reads a grabbed image of the box, so the checks concern painted pixels rather than widget
    // properties.
    const QImage box = form_->GroupBox1->grab().toImage();
    const QRgb white = form_->RzPanel3->Color().rgb();
    EXPECT_EQ(white, qRgb(255, 255, 255));
    // Near the left edge and 10 rows above the bottom, the point lies inside the frame below the
    // controls, where the panel's white must show.
    EXPECT_EQ(box.pixel(6, box.height() - 10), white) << "inside the frame, below the controls";
    // The frame's top line, found right of the caption, runs through the caption's text.
    int line = 0;
    // Scans down the column 5 pixels from the right edge, which the caption does not reach, to the
    // first non-white row, taken as the frame's top line; if every row were white, line would
    // equal the height and the range check fails.
    while (line < box.height() && box.pixel(box.width() - 5, line) == white)
        ++line;
    // The caption is taken to start at x = 8, so its text covers columns 8 up to 8 plus the
    // title's advance in the box's font.
    const int captionRight =
        8 + QFontMetrics(form_->GroupBox1->font()).horizontalAdvance(form_->GroupBox1->title());
    // True if any pixel in the caption's columns between rows top and bottom is dark, meaning a
    // grey value under 128.
    auto inkBetween = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = 8; x < captionRight; ++x) {
                if (qGray(box.pixel(x, y)) < 128)
                    return true;
            }
        }
        return false;
    };
    EXPECT_GT(line, 0);
    EXPECT_LT(line, 12);
    // Ink both above the line and within 8 rows below it shows that the caption straddles the line
    // rather than sitting wholly on one side.
    EXPECT_TRUE(inkBetween(0, line));
    EXPECT_TRUE(inkBetween(line + 1, line + 8));
}

TEST_F(WindowTest, ControlsFollowTheirAnchorsWhenTheWindowGrows) {
    form_->resize(1100, 700); // 149 wider, 84 taller
    // Lets the queued resize and layout work run before any geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(form_->Panel1->geometry(), QRect(0, 0, 175, 700));
    EXPECT_EQ(form_->ShellTreeView1->geometry(), QRect(6, 31, 160, 660));
    EXPECT_EQ(form_->RzListBox1->geometry(), QRect(5, 30, 138, 663));
    EXPECT_EQ(form_->Splitter2->geometry(), QRect(328, 0, 3, 700));
    // Panel2 takes all of the extra width, 620 + 149 = 769, and the status bar inside it does the
    // same, 618 + 149 = 767, moving down to 596 + 84 = 680.
    EXPECT_EQ(form_->Panel2->geometry(), QRect(331, 0, 769, 700));
    EXPECT_EQ(form_->StatusBar1->geometry(), QRect(1, 680, 767, 19));
    EXPECT_EQ(form_->RzPanel2->geometry(), QRect(8, 8, 753, 453));
    EXPECT_EQ(form_->RzPanel3->geometry(), QRect(8, 468, 753, 209));
    EXPECT_EQ(form_->GroupBox1->geometry(), QRect(469, 9, 278, 179));
    // ScrollBox2 keeps its size, so the 303 x 191 viewport measured at the start still holds.
    EXPECT_EQ(form_->ScrollBox2->geometry(), QRect(8, 8, 305, 193));
    EXPECT_EQ(form_->RzButton2->geometry(), QRect(93, 45, 148, 57));
}

TEST_F(WindowTest, FocusRestsOnThePanelAndTabCyclesThroughFiveControls) {
    // Focus follows key presses only in an active window, so the test activates the window and
    // waits before reading the focus.
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    EXPECT_EQ(QApplication::focusWidget(), form_->Panel1);
    // Five controls in tab order; the sixth entry repeats the first, so the last Tab shows that
    // the cycle wraps from RzListBox1 back to ShellTreeView1.
    const std::vector<QWidget*> cycle = {form_->ShellTreeView1, form_->Edit1,
                                         form_->RzButton2,      form_->RzButton3,
                                         form_->RzListBox1,     form_->ShellTreeView1};
    for (QWidget* expected : cycle) {
        // Each Tab goes to whichever widget holds focus at that moment, as a real key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->metaObject()->className();
    }
}

TEST_F(WindowTest, RightClickInTheFileListOpensTheMenuWithBothItems) {
    // The right click is delivered as the context menu event it produces, at (10, 10) in viewport
    // coordinates and at the matching global point.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10),
                            form_->RzListBox1->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(form_->RzListBox1->viewport(), &click);
    EXPECT_TRUE(form_->PopupMenu1->isVisible());
    ASSERT_EQ(form_->PopupMenu1->actions().size(), 2);
    EXPECT_EQ(form_->N1->text(), QString::fromUtf8("删除文件"));
    EXPECT_EQ(form_->N2->text(), QString::fromUtf8("选择生成缩略图"));
    EXPECT_TRUE(form_->N1->isEnabled() && form_->N2->isEnabled());
    // Closing the popup keeps it from staying open into the next test.
    form_->PopupMenu1->close();
}

// One keyboard way of asking for the file list's menu; name labels the row in test names.
struct MenuKeyCase {
    const char* name;
    // Presses the key on the window whose focus is on the file list.
    std::function<void(TForm1&)> press;
};

// Lets gtest print a row by its name in failure messages instead of as raw bytes.
void PrintTo(const MenuKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuKeyTest : public WindowTest, public testing::WithParamInterface<MenuKeyCase> {};

// From the keyboard the file list's menu opens at the list's focused entry.
TEST_P(MenuKeyTest, OpensTheFileListsMenuAtTheFocusedEntry) {
    // Three empty files give the list three entries, so row 1 is neither the first entry nor the
    // last.
    const std::string folder = homeFolder_.MakeFolder("photos");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        testkit::WriteBytes(folder + "/" + name, {});
    ListFolder(folder);
    TRzListBox& list = *form_->RzListBox1;
    list.SetItemIndex(1);
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    list.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &list);
    // Recorded to show that opening the menu by key leaves the selection as it was.
    const std::vector<int> selected = SelectedRows();

    GetParam().press(*form_);
    EXPECT_TRUE(form_->PopupMenu1->isVisible());
    // The expected place is the centre of row 1's visual rectangle, mapped from viewport to global
    // coordinates.
    const QPoint entry = list.visualRect(list.model()->index(1, 0)).center();
    EXPECT_EQ(form_->PopupMenu1->pos(), list.viewport()->mapToGlobal(entry));
    EXPECT_EQ(SelectedRows(), selected);
    form_->PopupMenu1->close();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeyTest,
    testing::Values(MenuKeyCase{"ShiftF10",
                                [](TForm1& form) {
                                    // Shift+F10 goes straight to the focused list.
                                    QTest::keyClick(form.RzListBox1, Qt::Key_F10,
                                                    Qt::ShiftModifier);
                                }},
                    // What the X11 platform makes of the Menu key: a keyboard request to the
                    // window, which asks its focused control where its menu belongs.
                    MenuKeyCase{"MenuKey",
                                [](TForm1& form) {
                                    // The request carries the cursor position, yet the test
                                    // expects the menu at the focused entry, so the window must
                                    // pass a keyboard request on to the list rather than open the
                                    // menu at the cursor.
                                    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(),
                                                              QCursor::pos());
                                    QApplication::sendEvent(form.windowHandle(), &request);
                                }}),
    testkit::RowName());

// One splitter drag: the width Panel1 is asked to take and the width it ends with after clamping.
struct SplitterCase {
    int wantedWidth; // the width the drag asks for
    int width;       // the width the panel gets
};

class SplitterTest : public WindowTest, public testing::WithParamInterface<SplitterCase> {};

TEST_P(SplitterTest, SetsThePanelWidthOnReleaseWithinItsBounds) {
    TSplitter* splitter = form_->Splitter1;
    const QPoint down(2, 100);
    // Panel1 starts 175 wide, so moving by wantedWidth - 175 asks for wantedWidth; for 400 the
    // pointer goes from x 2 to x 227.
    const QPoint up = down + QPoint(GetParam().wantedWidth - 175, 0);
    QTest::mousePress(splitter, Qt::LeftButton, {}, down);
    // The move holds the left button in its button state, as during a drag, and is sent directly,
    // so no release has happened yet.
    QMouseEvent move(QEvent::MouseMove, up, splitter->mapToGlobal(up), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(splitter, &move);
    EXPECT_EQ(form_->Panel1->width(), 175) << "resized before the release";
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, up);
    EXPECT_EQ(form_->Panel1->width(), GetParam().width);
    // The splitter begins at Panel1's right edge, and RzPanel1 begins 4 pixels further on, just
    // past the splitter.
    EXPECT_EQ(splitter->x(), GetParam().width);
    EXPECT_EQ(form_->RzPanel1->x(), GetParam().width + 4);
    // The tree view stays 15 pixels narrower than its panel (175 gives 160) but never goes below
    // 0, so a panel snapped to 0 leaves it 0 wide.
    EXPECT_EQ(form_->ShellTreeView1->width(), std::max(GetParam().width - 15, 0));
}

// The widest leaves 30 to Panel2: 951 - 30 - (4 + 149 + 3).
INSTANTIATE_TEST_SUITE_P(AutoSnap, SplitterTest,
                         testing::Values(SplitterCase{30, 0}, SplitterCase{31, 31},
                                         SplitterCase{-50, 0}, SplitterCase{400, 400},
                                         SplitterCase{765, 765}, SplitterCase{900, 765}),
                         [](const testing::TestParamInfo<SplitterCase>& info) {
                             // Rows 30 and -50 snap to 0, 31 is the smallest width that is kept,
                             // and 900 is held at 765. Names read To400 or Minus50, because gtest
                             // names cannot hold a minus sign.
                             const int wanted = info.param.wantedWidth;
                             return (wanted < 0 ? "Minus" : "To") +
                                    std::to_string(std::abs(wanted));
                         });

TEST_F(WindowTest, FullSizeViewScrollsOverThePictureAndClampsItsPosition) {
    // A 1600 x 1200 picture is larger than the viewport both ways, and Image1 takes its size.
    form_->Image1->Picture().SetGraphic(BlackBitmap(1600, 1200));
    EXPECT_EQ(form_->Image1->size(), QSize(1600, 1200));
    TScrollBox& box = *form_->ScrollBox1;
    EXPECT_TRUE(box.HorzScrollBar().IsVisible());
    EXPECT_TRUE(box.VertScrollBar().IsVisible());
    // The vertical range equals the picture's height, and one step moves 8 pixels.
    EXPECT_EQ(box.VertScrollBar().Range(), 1200);
    EXPECT_EQ(box.VertScrollBar().Increment(), 8);
    // The last position puts the picture's bottom row at the viewport's bottom; a 400-high
    // viewport, for example, would give 800.
    const int largest = 1200 - box.viewport()->height();
    EXPECT_EQ(box.VertScrollBar().LargestPosition(), largest);
    // A position past the largest is clamped to it, and the picture moves up by the position, so
    // its y becomes -largest.
    box.VertScrollBar().SetPosition(100000);
    EXPECT_EQ(box.VertScrollBar().Position(), largest);
    EXPECT_EQ(form_->Image1->y(), -largest);
    box.VertScrollBar().SetPosition(-5);
    EXPECT_EQ(box.VertScrollBar().Position(), 0);

    // Scrolling to 500 before the small picture arrives shows that the change resets the position.
    box.VertScrollBar().SetPosition(500);
    // A 200 x 150 picture fits, so both bars hide, the image goes back to the origin, and the
    // position returns to 0.
    form_->Image1->Picture().SetGraphic(BlackBitmap(200, 150));
    EXPECT_EQ(form_->Image1->geometry(), QRect(0, 0, 200, 150));
    EXPECT_FALSE(box.HorzScrollBar().IsVisible());
    EXPECT_FALSE(box.VertScrollBar().IsVisible());
    EXPECT_EQ(box.VertScrollBar().Position(), 0);
}

TEST_F(WindowTest, WheelOverTheFullSizeViewReachesItsHandlerOnly) {
    form_->Image1->Picture().SetGraphic(BlackBitmap(1600, 1200));
    std::vector<int> deltas;
    // Records each delta and marks the event handled, which must keep the box from scrolling by
    // itself.
    form_->ScrollBox1->OnMouseWheel = [&](Qt::KeyboardModifiers, int delta, QPoint, bool& handled) {
        deltas.push_back(delta);
        handled = true;
    };
    // A wheel event over the picture goes on to the viewport, as the picture ignores it.
    for (QWidget* target : {form_->ScrollBox1->viewport(),
                            static_cast<QWidget*>(form_->ScrollBox1->verticalScrollBar())}) {
        // A delta of (0, -240) is two notches down; one event goes to the viewport and one to the
        // vertical bar, and both must reach OnMouseWheel.
        QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), {}, {0, -240},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }
    // Exactly two deltas means each event reaches the handler once.
    EXPECT_EQ(deltas, (std::vector<int>{-240, -240}));
    EXPECT_EQ(form_->ScrollBox1->VertScrollBar().Position(), 0) << "the box scrolled itself";
}

// A thumbnail size and whether a horizontal bar should appear for it.
struct ThumbnailCase {
    int width;
    int height;
    bool horizontalBar;
};

class ThumbnailViewTest : public WindowTest, public testing::WithParamInterface<ThumbnailCase> {};

TEST_P(ThumbnailViewTest, NeverShowsAVerticalBar) {
    const ThumbnailCase& c = GetParam();
    form_->Image2->Picture().SetGraphic(BlackBitmap(c.width, c.height));
    // The picture keeps the view's -2 offset in y whatever its size.
    EXPECT_EQ(form_->Image2->geometry(), QRect(0, -2, c.width, c.height));
    // Even the 2000-high picture, far taller than the 191-high viewport, gives no vertical bar and
    // a range of zero.
    EXPECT_FALSE(form_->ScrollBox2->VertScrollBar().IsVisible());
    EXPECT_EQ(form_->ScrollBox2->VertScrollBar().Range(), 0);
    // Only the width decides the horizontal bar: 303 equals the viewport's width and shows none,
    // while 400 exceeds it and shows one.
    EXPECT_EQ(form_->ScrollBox2->HorzScrollBar().IsVisible(), c.horizontalBar);
}

INSTANTIATE_TEST_SUITE_P(
    Thumbnails, ThumbnailViewTest,
    testing::Values(ThumbnailCase{200, 150, false}, ThumbnailCase{200, 267, false},
                    ThumbnailCase{303, 2000, false}, ThumbnailCase{400, 300, true}),
    [](const testing::TestParamInfo<ThumbnailCase>& info) {
        // Names rows by size, for example 400x300.
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

} // namespace
