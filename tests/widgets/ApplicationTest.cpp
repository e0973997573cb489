// TApplication: the guard that reports what leaves a handler, the information box and the question,
// and Qt's own words in the user's language.
#include "widgets/Application.h"
#include "platform/Exceptions.h"
#include "tests/ApplicationFixtures.h"
#include "tests/TestKit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using application_test::ApplicationTest;

// One exception thrown inside Guard and the text its error box must show; a null report means the
// exception is swallowed with no box at all.
struct GuardCase {
    const char* name;
    std::function<void()> fail;
    const char* report; // null: nothing shown
};

class GuardTest : public ApplicationTest, public testing::WithParamInterface<GuardCase> {};

TEST_P(GuardTest, ReportsWhatLeavesAHandler) {
    // A visible widget grabs the mouse first so the test can check that Guard releases the grab
    // when a handler throws.
    QWidget grabbing;
    grabbing.show();
    grabbing.grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), &grabbing);
    bool after = false;
    // The handler stops at the throw, so `after` stays false; Guard catches the exception instead
    // of letting it reach the test.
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
    // Each reported failure shows exactly one box, marked as an error and titled with the
    // application's caption.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].error);
    EXPECT_EQ(boxes_[0].caption, "Corvantis");
    EXPECT_EQ(boxes_[0].text, GetParam().report);
}

// The rows show a period added to most messages but not after a closing parenthesis or to an empty
// text; EAbort shows nothing, while std::bad_alloc, other standard exceptions and non-exception
// values get their own texts.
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
                    GuardCase{"Anything", [] { throw 42; }, "Unknown exception."},
                    // The path as the tree shows it, not as its GBK bytes.
                    GuardCase{
                        "GbkPath",
                        [] {
                            // The path is thrown as GBK bytes, and the report must show it
                            // converted, quoted and followed by the system's message.
                            throw EFCreateError("/p/\xB2\xE2\xCA\xD4/a\xCB\xF5\xCD\xBC.jpg",
                                                "No such file or directory");
                        },
                        "Cannot create file \"/p/测试/a缩图.jpg\". No such file or directory."}),
    testkit::RowName());

TEST_F(ApplicationTest, InformationBoxCarriesTheTitleAndTheTextAsGiven) {
    // The text is shown as given, with no period added, in a box not marked as an error.
    Application->ShowMessage("操作完成!");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(boxes_[0].error);
    EXPECT_EQ(boxes_[0].caption, "Corvantis");
    EXPECT_EQ(boxes_[0].text, "操作完成!");
}

TEST_F(ApplicationTest, QuestionBoxCarriesTheTitleAndAnswersAsQueued) {
    // One answer is queued: the first Ask takes it, the second finds the queue empty and gets No,
    // and both questions are still recorded as boxes.
    questionAnswers_ = {true};
    EXPECT_TRUE(Application->Ask("要永久删除这些文件吗?"));
    EXPECT_FALSE(Application->Ask("要永久删除这些文件吗?")) << "no answer left: No, the default";
    EXPECT_EQ(boxes_, (std::vector<application_test::Box>{
                          {false, "Corvantis", "要永久删除这些文件吗?", true},
                          {false, "Corvantis", "要永久删除这些文件吗?", true}}));
}

// Runs `inspect` on the modal box the desktop presenter opens next, then presses `key` on it.
void WhenTheBoxOpens(const std::function<void(QMessageBox&)>& inspect, Qt::Key key) {
    // The timer is armed before the blocking question opens its box; the callback then runs from
    // the event loop that question starts, when the box is the active modal widget.
    QTimer::singleShot(0, [inspect, key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        inspect(*box);
        QTest::keyClick(box, key);
    });
}

struct QuestionCase {
    std::string name;
    QLocale locale; // the user's
    bool translated;
    QString yes; // the buttons' words
    QString no;
};

class DesktopQuestionTest : public testing::TestWithParam<QuestionCase> {
protected:
    // Restores the system locale and removes and deletes every QTranslator child of the
    // application, so the next locale's case starts with no translation left installed.
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        for (QTranslator* translation :
             QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translation);
            delete translation;
        }
    }
};

// The question's buttons are Qt's own, in the user's language; Enter and Escape both keep the
// files, so that no key pressed by habit deletes anything for ever.
TEST_P(DesktopQuestionTest, SpeaksTheDesktopsLanguageAndKeepsByDefault) {
    // The default locale must be set before InstallQtTranslation, which reports whether a
    // translation was installed: true for Chinese, false for the C locale.
    QLocale::setDefault(GetParam().locale);
    EXPECT_EQ(InstallQtTranslation(), GetParam().translated);
    const std::unique_ptr<Presenter> presenter = MakeDesktopPresenter();
    // Return and Escape must both answer No, as No is the default button.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        WhenTheBoxOpens(
            [](QMessageBox& box) {
                EXPECT_EQ(box.windowTitle(), "Corvantis");
                EXPECT_EQ(box.icon(), QMessageBox::Warning);
                // The Chinese case expects Qt's translated texts with the mnemonic in parentheses;
                // the C case expects the untranslated "&Yes" and "&No".
                EXPECT_EQ(box.button(QMessageBox::Yes)->text(), GetParam().yes);
                EXPECT_EQ(box.button(QMessageBox::No)->text(), GetParam().no);
                EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
            },
            key);
        EXPECT_FALSE(presenter->AskYesNo("Corvantis", "要永久删除这些文件吗?")) << key;
    }
    // Y triggers Yes through its mnemonic, the one key press here that answers true.
    WhenTheBoxOpens([](QMessageBox&) {}, Qt::Key_Y);
    EXPECT_TRUE(presenter->AskYesNo("Corvantis", "要永久删除这些文件吗?")) << "Y is Yes's key";
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DesktopQuestionTest,
    testing::Values(QuestionCase{"Chinese", QLocale(QLocale::Chinese, QLocale::China), true,
                                 QString::fromUtf8("是(&Y)"), QString::fromUtf8("否(&N)")},
                    QuestionCase{"C", QLocale::c(), false, "&Yes", "&No"}),
    testkit::RowName());

} // namespace
