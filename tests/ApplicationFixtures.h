// Fixtures for the tests that go through the application object: a presenter that records the
// boxes and answers the folder dialog, and the application object that shows through it.
#pragma once

#include "widgets/Application.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace application_test {

struct Box {
    bool error; // the error report, else the information box
    std::string caption;
    std::string text;
    bool question = false; // the question box, with Yes and No
    bool operator==(const Box&) const = default;
};

// Records every box instead of showing it, running `onBox` as if while the box were open; the
// question box and the folder dialog return their queued answers in turn (No and "" once they run
// out, as the question's default button and the dialog's Cancel), and the folder dialog counts
// how often it was asked.
class RecordingPresenter : public Presenter {
public:
    RecordingPresenter(std::vector<Box>& boxes, std::deque<bool>& questionAnswers,
                       std::deque<std::string>& folderAnswers, int& folderQuestions,
                       std::function<void()>& onBox)
        : boxes_(boxes), questionAnswers_(questionAnswers), folderAnswers_(folderAnswers),
          folderQuestions_(folderQuestions), onBox_(onBox) {}
    void ShowInformation(const std::string& caption, const std::string& text) override;
    void ShowError(const std::string& caption, const std::string& text) override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;
    std::string ChooseFolder(QWidget* owner, const std::string& title) override;

private:
    std::vector<Box>& boxes_;
    std::deque<bool>& questionAnswers_;
    std::deque<std::string>& folderAnswers_;
    int& folderQuestions_;
    std::function<void()>& onBox_;
};

// Whether the recorded box texts `shown` are `full` as the boxes show them: each line whole, or
// with one run in its middle shortened to "…", as a path is to fit the screen; tells the first line
// that is not.
testing::AssertionResult ShownAs(const std::vector<std::string>& shown,
                                 const std::vector<std::string>& full);

// The application object, titled "Corvantis", with a recording presenter.
class ApplicationTest : public testing::Test {
protected:
    ApplicationTest();

    // The texts of the recorded boxes, in order.
    std::vector<std::string> BoxTexts() const;

    TApplication application_;
    std::vector<Box> boxes_;
    std::deque<bool> questionAnswers_; // true for Yes
    std::deque<std::string> folderAnswers_;
    int folderQuestions_ = 0;
    std::function<void()> onBox_ = [] {}; // runs while each box would be open
};

} // namespace application_test
