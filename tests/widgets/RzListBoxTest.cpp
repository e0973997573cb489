// TRzListBox: the file list's entries, its selection, and the clicks and keys it reports.
#include "widgets/RzListBox.h"
#include "tests/TestKit.h"
#include "widgets/Look.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Centre of the entry's rectangle in viewport coordinates, where the tests press the mouse.
QPoint CentreOf(const QAbstractItemView& view, const QModelIndex& index) {
    return view.visualRect(index).center();
}

class RzListBoxTest : public testing::Test {
protected:
    // Five entries, the third holding raw non-ASCII bytes. The list is shown and exposed before
    // each test, so visual rectangles and mouse events fall on rows that are really drawn.
    void SetUp() override {
        list_.resize(300, 300);
        list_.ReplaceAll({"/p/a.jpg", "/p/b.jpg", "/p/\xC5\xC4.jpg", "/p/d.jpg", "/p/e.jpg"});
        // Each OnClick adds to clicks_, and the tests compare that count to see which actions
        // count as a click.
        list_.OnClick = [this] { ++clicks_; };
        list_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
    }
    // Clicks the centre of entry `row` on the viewport, which receives the list's mouse events.
    void Click(int row, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(list_.viewport(), button, modifiers,
                          CentreOf(list_, list_.model()->index(row, 0)));
    }
    std::vector<int> SelectedRows() const { return testkit::SelectedRows(list_); }
    // Rests the pointer on entry `row` as long as it takes a hint to show.
    void RestOn(int row) {
        const QPoint at = list_.visualRect(list_.model()->index(row, 0)).center();
        // Sends the tooltip event the platform sends after the pointer rests, so the hint shows at
        // once without a delay.
        QHelpEvent rest(QEvent::ToolTip, at, list_.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list_.viewport(), &rest);
    }
    // Returns the visible tooltip window among the top-level widgets, or nullptr when no hint is
    // shown.
    static QWidget* ShownHint() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->windowType() == Qt::ToolTip && window->isVisible())
                return window;
        }
        return nullptr;
    }

    TRzListBox list_;
    int clicks_ = 0;
};

// Item past the end (index 5 of 5 entries) gives an empty string. Rows are 13 pixels high, so row
// 1 starts at y 13.
TEST_F(RzListBoxTest, KeepsEachEntrysBytesAndFocusesTheFirstWithoutSelecting) {
    ASSERT_EQ(list_.Count(), 5);
    EXPECT_EQ(list_.Item(2), "/p/\xC5\xC4.jpg");
    EXPECT_EQ(list_.Item(5), "");
    EXPECT_EQ(list_.ItemIndex(), 0);
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(list_.visualRect(list_.model()->index(1, 0)).top(), 13);
}

// SetItemIndex moves the focus to 4 and leaves the selection {0, 3} alone. Adding row 1 and
// deleting the selection leaves old rows 2 and 4, with no override cursor left set. None of these
// program calls raises OnClick.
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

