/*
 * Drives three widgets with real mouse, key, tooltip and context-menu events on windows that are
 * shown: the list box of file paths, the folder tree rooted at the desktop, and the modal folder
 * dialog built on that tree. Each fixture includes a name whose bytes are not valid UTF-8, and the
 * tests check that the widgets hand those bytes back unchanged. The tests also count every OnClick
 * the widgets raise, so user actions and program changes can be told apart. The tree and dialog
 * fixtures work in a temporary home folder with a desktop. The dialog is answered from a
 * zero-delay timer that fires inside its modal loop.
 */
#include "platform/UserFolders.h"
#include "tests/TestKit.h"
#include "widgets/FolderDialog.h"
#include "widgets/Look.h"
#include "widgets/RzListBox.h"
#include "widgets/ShellTreeView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Returns the centre of the row's visual rectangle in viewport coordinates; the tests aim their
// clicks here.
QPoint CentreOf(const QAbstractItemView& view, const QModelIndex& index) {
    return view.visualRect(index).center();
}

class RzListBoxTest : public testing::Test {
protected:
    // Five entries, one with bytes that are not UTF-8. OnClick only counts, so each test compares
    // clicks_ with the number of user actions that should be reported.
    void SetUp() override {
        list_.resize(300, 300);
        list_.ReplaceAll({"/p/a.jpg", "/p/b.jpg", "/p/\xC5\xC4.jpg", "/p/d.jpg", "/p/e.jpg"});
        list_.OnClick = [this] { ++clicks_; };
        list_.show();
        // Waits until the window is exposed, so mouse events land on rows that are laid out.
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
    // An index past the end gives an empty string instead of failing.
    EXPECT_EQ(list_.Item(5), "");
    // After ReplaceAll the first entry has the focus while nothing is selected.
    EXPECT_EQ(list_.ItemIndex(), 0);
    EXPECT_TRUE(SelectedRows().empty());
    // Rows are 13 pixels high, so the second row's top is at 13.
    EXPECT_EQ(list_.visualRect(list_.model()->index(1, 0)).top(), 13);
}

TEST_F(RzListBoxTest, ProgramChangesRaiseNoClick) {
    list_.SetSelected(0, true);
    list_.SetSelected(3, true);
    list_.SetItemIndex(4);
    EXPECT_EQ(list_.ItemIndex(), 4);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 3}));
    list_.SetSelected(1, true);
    // DeleteSelected removes rows 0, 1 and 3, which leaves the third and fifth entries in their
    // order.
    list_.DeleteSelected();
    EXPECT_EQ(list_.Count(), 2);
    EXPECT_EQ(list_.Item(0), "/p/\xC5\xC4.jpg");
    EXPECT_EQ(list_.Item(1), "/p/e.jpg");
    // Deleting leaves no override cursor set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    list_.ReplaceAll({"/q/x.jpg"});
    list_.Clear();
    // Clear leaves no focused entry.
    EXPECT_EQ(list_.ItemIndex(), -1);
    EXPECT_EQ(clicks_, 0);
}

TEST_F(RzListBoxTest, MouseSelectsExtendedAndReportsEveryLeftClickOnAnEntry) {
    Click(1);
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    // Shift extends the selection from the last clicked row 1 to row 3.
    Click(3, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list_.ItemIndex(), 3);
    // Ctrl deselects row 2 and still moves the focus onto it.
    Click(2, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list_.ItemIndex(), 2); // focused, not selected
    // Each of the three left clicks on an entry counts, whatever its modifiers.
    EXPECT_EQ(clicks_, 3);
    // A plain click replaces the whole selection.
    Click(3);
    EXPECT_EQ(SelectedRows(), std::vector<int>{3});
    EXPECT_EQ(clicks_, 4);
}

