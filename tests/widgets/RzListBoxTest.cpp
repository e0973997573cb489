// TRzListBox: the file list's entries, its selection, and the clicks and keys it reports.
#include "widgets/RzListBox.h"
#include "tests/TestKit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QPoint CentreOf(const QAbstractItemView& view, const QModelIndex& index) {
    return view.visualRect(index).center();
}

class RzListBoxTest : public testing::Test {
protected:
    void SetUp() override {
        list_.resize(300, 300);
        list_.ReplaceAll({"/p/a.jpg", "/p/b.jpg", "/p/\xC5\xC4.jpg", "/p/d.jpg", "/p/e.jpg"});
        list_.OnClick = [this] { ++clicks_; };
        list_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
    }
    void Click(int row, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(list_.viewport(), button, modifiers,
                          CentreOf(list_, list_.model()->index(row, 0)));
    }
    std::vector<int> SelectedRows() const { return testkit::SelectedRows(list_); }

    TRzListBox list_;
    int clicks_ = 0;
};

TEST_F(RzListBoxTest, KeepsEachEntrysBytesAndFocusesTheFirstWithoutSelecting) {
    ASSERT_EQ(list_.Count(), 5);
    EXPECT_EQ(list_.Item(2), "/p/\xC5\xC4.jpg");
    EXPECT_EQ(list_.Item(5), "");
    EXPECT_EQ(list_.ItemIndex(), 0);
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(list_.visualRect(list_.model()->index(1, 0)).top(), 13);
}

TEST_F(RzListBoxTest, ProgramChangesRaiseNoClick) {
    list_.SetSelected(0, true);
    list_.SetSelected(3, true);
    list_.SetItemIndex(4);
    EXPECT_EQ(list_.ItemIndex(), 4);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 3}));
    list_.SetSelected(1, true);
    list_.DeleteSelected();
    EXPECT_EQ(list_.Count(), 2);
    EXPECT_EQ(list_.Item(0), "/p/\xC5\xC4.jpg");
    EXPECT_EQ(list_.Item(1), "/p/e.jpg");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    list_.ReplaceAll({"/q/x.jpg"});
    list_.Clear();
    EXPECT_EQ(list_.ItemIndex(), -1);
    EXPECT_EQ(clicks_, 0);
}

TEST_F(RzListBoxTest, MouseSelectsExtendedAndReportsEveryLeftClickOnAnEntry) {
    Click(1);
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    Click(3, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list_.ItemIndex(), 3);
    Click(2, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list_.ItemIndex(), 2); // focused, not selected
    EXPECT_EQ(clicks_, 3);
    Click(3);
    EXPECT_EQ(SelectedRows(), std::vector<int>{3});
    EXPECT_EQ(clicks_, 4);
}

// The platform sends press, release, double click, release; the double click stands for the
// second press.
TEST_F(RzListBoxTest, SecondPressOfADoubleClickIsAClick) {
    const auto doubleClick = [this](QPoint at, Qt::KeyboardModifiers modifiers = {},
                                    Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(list_.viewport(), button, modifiers, at);
        QTest::mouseDClick(list_.viewport(), button, modifiers, at);
        QTest::mouseRelease(list_.viewport(), button, modifiers, at);
    };
    const auto centre = [this](int row) { return CentreOf(list_, list_.model()->index(row, 0)); };
    Click(0);
    doubleClick(centre(2), Qt::ControlModifier); // toggled on, then off again
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(list_.ItemIndex(), 2);
    EXPECT_EQ(clicks_, 3);
    Click(1);
    doubleClick(centre(3), Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(clicks_, 6);
    doubleClick(centre(2));
    EXPECT_EQ(SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(clicks_, 8);
    doubleClick(centre(4), {}, Qt::RightButton);
    doubleClick(QPoint(10, 290));
    EXPECT_EQ(SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(clicks_, 8);
}

TEST_F(RzListBoxTest, RightClicksAndEmptySpaceLeaveTheSelection) {
    Click(1);
    Click(2, Qt::ShiftModifier);
    clicks_ = 0;
    QSignalSpy menuRequests(&list_, &QWidget::customContextMenuRequested);
    Click(4, {}, Qt::RightButton);
    const QPoint onEntry = CentreOf(list_, list_.model()->index(4, 0));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, onEntry,
                           list_.viewport()->mapToGlobal(onEntry));
    QApplication::sendEvent(list_.viewport(), &menu);
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, QPoint(10, 290));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2}));
    EXPECT_EQ(menuRequests.count(), 1);
    EXPECT_EQ(clicks_, 0);
}

TEST_F(RzListBoxTest, LongEntriesShowNoHorizontalScrollBar) {
    list_.ReplaceAll({"/p/" + std::string(200, 'x') + ".jpg"});
    QApplication::processEvents();
    EXPECT_FALSE(list_.horizontalScrollBar()->isVisible());
}

TEST_F(RzListBoxTest, TheHintOfALongEntryLiesOverItAndPassesClicksOn) {
    list_.ReplaceAll({"/p/a.jpg", "/p/" + std::string(100, 'x') + ".jpg"});
    QApplication::processEvents();
    auto restOn = [&](int row) {
        const QPoint at = list_.visualRect(list_.model()->index(row, 0)).center();
        QHelpEvent rest(QEvent::ToolTip, at, list_.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list_.viewport(), &rest);
    };
    auto shownHint = []() -> QWidget* {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->windowType() == Qt::ToolTip && window->isVisible())
                return window;
        }
        return nullptr;
    };
    restOn(0);
    EXPECT_EQ(shownHint(), nullptr) << "an entry that fits needs no hint";

    restOn(1);
    QWidget* hint = shownHint();
    ASSERT_NE(hint, nullptr);
    const QRect entry = list_.visualRect(list_.model()->index(1, 0));
    EXPECT_EQ(hint->geometry().topLeft(), list_.viewport()->mapToGlobal(entry.topLeft()));
    EXPECT_EQ(hint->height(), entry.height());
    EXPECT_GT(hint->width(), list_.viewport()->width());

    const int clicksBefore = clicks_;
    QTest::mouseClick(hint, Qt::LeftButton, {}, QPoint(5, entry.height() / 2));
    EXPECT_EQ(list_.SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(clicks_, clicksBefore + 1);
    EXPECT_EQ(shownHint(), nullptr);

    restOn(1);
    ASSERT_NE(shownHint(), nullptr);
    const QPoint away = list_.visualRect(list_.model()->index(0, 0)).center();
    QMouseEvent move(QEvent::MouseMove, away, list_.viewport()->mapToGlobal(away), Qt::NoButton,
                     Qt::NoButton, {});
    QApplication::sendEvent(list_.viewport(), &move);
    EXPECT_EQ(shownHint(), nullptr) << "the pointer left the entry";
}

TEST_F(RzListBoxTest, NavigationKeysReportChangesButTypeToFindDoesNot) {
    Click(0);
    clicks_ = 0;
    QTest::keyClick(&list_, Qt::Key_Up); // already at the top: nothing changes
    EXPECT_EQ(clicks_, 0);
    QTest::keyClick(&list_, Qt::Key_Down);
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    QTest::keyClick(&list_, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3, 4}));
    QTest::keyClick(&list_, Qt::Key_Home);
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(clicks_, 3);
    QTest::keyClicks(&list_, "/p/d");
    EXPECT_EQ(list_.ItemIndex(), 3);
    EXPECT_EQ(clicks_, 3);
}

} // namespace
