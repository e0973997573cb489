// Fixtures for the tests that drive the main window: the window over a desktop folder of the
// test's own, its boxes recorded and its folder dialog answered, and a folder of photos there.
#pragma once

#include "app/Unit1.h"
#include "tests/ApplicationFixtures.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace window_test {

// The main window shown offscreen over a home folder of the test's own (see TemporaryHome) whose
// Desktop folder is the tree's desktop.
class WindowTest : public application_test::ApplicationTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs before the window is made, so that the tree sees what it puts on the desktop.
    virtual void PrepareDesktop() {}
    // Makes the window anew and shows it, with a decoding service of these options.
    void MakeWindow(DecodeServiceOptions options = {});

    std::vector<std::string> Entries() const;
    std::vector<int> SelectedRows() const;
    // Selects `folder` in the tree and lists it as a click in the tree would.
    void ListFolder(const std::string& folder);

    testkit::TemporaryHome homeFolder_;
    const std::string home_ = homeFolder_.Path();
    const std::string desktop_ = homeFolder_.MakeFolder("Desktop");
    std::unique_ptr<TForm1> form_;
    // The window's decoding service, for tests that wait for it.
    DecodeService* decodes_ = nullptr;
};

// The two boxes in which the preview reports a file it cannot show: the first is this prefix
// followed by the failure's message.
inline const std::string FirstPreviewBoxPrefix = "这是系统提示:";
inline const std::string SecondPreviewBox = "遇到了格式不标准可已经损坏了的图片文件!";

// The main window over a desktop that holds the folder "photos", made once the window shows, and
// what a test needs to fill that folder and pick its entries in the file list.
class PhotoFolderTest : public WindowTest {
protected:
    void SetUp() override;

    // The path of `name` in the photo folder.
    std::string Photo(const std::string& name) const;
    // A JPEG of that size there, made by cjpeg at quality 90, baseline or progressive.
    void WriteJpeg(const std::string& name, int width, int height, bool progressive = false);
    // A file there holding `content`.
    void WriteText(const std::string& name, const std::string& content);
    // Clicks entry `row` of the file list as the user would, with the given modifier keys.
    void ClickEntry(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool Exists(const std::string& name) const;

    std::string photos_;
};

} // namespace window_test