// The platform sends press, release, double click, release; the double click stands for the
// second press.
TEST_F(RzListBoxTest, SecondPressOfADoubleClickIsAClick) {
    // Sends what the platform sends for a double click: press and release, then the double-click
    // event, then the second release.
    const auto doubleClick = [this](QPoint at, Qt::KeyboardModifiers modifiers = {},
                                    Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(list_.viewport(), button, modifiers, at);
        QTest::mouseDClick(list_.viewport(), button, modifiers, at);
        QTest::mouseRelease(list_.viewport(), button, modifiers, at);
    };
    const auto centre = [this](int row) { return CentreOf(list_, list_.model()->index(row, 0)); };
    Click(0);
    // Ctrl toggles row 2 twice. The double click adds two clicks, and Click(0) before it makes
    // three.
    doubleClick(centre(2), Qt::ControlModifier); // toggled on, then off again
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(list_.ItemIndex(), 2);
    EXPECT_EQ(clicks_, 3);
    Click(1);
    // The Shift range from row 1 to row 3 survives the repeated press. Clicks go from 3 to 4 with
    // Click(1), then to 6.
    doubleClick(centre(3), Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(clicks_, 6);
    // A plain double click on row 2 selects that row alone and adds two clicks.
    doubleClick(centre(2));
    EXPECT_EQ(SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(clicks_, 8);
    // Right-button double clicks, and double clicks below the last row (rows end at 65, the point
    // is at 290), count nothing and leave the selection alone.
    doubleClick(centre(4), {}, Qt::RightButton);
    doubleClick(QPoint(10, 290));
    EXPECT_EQ(SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(clicks_, 8);
}

TEST_F(RzListBoxTest, RightClicksAndEmptySpaceLeaveTheSelection) {
    Click(1);
    Click(2, Qt::ShiftModifier);
    // Reset after the two setup clicks, so only what follows is counted.
    clicks_ = 0;
    QSignalSpy menuRequests(&list_, &QWidget::customContextMenuRequested);
    // A right click on an entry neither selects it nor counts as a click.
    Click(4, {}, Qt::RightButton);
    const QPoint onEntry = CentreOf(list_, list_.model()->index(4, 0));
    // The context-menu event is sent directly, as the platform would after the right click. The
    // list reports it once through customContextMenuRequested.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, onEntry,
                           list_.viewport()->mapToGlobal(onEntry));
    QApplication::sendEvent(list_.viewport(), &menu);
    // A left click below the last row leaves rows 1 and 2 selected.
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, QPoint(10, 290));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2}));
    EXPECT_EQ(menuRequests.count(), 1);
    EXPECT_EQ(clicks_, 0);
}

TEST_F(RzListBoxTest, LongEntriesShowNoHorizontalScrollBar) {
    list_.ReplaceAll({"/p/" + std::string(200, 'x') + ".jpg"});
    // Lets the pending layout run before the scroll bar is checked.
    QApplication::processEvents();
    EXPECT_FALSE(list_.horizontalScrollBar()->isVisible());
}

TEST_F(RzListBoxTest, TheHintOfALongEntryLiesOverItAndPassesClicksOn) {
    list_.ReplaceAll({"/p/a.jpg", "/p/" + std::string(100, 'x') + ".jpg"});
    QApplication::processEvents();
    // Sends the tooltip help event that a resting pointer would cause at the row's centre.
    auto restOn = [&](int row) {
        const QPoint at = list_.visualRect(list_.model()->index(row, 0)).center();
        QHelpEvent rest(QEvent::ToolTip, at, list_.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list_.viewport(), &rest);
    };
    // Finds the hint as a visible top-level window of tooltip type.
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
    // The hint covers the entry exactly: the same global top-left and the same height. It is wider
    // than the viewport, so the whole path shows.
    EXPECT_EQ(hint->geometry().topLeft(), list_.viewport()->mapToGlobal(entry.topLeft()));
    EXPECT_EQ(hint->height(), entry.height());
    EXPECT_GT(hint->width(), list_.viewport()->width());

    const int clicksBefore = clicks_;
    // A click on the hint goes on to the entry under it: row 1 is selected, one click is counted
    // and the hint closes.
    QTest::mouseClick(hint, Qt::LeftButton, {}, QPoint(5, entry.height() / 2));
    EXPECT_EQ(list_.SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(clicks_, clicksBefore + 1);
    EXPECT_EQ(shownHint(), nullptr);

    restOn(1);
    ASSERT_NE(shownHint(), nullptr);
    const QPoint away = list_.visualRect(list_.model()->index(0, 0)).center();
    // Moving the mouse onto another row closes the hint.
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
    // Shift+End extends the selection from row 1 to the last row.
    QTest::keyClick(&list_, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3, 4}));
    QTest::keyClick(&list_, Qt::Key_Home);
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    // Down, Shift+End and Home each count as one click.
    EXPECT_EQ(clicks_, 3);
    // Typing "/p/d" moves the focus to "/p/d.jpg" at row 3 without counting a click.
    QTest::keyClicks(&list_, "/p/d");
    EXPECT_EQ(list_.ItemIndex(), 3);
    EXPECT_EQ(clicks_, 3);
}

