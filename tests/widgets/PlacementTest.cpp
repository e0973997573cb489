// Placement: the window centred on the desktop.
#include "widgets/Placement.h"

#include <QPoint>
#include <QSize>

#include <gtest/gtest.h>

#include <string>

namespace {

struct DesktopCase {
    QSize virtualDesktop;
    QPoint primaryTopLeft; // global: X11 counts from the virtual desktop's corner
    QPoint position;
};

class DesktopCenterTest : public testing::TestWithParam<DesktopCase> {};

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
        const DesktopCase& c = info.param;
        return std::to_string(c.virtualDesktop.width()) + "x" +
               std::to_string(c.virtualDesktop.height()) + "PrimaryAt" +
               std::to_string(c.primaryTopLeft.x());
    });

} // namespace
