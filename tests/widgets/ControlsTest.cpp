// The controls' shared rules: captions wrapped at spaces, and the window centred on the desktop.
#include "widgets/Controls.h"

#include <QFontMetrics>
#include <QPoint>
#include <QSize>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

// WrapAtSpaces breaks only at spaces while words fit, so joining with one space restores the
// caption, and no line is wider than 140 pixels.
TEST(ControlsTest, ButtonCaptionWrapsAtSpacesAndCutsOnlyOverlongWords) {
    QFont font = WindowFont();
    const QFontMetrics metrics(font);
    const QString caption = QString::fromUtf8("批量生成缩略图 [到当前文件夹] 带后缀 缩图");
    const QStringList lines = WrapAtSpaces(caption, metrics, 140);
    EXPECT_GE(lines.size(), 2);
    EXPECT_EQ(lines.join(QLatin1Char(' ')), caption);
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 140) << line.toStdString();

    // Four a's wide: ten a's become 4, 4 and 2 letters, and " b" fits after the last piece.
    const QStringList cut = WrapAtSpaces(QStringLiteral("aaaaaaaaaa b"), metrics,
                                         metrics.horizontalAdvance(QStringLiteral("aaaa")));
    EXPECT_EQ(cut, (QStringList{"aaaa", "aaaa", "aa b"}));
}

// One screen layout: the virtual desktop's size, the primary screen's corner and the frame's
// expected top-left.
struct DesktopCase {
    QSize virtualDesktop;
    QPoint primaryTopLeft; // global: X11 counts from the virtual desktop's corner
    QPoint position;
};

class DesktopCenterTest : public testing::TestWithParam<DesktopCase> {};

// The expected positions are half the spare room, rounded down, from the primary's corner: (1024 −
// 959) / 2 = 32 and (768 − 646) / 2 = 61. On 2560×1024 this gives 800, 189, plus 1280 when the
// primary starts at x 1280. An 800×600 desktop, smaller than the frame, gives 0, 0.
TEST_P(DesktopCenterTest, CentresTheFrameOnTheVirtualDesktopFromThePrimaryCorner) {
    const DesktopCase& c = GetParam();
    EXPECT_EQ(DesktopCenterPosition(c.virtualDesktop, c.primaryTopLeft, QSize(959, 646)),
              c.position);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DesktopCenterTest,
    testing::Values(
        DesktopCase{{1024, 768}, {0, 0}, {32, 61}}, DesktopCase{{800, 600}, {0, 0}, {0, 0}},
        DesktopCase{{2560, 1024}, {0, 0}, {800, 189}},
        // The second screen left of the primary: still 800, 189 from the primary's corner.
        DesktopCase{{2560, 1024}, {1280, 0}, {2080, 189}}),
    [](const testing::TestParamInfo<DesktopCase>& info) {
        // Names each case by desktop size and the primary's x, for example
        // "2560x1024PrimaryAt1280", so the two 2560×1024 cases stay distinct.
        const DesktopCase& c = info.param;
        return std::to_string(c.virtualDesktop.width()) + "x" +
               std::to_string(c.virtualDesktop.height()) + "PrimaryAt" +
               std::to_string(c.primaryTopLeft.x());
    });

} // namespace
