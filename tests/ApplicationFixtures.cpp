/*
 * Implements the recording presenter and the box comparison for the application tests. Each
 * presenter call appends a Box to a vector owned by the fixture and then runs the fixture's onBox
 * callback, so the callback already finds its own box in boxes_. The question box and the folder
 * dialog take their answers from queues owned by the fixture. ShownAs compares the recorded box
 * texts line by line with the expected full texts and lets each line have one ellipsis.
 * ApplicationTest binds the presenter's references to its own members, so a test queues answers
 * and reads boxes through those members.
 */
#include "tests/ApplicationFixtures.h"

#include <memory>

namespace application_test {

void RecordingPresenter::ShowInformation(const std::string& caption, const std::string& text) {
    // The box is recorded before onBox_ runs, so the callback can already see it.
    boxes_.push_back({false, caption, text});
    onBox_();
}

void RecordingPresenter::ShowError(const std::string& caption, const std::string& text) {
    boxes_.push_back({true, caption, text});
    onBox_();
}

bool RecordingPresenter::AskYesNo(const std::string& caption, const std::string& text) {
    // The fourth field marks the question box; the error flag stays false.
    boxes_.push_back({false, caption, text, true});
    onBox_();
    // An empty queue answers No, like the box's default button.
    if (questionAnswers_.empty())
        return false;
    const bool answer = questionAnswers_.front();
    questionAnswers_.pop_front();
    return answer;
}

std::string RecordingPresenter::ChooseFolder(QWidget*, const std::string&) {
    // The count goes up before the queue is checked, so a dialog that gets no queued answer is
    // counted too.
    ++folderQuestions_;
    if (folderAnswers_.empty())
        return {};
    std::string answer = folderAnswers_.front();
    folderAnswers_.pop_front();
    return answer;
}

namespace {

// Splits at every '\n' and keeps empty lines: "a\n" gives {"a", ""}, and "" gives {""}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        // When end is npos, end - start is still huge, so substr takes the rest of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

// Only the first "…" in `shown` counts; everything after it must match the end of the full line.
bool LineShownAs(const std::string& shown, const std::string& full) {
    const std::string ellipsis = "…";
    const std::size_t cut = shown.find(ellipsis);
    if (cut == std::string::npos)
        return shown == full;
    const std::string before = shown.substr(0, cut);
    const std::string after = shown.substr(cut + ellipsis.size());
    // The strict < requires the ellipsis to stand for at least one byte: "ab…yz" matches "abcxyz"
    // (4 < 6) but not "abyz" (4 < 4 fails).
    return before.size() + after.size() < full.size() && full.starts_with(before) &&
           full.ends_with(after);
}

} // namespace

testing::AssertionResult ShownAs(const std::vector<std::string>& shown,
                                 const std::vector<std::string>& full) {
    // The box counts must agree before any text is compared.
    if (shown.size() != full.size())
        return testing::AssertionFailure() << shown.size() << " boxes, not " << full.size();
    for (std::size_t box = 0; box < shown.size(); ++box) {
        const std::vector<std::string> shownLines = Lines(shown[box]);
        const std::vector<std::string> fullLines = Lines(full[box]);
        // A line-count mismatch reports both whole texts; after that, only the first line that
        // differs is reported.
        if (shownLines.size() != fullLines.size())
            return testing::AssertionFailure() << "box " << box << " shows\n"
                                               << shown[box] << "\nnot\n"
                                               << full[box];
        for (std::size_t k = 0; k < shownLines.size(); ++k) {
            if (!LineShownAs(shownLines[k], fullLines[k]))
                return testing::AssertionFailure() << "box " << box << " shows\n"
                                                   << shownLines[k] << "\nnot\n"
                                                   << fullLines[k];
        }
    }
    return testing::AssertionSuccess();
}

ApplicationTest::ApplicationTest() {
    application_.SetTitle("Corvantis");
    // The presenter refers to the fixture's own containers and callback, and the application takes
    // ownership of it.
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
