// The folder dialog (ChooseFolderModal): choosing a folder by keys, by its path, or not at all.
#include "widgets/FolderDialog.h"
#include "tests/TestKit.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The dialog over a desktop whose only folder's name is not valid UTF-8: GBK bytes, as archives
// made on Chinese Windows unpack.
class FolderDialogTest : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(odd_); }

    // Opens the dialog as the chosen-folder command does and lets `answer` act on it as the user
    // would, with keys sent to the control that holds the focus.
    std::string Choose(const std::function<void(TFolderDialog&)>& answer) {
        QTimer::singleShot(0, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* dialog = dynamic_cast<TFolderDialog*>(window);
                    dialog && dialog->isVisible())
                    return answer(*dialog);
            }
            ADD_FAILURE() << "no folder dialog is shown";
        });
        return ChooseFolderModal(nullptr, "请选择相应文件夹");
    }
    static void Press(TFolderDialog& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(dialog.focusWidget(), key, modifiers);
    }

    testkit::TemporaryHome homeFolder_;
    const std::string desktop_ = homeFolder_.MakeFolder("Desktop");
    const std::string odd_ = desktop_ + "/\xB2\xE2\xCA\xD4"; // 测试 in GBK
};

TEST_F(FolderDialogTest, ThreeDownsFromTheDesktopChooseItsOnlyFolderByItsBytes) {
    const std::string chosen = Choose([&](TFolderDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("请选择相应文件夹"));
        for (int i = 0; i < 3; ++i)
            Press(dialog, Qt::Key_Down);
        EXPECT_EQ(dialog.PathField()->text(), QString::fromUtf8(desktop_ + "/测试"));
        Press(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(chosen, odd_);
}

TEST_F(FolderDialogTest, AGbkFolderAndItsUtf8TwinReadAlikeButEachGivesItsOwnBytes) {
    const std::string twin = desktop_ + "/测试";
    fs::create_directories(twin);
    // A name only UTF-8 reads has the twin, which reads both ways, read as UTF-8 as well.
    fs::create_directories(desktop_ + "/猫");
    auto chooseDown = [&](int downs) {
        return Choose([&](TFolderDialog& dialog) {
            for (int i = 0; i < downs; ++i)
                Press(dialog, Qt::Key_Down);
            EXPECT_EQ(dialog.Tree()->currentItem()->text(0), QString::fromUtf8("测试"));
            EXPECT_EQ(dialog.PathField()->text(), QString::fromUtf8(twin));
            Press(dialog, Qt::Key_Return);
        });
    };
    EXPECT_EQ(chooseDown(3), odd_);
    EXPECT_EQ(chooseDown(4), twin);
}

TEST_F(FolderDialogTest, TabReachesThePathFieldWhereAPathMayBeTyped) {
    const std::string chosen = Choose([&](TFolderDialog& dialog) {
        Press(dialog, Qt::Key_Tab);
        EXPECT_EQ(dialog.focusWidget(), dialog.PathField());
        dialog.PathField()->selectAll();
        QTest::keyClicks(dialog.PathField(), "/srv/");
        dialog.PathField()->insert(QString::fromUtf8("缩图")); // as pasted
        Press(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(chosen, "/srv/缩图");
}

TEST_F(FolderDialogTest, EscCancelsAndEveryCallStartsAfreshAtTheDesktop) {
    EXPECT_EQ(Choose([&](TFolderDialog& dialog) {
                  Press(dialog, Qt::Key_Down);
                  Press(dialog, Qt::Key_Escape);
              }),
              "");
    const std::string chosen = Choose([&](TFolderDialog& dialog) {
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