// Shift extends from anchor row 1 to row 3, and Ctrl toggles row 2 off while moving the focus onto
// it. Each left click on an entry adds one click, whatever it does to the selection.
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
    // mouseClick gives a press and a release, then mouseDClick and one more release stand for the
    // second press and release, in the order the platform delivers them.
    const auto doubleClick = [this](QPoint at, Qt::KeyboardModifiers modifiers = {},
                                    Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(list_.viewport(), button, modifiers, at);
        QTest::mouseDClick(list_.viewport(), button, modifiers, at);
        QTest::mouseRelease(list_.viewport(), button, modifiers, at);
    };
    const auto centre = [this](int row) { return CentreOf(list_, list_.model()->index(row, 0)); };
    Click(0);
    // The press toggles row 2 on and the double click toggles it off again; together they take
    // clicks_ from 1 to 3.
    doubleClick(centre(2), Qt::ControlModifier); // toggled on, then off again
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(list_.ItemIndex(), 2);
    EXPECT_EQ(clicks_, 3);
    Click(1);
    // Shift from anchor row 1 selects rows 1 to 3 at both presses, which takes clicks_ from 4 to
    // 6.
    doubleClick(centre(3), Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(clicks_, 6);
    // A plain double click leaves only row 2 selected, which brings clicks_ to 8.
    doubleClick(centre(2));
    EXPECT_EQ(SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(clicks_, 8);
    // A right double click, and a left one in the empty space below the five 13-pixel rows, change
    // nothing and add no click.
    doubleClick(centre(4), {}, Qt::RightButton);
    doubleClick(QPoint(10, 290));
    EXPECT_EQ(SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(clicks_, 8);
}

// A right click neither changes the selection {1, 2} nor counts as a click. The context menu event
// becomes one customContextMenuRequested signal, and a left click in empty space keeps the
// selection too.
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

// One key for the menu test: a name for the output, the key, its modifiers, and whether it must
// raise customContextMenuRequested.
struct MenuKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool requestsMenu;
};

void PrintTo(const MenuKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuKeyTest : public RzListBoxTest, public testing::WithParamInterface<MenuKeyCase> {};

// Shift+F10 asks for the menu at the focused entry's centre and changes nothing in the list; F10
// with other modifiers does nothing at all.
TEST_P(MenuKeyTest, AsksForTheMenuAtTheFocusedEntry) {
    // Selection {1, 3} with the focus on row 3, so the requested point can be checked against row
    // 3's centre.
    Click(1);
    Click(3, Qt::ControlModifier);
    clicks_ = 0;
    QSignalSpy menuRequests(&list_, &QWidget::customContextMenuRequested);
    QTest::keyClick(&list_, GetParam().key, GetParam().modifiers);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list_.ItemIndex(), 3);
    EXPECT_EQ(clicks_, 0);
    // For keys that request nothing, only the unchanged state and the absence of the signal are
    // checked.
    if (!GetParam().requestsMenu) {
        EXPECT_EQ(menuRequests.count(), 0);
        return;
    }
    ASSERT_EQ(menuRequests.count(), 1);
    // The signal carries a point in viewport coordinates, the same space CentreOf returns.
    EXPECT_EQ(menuRequests[0][0].toPoint(), CentreOf(list_, list_.model()->index(3, 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeyTest,
    testing::Values(MenuKeyCase{"ShiftF10", Qt::Key_F10, Qt::ShiftModifier, true},
                    MenuKeyCase{"F10", Qt::Key_F10, Qt::NoModifier, false},
                    MenuKeyCase{"CtrlShiftF10", Qt::Key_F10,
                                Qt::ControlModifier | Qt::ShiftModifier, false},
                    MenuKeyCase{"ShiftF9", Qt::Key_F9, Qt::ShiftModifier, false}),
    testkit::RowName());

// Even a 200-character name leaves the horizontal scroll bar hidden. processEvents lets the layout
// update before the check.
TEST_F(RzListBoxTest, LongEntriesShowNoHorizontalScrollBar) {
    list_.ReplaceAll({"/p/" + std::string(200, 'x') + ".jpg"});
    QApplication::processEvents();
    EXPECT_FALSE(list_.horizontalScrollBar()->isVisible());
}

// A hint appears only for an entry wider than the viewport. It lies exactly over the entry, at the
// entry's global top-left and with its height, and reaches past the viewport's width.
TEST_F(RzListBoxTest, TheHintOfALongEntryLiesOverItAndPassesClicksOn) {
    list_.ReplaceAll({"/p/a.jpg", "/p/" + std::string(100, 'x') + ".jpg"});
    QApplication::processEvents();
    RestOn(0);
    EXPECT_EQ(ShownHint(), nullptr) << "an entry that fits needs no hint";

    RestOn(1);
    QWidget* hint = ShownHint();
    ASSERT_NE(hint, nullptr);
    const QRect entry = list_.visualRect(list_.model()->index(1, 0));
    EXPECT_EQ(hint->geometry().topLeft(), list_.viewport()->mapToGlobal(entry.topLeft()));
    EXPECT_EQ(hint->height(), entry.height());
    EXPECT_GT(hint->width(), list_.viewport()->width());

    const int clicksBefore = clicks_;
    // A click on the hint acts on the entry beneath it: it selects row 1, raises OnClick once and
    // hides the hint.
    QTest::mouseClick(hint, Qt::LeftButton, {}, QPoint(5, entry.height() / 2));
    EXPECT_EQ(list_.SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(clicks_, clicksBefore + 1);
    EXPECT_EQ(ShownHint(), nullptr);

    RestOn(1);
    ASSERT_NE(ShownHint(), nullptr);
    const QPoint away = list_.visualRect(list_.model()->index(0, 0)).center();
    // Moving the pointer onto another entry must hide the hint.
    QMouseEvent move(QEvent::MouseMove, away, list_.viewport()->mapToGlobal(away), Qt::NoButton,
                     Qt::NoButton, {});
    QApplication::sendEvent(list_.viewport(), &move);
    EXPECT_EQ(ShownHint(), nullptr) << "the pointer left the entry";
}

// Records the text of every entry the list draws, cut to the entry's width as the list's own
// option asks: what the list really paints.
class DrawnEntries : public QProxyStyle {
public:
    // Only item-view items are recorded. Their text is elided with the option's own font, elide
    // mode and width, which is what the list paints, and then normal drawing goes on.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* entry = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (element == CE_ItemViewItem && entry)
            drawn.append(entry->fontMetrics.elidedText(entry->text, entry->textElideMode,
                                                       entry->rect.width()));
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // mutable because drawControl is const.
    mutable QStringList drawn;
};

// At 150 pixels wide, both long paths begin with the ellipsis and keep their file names, the GBK
// one decoded. The short entry is drawn whole.
TEST_F(RzListBoxTest, EntriesThatDoNotFitLoseTheirStartSoTheFileNameShows) {
    const std::string folder = "/home/user/Desktop/" + std::string(60, 'x');
    list_.ReplaceAll({"/p/a.jpg", folder + "/IMG_0001.jpg", folder + "/\xB2\xE2\xCA\xD4.jpg"});
    list_.resize(150, 100);
    DrawnEntries style;
    // The style is set for one grab only and reset afterwards, so the list never points at the
    // local style once it is destroyed.
    list_.setStyle(&style);
    list_.viewport()->grab();
    list_.setStyle(nullptr);
    ASSERT_EQ(style.drawn.size(), 3);
    EXPECT_EQ(style.drawn[0], "/p/a.jpg");
    const QString ellipsis(QChar(0x2026));
    EXPECT_EQ(style.drawn[1].left(1), ellipsis);
    EXPECT_TRUE(style.drawn[1].endsWith("x/IMG_0001.jpg")) << style.drawn[1].toStdString();
    EXPECT_EQ(style.drawn[2].left(1), ellipsis);
    EXPECT_TRUE(style.drawn[2].endsWith(QString::fromUtf8("x/测试.jpg")))
        << style.drawn[2].toStdString();
}

// Item returns the stored bytes while the shown text is decoded. The hint's accessibleName carries
// the whole decoded path.
TEST_F(RzListBoxTest, ShowsAGbkNameDecodedInItsEntryAndHintAndKeepsItsBytes) {
    const std::string folder = "/home/用户/" + std::string(60, 'x');
    const std::string gbk = folder + "/\xB2\xE2\xCA\xD4.jpg"; // 测试.jpg in GBK
    const QString shown = QString::fromUtf8(folder + "/测试.jpg");
    list_.ReplaceAll({gbk});
    EXPECT_EQ(list_.Item(0), gbk);
    EXPECT_EQ(list_.item(0)->text(), shown);
    RestOn(0);
    QWidget* hint = ShownHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->accessibleName(), shown) << "the hint shows the whole path";
}

// Down, Shift+End and Home each change the selection and count once, making 3. Up at the top
// changes nothing and counts nothing. Typing "/p/d" finds row 3 by its text without a click.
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

// One focus case, named for the test output.
struct FocusCase {
    std::string name;
    bool empty;   // the list holds no entry
    bool focused; // the list has the keyboard
};

class FocusMarkTest : public RzListBoxTest, public testing::WithParamInterface<FocusCase> {};

// A user of the keyboard sees where it is: the focused list shows the window's dotted focus mark
// along its first row, on its focused entry or, empty, where that entry would stand.
TEST_P(FocusMarkTest, ShowsTheFocusMarkOnlyWithTheFocus) {
    // A second shown window takes the activation and focus in the unfocused cases.
    QWidget other;
    other.show();
    if (GetParam().empty)
        list_.Clear();
    QWidget* focused = GetParam().focused ? static_cast<QWidget*>(&list_) : &other;
    focused->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(focused));
    // Focus is given with the tab reason, as a keyboard user would give it.
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(list_.hasFocus(), GetParam().focused);
    const QImage shown = list_.viewport()->grab().toImage();
    // The mark's left edge, down the first row: the text's colour every second pixel.
    const QRgb mark = SystemColor(TSystemColor::clWindowText).rgb();
    int marked = 0;
    // Rows 1 to 11 at x 0 are checked. A dotted mark colours about every second pixel there, so
    // more than 2 matches means the mark is drawn.
    for (int y = 1; y < 12; ++y)
        marked += shown.pixel(0, y) == mark ? 1 : 0;
    EXPECT_EQ(marked > 2, GetParam().focused) << marked;
}

INSTANTIATE_TEST_SUITE_P(Lists, FocusMarkTest,
                         testing::Values(FocusCase{"EmptyFocused", true, true},
                                         FocusCase{"EmptyUnfocused", true, false},
                                         FocusCase{"EntriesFocused", false, true},
                                         FocusCase{"EntriesUnfocused", false, false}),
                         testkit::RowName());

} // namespace
