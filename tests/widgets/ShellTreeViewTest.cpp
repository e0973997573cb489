// TShellTreeView: the folder tree from the desktop down, its expansion, selection and clicks.
#include "widgets/ShellTreeView.h"
#include "platform/UserFolders.h"
#include "tests/TestKit.h"
#include "widgets/Look.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tree over a home folder of the test's own, with a desktop folder holding a few subfolders.
class ShellTreeViewTest : public testing::Test {
protected:
    // The folders, a hidden one and a plain file are created before the tree is built, so the
    // tree's reading of the desktop finds them. OnClick records the path that is selected when it
    // is raised.
    void SetUp() override {
        for (const char* name :
             {"Desktop/b", "Desktop/A/inner", "Desktop/.hidden", "Desktop/\xC5\xC4"})
            fs::create_directories(home_ + "/" + name);
        std::ofstream(desktop_ + "/file.txt") << "x";
        // The tree lives in an optional so it is constructed only here, after its folders exist.
        tree_.emplace();
        tree_->resize(300, 400);
        tree_->OnClick = [this] { clickedPaths_.push_back(tree_->Path()); };
        tree_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&*tree_));
    }
    // Destroys the tree while the temporary home it shows still exists.
    void TearDown() override { tree_.reset(); }
    // The desktop node, the tree's only top-level item.
    QTreeWidgetItem* Top() const { return tree_->topLevelItem(0); }
    QRect RectOf(QTreeWidgetItem* node) const { return tree_->visualItemRect(node); }
    // Clicks on the viewport, which takes the tree's mouse events.
    void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(tree_->viewport(), button, {}, at);
    }

    testkit::TemporaryHome homeFolder_;
    const std::string home_ = homeFolder_.Path();
    const std::string desktop_ = homeFolder_.MakeFolder("Desktop");
    std::optional<TShellTreeView> tree_;
    std::vector<std::string> clickedPaths_;
};

// The desktop's children are the home folder by login name, the computer node, then A, b and the
// raw-byte folder. The hidden folder and file.txt are left out. SelectPath accepts a trailing
// slash. Because the home also holds Desktop, the test checks that the node found is the desktop's
// own child.
TEST_F(ShellTreeViewTest, StartsWithTheDesktopExpandedAndSelected) {
    ASSERT_EQ(tree_->topLevelItemCount(), 1);
    EXPECT_EQ(Top()->text(0), QString::fromUtf8("桌面"));
    EXPECT_TRUE(Top()->isExpanded());
    EXPECT_EQ(tree_->Path(), desktop_);
    QStringList labels;
    for (int i = 0; i < Top()->childCount(); ++i)
        labels << Top()->child(i)->text(0);
    EXPECT_EQ(labels,
              (QStringList{QFile::decodeName(QByteArray::fromStdString(LoginName())),
                           QString::fromUtf8("计算机"), "A", "b", QString::fromUtf8("拍")}));
    EXPECT_TRUE(tree_->SelectPath(home_));
    EXPECT_EQ(tree_->Path(), home_);
    EXPECT_TRUE(tree_->SelectPath("/"));
    EXPECT_EQ(tree_->Path(), "/");
    EXPECT_TRUE(tree_->SelectPath(desktop_ + "/\xC5\xC4/"));
    EXPECT_EQ(tree_->Path(), desktop_ + "/\xC5\xC4");
    EXPECT_EQ(Top()->child(4), tree_->currentItem()); // found below the desktop, not below home
}

// Each name is labelled as it reads: GBK and UTF-8 bytes of the same text both show 测试, and "\xFF"
// shows U+FFFD. Each node keeps its own bytes, so selecting the GBK path lands on child 1 and not
// on its UTF-8 twin.
TEST_F(ShellTreeViewTest, LabelsEachFolderAsItsNameReadsAndKeepsItsBytes) {
    const std::string gbk = "\xB2\xE2\xCA\xD4"; // 测试 in GBK
    // UTF-8 "测试" is GB18030 too; "猫" beside it is UTF-8 only, so the folder reads it as UTF-8.
    for (const std::string& name :
         {gbk, std::string("\xFF"), std::string("测试"), std::string("猫")})
        fs::create_directories(desktop_ + "/A/" + name);
    ASSERT_TRUE(tree_->SelectPath(desktop_ + "/A/" + gbk));
    EXPECT_EQ(tree_->Path(), desktop_ + "/A/" + gbk);
    QTreeWidgetItem* folderA = Top()->child(2);
    QStringList labels;
    for (int i = 0; i < folderA->childCount(); ++i)
        labels << folderA->child(i)->text(0);
    EXPECT_EQ(labels, (QStringList{"inner", QString::fromUtf8("测试"), QString::fromUtf8("测试"),
                                   QString::fromUtf8("猫"), QString(QChar::ReplacementCharacter)}));
    EXPECT_EQ(tree_->currentItem(), folderA->child(1));
}

