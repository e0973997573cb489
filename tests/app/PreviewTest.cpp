// The preview (RzListBox1Click) and the wheel over the full-size view, on the main window.
#include "platform/Format.h"
#include "tests/WindowFixtures.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using window_test::FirstPreviewBoxPrefix;
using window_test::SecondPreviewBox;

// The main window over a folder of photos to preview.
class PreviewTest : public window_test::PhotoFolderTest {};

// ---- The preview ------------------------------------------------------------------------------

TEST_F(PreviewTest, PreviewFollowsTheFocusedEntryWhileAnyEntryIsSelected) {
    // The widths are 40, 50, 60 and 70, so each file decodes to a picture of its own.
    for (const char* name : {"0.jpg", "1.jpg", "2.jpg", "3.jpg"})
        WriteJpeg(name, 40 + 10 * (name[0] - '0'), 30);
    ListFolder(photos_);

    ClickEntry(1);
    // A shift-click extends the selection from row 1 to row 3. The memo then names the focused
    // row, which is the last one clicked.
    ClickEntry(3, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(form_->Memo1->Text(), Photo("3.jpg"));

    ClickEntry(2, Qt::ControlModifier); // deselected, but focused: still previewed
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(form_->Memo1->Text(), Photo("2.jpg"));
    EXPECT_TRUE(boxes_.empty());

    ClickEntry(1);
    // The graphic is kept so the test can check it is the same object after the failed preview.
    const TGraphic* shown = form_->Image1->Picture().Graphic();
    // Ctrl-clicking the single selected row leaves nothing selected. The test expects two boxes,
    // an unchanged full-size graphic and a memo still naming 1.jpg.
    ClickEntry(1, Qt::ControlModifier); // the only selected entry: nothing left to preview
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{
                  FirstPreviewBoxPrefix + "Unknown picture file extension (.)", SecondPreviewBox}));
    EXPECT_EQ(form_->Image1->Picture().Graphic(), shown);
    EXPECT_EQ(form_->Memo1->Text(), Photo("1.jpg"));
}

struct PreviewFailure {
    const char* name;
    const char* content; // the file's bytes; null for a valid 90 x 60 JPEG
    std::string widthText;
    std::string firstBox; // after the prefix; %s stands for the file's path
    bool fullSizeChanges;
    bool thumbnailChanges;
    int thumbnailWidth; // of the thumbnail view's new picture, when it changes
};

class PreviewFailureTest : public PreviewTest,
                           public testing::WithParamInterface<PreviewFailure> {};

// a.jpg is previewed first so that a known full-size graphic, thumbnail, status and memo exist.
// The preview of b.jpg then fails at the step each row picks, and each of these is compared after
// the failure.
TEST_P(PreviewFailureTest, ReportsInTwoBoxesAndLeavesWhatTheFailingStepLeft) {
    const PreviewFailure& c = GetParam();
    WriteJpeg("a.jpg", 60, 40);
    if (!c.content)
        WriteJpeg("b.jpg", 90, 60);
    else
        WriteText("b.jpg", c.content);
    ListFolder(photos_);
    ClickEntry(0);
    const TGraphic* fullSize = form_->Image1->Picture().Graphic();
    const TGraphic* thumbnail = form_->Image2->Picture().Graphic();
    const std::string status = form_->StatusBar1->Text();
    // The file is listed and then deleted, so the entry exists but opening it fails.
    if (c.name == std::string("missing"))
        fs::remove(Photo("b.jpg"));
    // The field is set after a.jpg's preview, so only b.jpg's preview reads it.
    form_->Edit1->SetText(c.widthText);

    ClickEntry(1);
    // Any %s in the row's message is replaced by b.jpg's full path.
    const std::string firstBox = Format(c.firstBox.c_str(), Photo("b.jpg").c_str());
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{FirstPreviewBoxPrefix + firstBox, SecondPreviewBox}));
    EXPECT_EQ(form_->Image1->Picture().Graphic() != fullSize, c.fullSizeChanges);
    EXPECT_EQ(form_->Image2->Picture().Graphic() != thumbnail, c.thumbnailChanges);
    if (c.thumbnailChanges) {
        EXPECT_EQ(form_->Image2->Picture().Width(), c.thumbnailWidth) << "no thumbnail";
    }
    EXPECT_EQ(form_->StatusBar1->Text(), status);
    EXPECT_EQ(form_->Memo1->Text(), Photo("a.jpg"));
}

// In the "width" row both views take new graphics and the thumbnail is 90 wide, the JPEG's own
// width, although the field does not parse. In the "empty" row both change and the thumbnail is 0
// wide.
INSTANTIATE_TEST_SUITE_P(
    Steps, PreviewFailureTest,
    testing::Values(
        PreviewFailure{"notjpeg", "not a picture", "200", "JPEG error #53", false, false, 0},
        PreviewFailure{"missing", nullptr, "200",
                       "Cannot open file \"%s\". No such file or directory", false, false, 0},
        PreviewFailure{"width", nullptr, "abc", "'abc' is not a valid integer value", true, true,
                       90},
        PreviewFailure{"empty", "", "200", "JPEG error #42", true, true, 0}),
    testkit::RowName());

// ---- The wheel --------------------------------------------------------------------------------

struct WheelCase {
    const char* name;
    int largest;  // the bar's largest position
    int position; // before the events
    int delta;
    std::vector<int> positions; // after each of two events
};

void PrintTo(const WheelCase& c, std::ostream* os) {
    *os << "largest " << c.largest << " position " << c.position << " delta " << c.delta;
}

class WheelTest : public window_test::WindowTest, public testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, MovesOneIncrementPerEventAndStopsAtBothEnds) {
    const WheelCase& c = GetParam();
    auto tall = std::make_unique<TBitmap>();
    const int visible = form_->ScrollBox1->viewport()->height();
    // Making the picture visible + largest tall gives the bar exactly the largest position the row
    // asks for. The max keeps the height at least 1.
    tall->SetSize(50, std::max(1, visible + c.largest));
    form_->Image1->Picture().SetGraphic(std::move(tall));
    QApplication::processEvents();
    auto& bar = form_->ScrollBox1->VertScrollBar();
    ASSERT_EQ(bar.LargestPosition(), c.largest);
    bar.SetPosition(c.position);
    for (const int expected : c.positions) {
        bool handled = false;
        // Each event moves one increment of 8, whatever the size of a non-zero delta; the sign
        // picks the direction. In "UpTwoNotchesAtOnce", a delta of 240 from 100 gives 92, then 84.
        form_->ScrollBox1MouseWheel(nullptr, Qt::NoModifier, c.delta, QPoint(), handled);
        // The event counts as handled even when the delta is 0 or there is nothing to scroll.
        EXPECT_TRUE(handled);
        EXPECT_EQ(bar.Position(), expected);
    }
}

// Positions are clamped to 0 and to the largest position. 640 plus 8 would be 648, so it stops at
// 645; 5 minus 8 would be -3, so it stops at 0.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, WheelTest,
    testing::Values(WheelCase{"DownStopsAtTheBottom", 645, 640, -120, {645, 645}},
                    WheelCase{"UpStopsAtTheTop", 645, 5, 120, {0, 0}},
                    WheelCase{"UpTwoNotchesAtOnce", 645, 100, 240, {92, 84}},
                    WheelCase{"DownTwoNotchesAtOnce", 645, 100, -240, {108, 116}},
                    WheelCase{"NoTurn", 645, 100, 0, {100, 100}},
                    WheelCase{"NothingToScroll", 0, 0, -120, {0, 0}}),
    testkit::RowName());

} // namespace