// The tree over a home folder of the test's own, with a desktop folder holding a few subfolders.
class ShellTreeViewTest : public testing::Test {
protected:
    // Creates three visible folders and one hidden folder under the desktop; the last visible one
    // has a name that is not UTF-8. The plain file next to them must not appear as a node.
    void SetUp() override {
        for (const char* name :
             {"Desktop/b", "Desktop/A/inner", "Desktop/.hidden", "Desktop/\xC5\xC4"})
            fs::create_directories(home_ + "/" + name);
        std::ofstream(desktop_ + "/file.txt") << "x";
        // The tree is built only after the folders exist, so the desktop, expanded at the start,
        // already lists them.
        tree_.emplace();
        tree_->resize(300, 400);
        // Records the path that is selected at the moment of each reported click.
        tree_->OnClick = [this] { clickedPaths_.push_back(tree_->Path()); };
        tree_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&*tree_));
    }
    // The tree is destroyed here, before the fixture's members, the temporary home among them.
    void TearDown() override { tree_.reset(); }
    QTreeWidgetItem* Top() const { return tree_->topLevelItem(0); }
    QRect RectOf(QTreeWidgetItem* node) const { return tree_->visualItemRect(node); }
    void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(tree_->viewport(), button, {}, at);
    }

    testkit::TemporaryHome homeFolder_;
    // These members are initialised in declaration order, so homeFolder_ already exists when they
    // are.
    const std::string home_ = homeFolder_.Path();
    const std::string desktop_ = homeFolder_.MakeFolder("Desktop");
    std::optional<TShellTreeView> tree_;
    std::vector<std::string> clickedPaths_;
};

TEST_F(ShellTreeViewTest, StartsWithTheDesktopExpandedAndSelected) {
    ASSERT_EQ(tree_->topLevelItemCount(), 1);
    EXPECT_EQ(Top()->text(0), QString::fromUtf8("桌面"));
    EXPECT_TRUE(Top()->isExpanded());
    EXPECT_EQ(tree_->Path(), desktop_);
    QStringList labels;
    for (int i = 0; i < Top()->childCount(); ++i)
        labels << Top()->child(i)->text(0);
    // The desktop's children are the login name's home folder, the computer, then "A", "b" and the
    // name that is not UTF-8. The hidden folder and the plain file are left out. Labels are
    // decoded from the raw bytes.
    EXPECT_EQ(labels,
              (QStringList{QFile::decodeName(QByteArray::fromStdString(LoginName())),
                           QString::fromUtf8("计算机"), "A", "b", QFile::decodeName("\xC5\xC4")}));
    EXPECT_TRUE(tree_->SelectPath(home_));
    EXPECT_EQ(tree_->Path(), home_);
    EXPECT_TRUE(tree_->SelectPath("/"));
    EXPECT_EQ(tree_->Path(), "/");
    // A trailing slash is accepted and dropped from Path().
    EXPECT_TRUE(tree_->SelectPath(desktop_ + "/\xC5\xC4/"));
    EXPECT_EQ(tree_->Path(), desktop_ + "/\xC5\xC4");
    // The desktop is also reachable through the home node, but the match found is the child of the
    // desktop node.
    EXPECT_EQ(Top()->child(4), tree_->currentItem()); // found below the desktop, not below home
}

TEST_F(ShellTreeViewTest, ReadsSubfoldersOnceOnFirstExpansion) {
    fs::create_directories(desktop_ + "/A/before");
    EXPECT_TRUE(tree_->SelectPath(desktop_ + "/A/before"));
    fs::create_directories(desktop_ + "/A/after");
    // "after" was created after A's subfolders were read, so it is not found. The hidden folder is
    // not listed either.
    EXPECT_FALSE(tree_->SelectPath(desktop_ + "/A/after"));
    EXPECT_FALSE(tree_->SelectPath(desktop_ + "/.hidden"));
    // Failed selections keep the last successful one, and SelectPath raises no OnClick.
    EXPECT_EQ(tree_->Path(), desktop_ + "/A/before");
    EXPECT_TRUE(clickedPaths_.empty());
}