// One set of files placed beside the folder, and the label that folder must then get.
struct KittenCase {
    std::string name;
    std::vector<std::string> files; // beside the folder 小猫 (GBK, and Сè in UTF-8) and "A"
    QString label;                  // of that folder
};

class KittenFolderTest : public ShellTreeViewTest,
                         public testing::WithParamInterface<KittenCase> {};

// A folder's name that reads both ways reads as the folder's other names, files included.
TEST_P(KittenFolderTest, ReadsANameOfBothEncodingsAsItsFoldersOtherNames) {
    // The folder's bytes are those the struct's comment names. The files are added before
    // SelectPath reads A/sub.
    const std::string kitten = "\xD0\xA1\xC3\xA8";
    fs::create_directories(desktop_ + "/A/sub/" + kitten);
    for (const std::string& file : GetParam().files)
        std::ofstream(desktop_ + "/A/sub/" + file) << "x";
    ASSERT_TRUE(tree_->SelectPath(desktop_ + "/A/sub/" + kitten));
    // The label follows the names around it: GBK files make it read as GBK, while UTF-8 files or
    // no files make it read as UTF-8.
    EXPECT_EQ(tree_->currentItem()->text(0), GetParam().label);
    EXPECT_EQ(tree_->Path(), desktop_ + "/A/sub/" + kitten);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, KittenFolderTest,
    testing::Values(
        KittenCase{"BesideGbkFiles", {"\xB2\xE2\xCA\xD4.jpg", "a.jpg"}, QString::fromUtf8("小猫")},
        KittenCase{"BesideUtf8Files", {"猫.jpg"}, QString::fromUtf8("Сè")},
        KittenCase{"Alone", {}, QString::fromUtf8("Сè")}),
    testkit::RowName());

// One key case, named for the test output.
struct KeyCase {
    std::string name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool lists; // raises OnClick, as a click on the selected node would
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class TreeKeyTest : public ShellTreeViewTest, public testing::WithParamInterface<KeyCase> {};

// A user without a mouse lists the folder the arrows reached.
TEST_P(TreeKeyTest, EnterAndSpaceActAsAClickOnTheSelectedNode) {
    // From A, Down moves to its next sibling b. An arrow alone raises no OnClick.
    ASSERT_TRUE(tree_->SelectPath(desktop_ + "/A"));
    tree_->setFocus();
    QTest::keyClick(tree_->viewport(), Qt::Key_Down);
    ASSERT_EQ(tree_->Path(), desktop_ + "/b");
    EXPECT_TRUE(clickedPaths_.empty()) << "an arrow only moves";

    // Return, keypad Enter and Space raise OnClick with b's path; Ctrl+Space and Right do not. No
    // key here moves the selection.
    QTest::keyClick(tree_->viewport(), GetParam().key, GetParam().modifiers);
    EXPECT_EQ(clickedPaths_, GetParam().lists ? std::vector<std::string>{desktop_ + "/b"}
                                              : std::vector<std::string>{});
    EXPECT_EQ(tree_->Path(), desktop_ + "/b");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TreeKeyTest,
    testing::Values(KeyCase{"Return", Qt::Key_Return, Qt::NoModifier, true},
                    KeyCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, true},
                    KeyCase{"Space", Qt::Key_Space, Qt::NoModifier, true},
                    KeyCase{"ControlSpace", Qt::Key_Space, Qt::ControlModifier, false},
                    KeyCase{"Right", Qt::Key_Right, Qt::NoModifier, false}),
    testkit::RowName());

// A's subfolders are read when A first expands for the selection, so a folder made afterwards is
// not found. A hidden folder cannot be selected. A failed SelectPath keeps the selection, and
// SelectPath raises no OnClick.
TEST_F(ShellTreeViewTest, ReadsSubfoldersOnceOnFirstExpansion) {
    fs::create_directories(desktop_ + "/A/before");
    EXPECT_TRUE(tree_->SelectPath(desktop_ + "/A/before"));
    fs::create_directories(desktop_ + "/A/after");
    EXPECT_FALSE(tree_->SelectPath(desktop_ + "/A/after"));
    EXPECT_FALSE(tree_->SelectPath(desktop_ + "/.hidden"));
    EXPECT_EQ(tree_->Path(), desktop_ + "/A/before");
    EXPECT_TRUE(clickedPaths_.empty());
}

