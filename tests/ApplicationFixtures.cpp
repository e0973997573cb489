#include "tests/ApplicationFixtures.h"

#include <memory>

namespace application_test {

void RecordingPresenter::ShowInformation(const std::string& caption, const std::string& text) {
    boxes_.push_back({false, caption, text});
    onBox_();
}

void RecordingPresenter::ShowError(const std::string& caption, const std::string& text) {
    boxes_.push_back({true, caption, text});
    onBox_();
}

bool RecordingPresenter::AskYesNo(const std::string& caption, const std::string& text) {
    boxes_.push_back({false, caption, text, true});
    onBox_();
    if (questionAnswers_.empty())
        return false;
    const bool answer = questionAnswers_.front();
    questionAnswers_.pop_front();
    return answer;
}

std::string RecordingPresenter::ChooseFolder(QWidget*, const std::string&) {
    ++folderQuestions_;
    if (folderAnswers_.empty())
        return {};
    std::string answer = folderAnswers_.front();
    folderAnswers_.pop_front();
    return answer;
}

ApplicationTest::ApplicationTest() {
    application_.SetTitle("Corvantis");
    application_.SetPresenter(std::make_unique<RecordingPresenter>(
        boxes_, questionAnswers_, folderAnswers_, folderQuestions_, onBox_));
}

std::vector<std::string> ApplicationTest::BoxTexts() const {
    std::vector<std::string> texts;
    for (const Box& box : boxes_)
        texts.push_back(box.text);
    return texts;
}

} // namespace application_test