TEST_F(ShellTreeViewTest, CollapsingAnAncestorSelectsIt) {
    ASSERT_TRUE(tree_->SelectPath(desktop_ + "/A/inner"));
    // Child 2 is "A". Collapsing it while its child "inner" is selected moves the selection to
    // "A".
    tree_->collapseItem(Top()->child(2));
    EXPECT_EQ(tree_->Path(), desktop_ + "/A");
}

TEST_F(ShellTreeViewTest, EveryLeftClickIsReportedAfterItIsHandled) {
    QTreeWidgetItem* folderA = Top()->child(2);
    QTreeWidgetItem* folderB = Top()->child(3);
    Click(RectOf(folderB).center());
    EXPECT_EQ(clickedPaths_, std::vector<std::string>{desktop_ + "/b"});

    // The expand button of "A" lies in the indentation left of its label.
    Click(QPoint(RectOf(folderA).left() - tree_->indentation() / 2, RectOf(folderA).center().y()));
    // The expand button and the empty space each count as clicks and report the still-selected
    // "b", which makes three records.
    EXPECT_TRUE(folderA->isExpanded());
    Click(QPoint(5, tree_->viewport()->height() - 5)); // empty space
    EXPECT_EQ(clickedPaths_, std::vector<std::string>(3, desktop_ + "/b"));

    // A right click and a key press report nothing. Down moves the selection from "b" to the next
    // sibling, the folder whose name is not UTF-8.
    Click(RectOf(folderA).center(), Qt::RightButton);
    QTest::keyClick(&*tree_, Qt::Key_Down);
    EXPECT_EQ(clickedPaths_.size(), 3u);
    EXPECT_EQ(tree_->Path(), desktop_ + "/\xC5\xC4");
}

TEST_F(ShellTreeViewTest, ShowsExpandButtonsOnlyWhereFoldersHaveSubfoldersAndLinesBetweenNodes) {
    QTreeWidgetItem* folderA = Top()->child(2);
    QTreeWidgetItem* folderB = Top()->child(3);
    // Clicks in the indentation where each folder's expand button would be.
    for (QTreeWidgetItem* folder : {folderA, folderB})
        Click(
            QPoint(RectOf(folder).left() - tree_->indentation() / 2, RectOf(folder).center().y()));
    EXPECT_TRUE(folderA->isExpanded());
    EXPECT_FALSE(folderB->isExpanded()) << "a folder without subfolders has no expand button";

    // A dotted line runs down the column of the desktop's children, from its first child to its
    // last.
    const QImage shown = tree_->viewport()->grab().toImage();
    // The line colour is the button-shadow system colour. x is the middle of the first indentation
    // column, where the branch line of the desktop's children runs.
    const QColor line = SystemColor(TSystemColor::clBtnShadow);
    const int x = tree_->indentation() / 2;
    auto lineRows = [&](int top, int bottom) {
        int rows = 0;
        for (int y = top; y <= bottom; ++y)
            rows += shown.pixelColor(x, y).rgb() == line.rgb();
        return rows;
    };
    // Asks for more line-coloured pixels than a quarter of the span, which tolerates a dotted
    // pattern.
    EXPECT_GT(lineRows(RectOf(Top()->child(0)).top(), RectOf(Top()->child(4)).center().y()),
              RectOf(Top()->child(4)).bottom() / 4);
}

TEST_F(ShellTreeViewTest, HighlightsTheSelectionOnlyWhileItHasTheFocus) {
    tree_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*tree_));
    // Right of the label, inside the highlighted rectangle of the selected desktop node.
    const QPoint probe(RectOf(Top()).right() - 1, RectOf(Top()).center().y());
    const QColor base = tree_->palette().color(QPalette::Base);
    tree_->setFocus();
    ASSERT_TRUE(tree_->hasFocus());
    // With focus, the probe shows the highlight rather than the base colour.
    EXPECT_NE(tree_->viewport()->grab().toImage().pixelColor(probe), base);
    tree_->clearFocus();
    // Without focus, the probe shows the base colour while the selection stays on the desktop.
    EXPECT_EQ(tree_->viewport()->grab().toImage().pixelColor(probe), base);
    EXPECT_EQ(tree_->Path(), desktop_);
}