TEST_F(ShellTreeViewTest, CollapsingAnAncestorSelectsIt) {
    ASSERT_TRUE(tree_->SelectPath(desktop_ + "/A/inner"));
    // child(2) is A, the ancestor of the selected inner node. Collapsing it moves the selection up
    // to A.
    tree_->collapseItem(Top()->child(2));
    EXPECT_EQ(tree_->Path(), desktop_ + "/A");
}

// Clicking b reports b. The expand button and the empty space each report again with b still
// selected, making three. A right click does not select A, so Down then goes from b to the
// desktop's next child, and neither reports.
TEST_F(ShellTreeViewTest, EveryLeftClickIsReportedAfterItIsHandled) {
    QTreeWidgetItem* folderA = Top()->child(2);
    QTreeWidgetItem* folderB = Top()->child(3);
    Click(RectOf(folderB).center());
    EXPECT_EQ(clickedPaths_, std::vector<std::string>{desktop_ + "/b"});

    // The expand button of "A" lies in the indentation left of its label.
    Click(QPoint(RectOf(folderA).left() - tree_->indentation() / 2, RectOf(folderA).center().y()));
    EXPECT_TRUE(folderA->isExpanded());
    Click(QPoint(5, tree_->viewport()->height() - 5)); // empty space
    EXPECT_EQ(clickedPaths_, std::vector<std::string>(3, desktop_ + "/b"));

    Click(RectOf(folderA).center(), Qt::RightButton);
    QTest::keyClick(&*tree_, Qt::Key_Down);
    EXPECT_EQ(clickedPaths_.size(), 3u);
    EXPECT_EQ(tree_->Path(), desktop_ + "/\xC5\xC4");
}

// Clicking each expand-button area expands A, which holds inner, but not b, which has no
// subfolder.
TEST_F(ShellTreeViewTest, ShowsExpandButtonsOnlyWhereFoldersHaveSubfoldersAndLinesBetweenNodes) {
    QTreeWidgetItem* folderA = Top()->child(2);
    QTreeWidgetItem* folderB = Top()->child(3);
    for (QTreeWidgetItem* folder : {folderA, folderB})
        Click(
            QPoint(RectOf(folder).left() - tree_->indentation() / 2, RectOf(folder).center().y()));
    EXPECT_TRUE(folderA->isExpanded());
    EXPECT_FALSE(folderB->isExpanded()) << "a folder without subfolders has no expand button";

    // A dotted line runs down the column of the desktop's children, from its first child to its
    // last.
    const QImage shown = tree_->viewport()->grab().toImage();
    const QColor line = SystemColor(TSystemColor::clBtnShadow);
    // Half the indentation is the column where the branch line of the desktop's children runs.
    const int x = tree_->indentation() / 2;
    auto lineRows = [&](int top, int bottom) {
        int rows = 0;
        for (int y = top; y <= bottom; ++y)
            rows += shown.pixelColor(x, y).rgb() == line.rgb();
        return rows;
    };
    // A dotted line colours about half the rows it crosses. Requiring more than a quarter of the
    // last child's bottom coordinate checks that the line spans the children, not just a few stray
    // pixels.
    EXPECT_GT(lineRows(RectOf(Top()->child(0)).top(), RectOf(Top()->child(4)).center().y()),
              RectOf(Top()->child(4)).bottom() / 4);
}

// The window must be active for the focus to take. The probe lies inside the selected desktop row,
// so it differs from the base colour only while the tree has the focus, and losing the focus keeps
// the selection.
TEST_F(ShellTreeViewTest, HighlightsTheSelectionOnlyWhileItHasTheFocus) {
    tree_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*tree_));
    // Right of the label, inside the highlighted rectangle of the selected desktop node.
    const QPoint probe(RectOf(Top()).right() - 1, RectOf(Top()).center().y());
    const QColor base = tree_->palette().color(QPalette::Base);
    tree_->setFocus();
    ASSERT_TRUE(tree_->hasFocus());
    EXPECT_NE(tree_->viewport()->grab().toImage().pixelColor(probe), base);
    tree_->clearFocus();
    EXPECT_EQ(tree_->viewport()->grab().toImage().pixelColor(probe), base);
    EXPECT_EQ(tree_->Path(), desktop_);
}

} // namespace
