// TApplication: the guard that reports what leaves a handler, and the information box.
#include "widgets/Application.h"
#include "platform/Exceptions.h"
#include "tests/ApplicationFixtures.h"
#include "tests/TestKit.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

using application_test::ApplicationTest;

struct GuardCase {
    const char* name;
    std::function<void()> fail;
    const char* report; // null: nothing shown
};

class GuardTest : public ApplicationTest, public testing::WithParamInterface<GuardCase> {};

TEST_P(GuardTest, ReportsWhatLeavesAHandler) {
    QWidget grabbing;
    grabbing.show();
    grabbing.grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), &grabbing);
    bool after = false;
    Application->Guard([&] {
        GetParam().fail();
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    if (!GetParam().report) {
        EXPECT_TRUE(boxes_.empty());
        return;
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].error);
    EXPECT_EQ(boxes_[0].caption, "Corvantis");
    EXPECT_EQ(boxes_[0].text, GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GuardTest,
    testing::Values(GuardCase{"ConvertError", [] { throw EConvertError::InvalidInteger("abc"); },
                              "'abc' is not a valid integer value."},
                    GuardCase{"ChineseEnd", [] { throw Exception("没有文件"); }, "没有文件."},
                    GuardCase{"ParenthesisEnd", [] { throw EInvalidGraphic::UnknownExtension(""); },
                              "Unknown picture file extension (.)"},
                    GuardCase{"Empty", [] { throw Exception(""); }, ""},
                    GuardCase{"Abort", [] { throw EAbort(); }, nullptr},
                    GuardCase{"OutOfMemory", [] { throw std::bad_alloc(); }, "Out of memory."},
                    GuardCase{"StandardException", [] { throw std::runtime_error("disk on fire"); },
                              "disk on fire."},
                    GuardCase{"Anything", [] { throw 42; }, "Unknown exception."}),
    testkit::RowName());

TEST_F(ApplicationTest, InformationBoxCarriesTheTitleAndTheTextAsGiven) {
    Application->ShowMessage("操作完成!");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(boxes_[0].error);
    EXPECT_EQ(boxes_[0].caption, "Corvantis");
    EXPECT_EQ(boxes_[0].text, "操作完成!");
}

} // namespace