// ---- The folder dialog ------------------------------------------------------------------------

// The dialog over a desktop whose only folder has a name that is not valid UTF-8.
class FolderDialogTest : public testing::Test {
protected:
    // Creates only the folder whose name is not UTF-8; each test opens the dialog through Choose.
    void SetUp() override { fs::create_directories(odd_); }

    // Opens the dialog as the chosen-folder command does and lets `answer` act on it as the user
    // would, with keys sent to the control that holds the focus.
    std::string Choose(const std::function<void(TFolderDialog&)>& answer) {
        // The timer fires inside the modal loop of ChooseFolderModal, when the dialog is already
        // shown, and finds it among the top-level windows. Capturing by reference holds because
        // Choose does not return before that loop ends.
        QTimer::singleShot(0, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* dialog = dynamic_cast<TFolderDialog*>(window);
                    dialog && dialog->isVisible())
                    return answer(*dialog);
            }
            ADD_FAILURE() << "no folder dialog is shown";
        });
        // Returns the chosen path, or "" when cancelled, as the Esc test shows.
        return ChooseFolderModal(nullptr, "请选择相应文件夹");
    }
    static void Press(TFolderDialog& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        // Keys go to the focused control, as a user's keys would.
        QTest::keyClick(dialog.focusWidget(), key, modifiers);
    }

    testkit::TemporaryHome homeFolder_;
    const std::string desktop_ = homeFolder_.MakeFolder("Desktop");
    const std::string odd_ = desktop_ + "/\xC5\xC4";
};

TEST_F(FolderDialogTest, ThreeDownsFromTheDesktopChooseItsOnlyFolderByItsBytes) {
    const std::string chosen = Choose([&](TFolderDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("请选择相应文件夹"));
        // From the selected desktop, three Downs pass the home and computer nodes and land on the
        // only folder.
        for (int i = 0; i < 3; ++i)
            Press(dialog, Qt::Key_Down);
        // The field shows the path decoded from its bytes, while the returned path keeps the raw
        // bytes.
        EXPECT_EQ(dialog.PathField()->text(), QFile::decodeName(QByteArray::fromStdString(odd_)));
        Press(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(chosen, odd_);
}

TEST_F(FolderDialogTest, TabReachesThePathFieldWhereAPathMayBeTyped) {
    const std::string chosen = Choose([&](TFolderDialog& dialog) {
        // Tab moves the focus from the tree to the path field.
        Press(dialog, Qt::Key_Tab);
        EXPECT_EQ(dialog.focusWidget(), dialog.PathField());
        dialog.PathField()->selectAll();
        QTest::keyClicks(dialog.PathField(), "/srv/");
        // Inserted as text, as a paste would be; the returned path is its UTF-8 bytes.
        dialog.PathField()->insert(QString::fromUtf8("缩图")); // as pasted
        Press(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(chosen, "/srv/缩图");
}

TEST_F(FolderDialogTest, EscCancelsAndEveryCallStartsAfreshAtTheDesktop) {
    // Esc gives an empty path even after moving in the tree.
    EXPECT_EQ(Choose([&](TFolderDialog& dialog) {
                  Press(dialog, Qt::Key_Down);
                  Press(dialog, Qt::Key_Escape);
              }),
              "");
    const std::string chosen = Choose([&](TFolderDialog& dialog) {
        // The second call starts fresh: the focus is on the tree, the desktop is expanded and
        // selected, and the field shows the desktop rather than the node moved to before.
        EXPECT_EQ(dialog.focusWidget(), dialog.Tree());
        EXPECT_TRUE(dialog.Tree()->topLevelItem(0)->isExpanded());
        EXPECT_EQ(dialog.Tree()->Path(), desktop_);
        EXPECT_EQ(dialog.PathField()->text(),
                  QFile::decodeName(QByteArray::fromStdString(desktop_)));
        Press(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(chosen, desktop_);
}

} // namespace
