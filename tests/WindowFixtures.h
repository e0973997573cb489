// Fixtures for the tests that drive the main window: the window over a desktop folder of the
// test's own, its boxes recorded and its folder dialog answered.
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

    std::vector<std::string> Entries() const;
    std::vector<int> SelectedRows() const;
    // Selects `folder` in the tree and lists it as a click in the tree would.
    void ListFolder(const std::string& folder);

    testkit::TemporaryHome homeFolder_;
    const std::string home_ = homeFolder_.Path();
    const std::string desktop_ = homeFolder_.MakeFolder("Desktop");
    std::unique_ptr<TForm1> form_;
};

} // namespace window_test
