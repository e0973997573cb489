// Moving the selected files to the Trash and taking their entries out of the list. No file is ever
// removed for ever without the user's yes, and none stays without a word.
#include "app/Unit1.h"

#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Texts.h"
#include "widgets/Application.h"
#include "widgets/BoxText.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

int LineCount(const std::string& text) {
    return int(std::ranges::count(text, '\n')) + 1;
}

// The lines that name the files that could not be removed, each with why; `otherLines` of the box
// stand beside them.
std::string NotDeletedText(const std::vector<NamedFile>& notDeleted, int otherLines) {
    return Format(Texts::FilesNotDeleted, int(notDeleted.size())) + "\n" +
           FileLinesForBox(notDeleted, Texts::FileNotDeleted, otherLines + 1);
}

// Removes for ever the files whose disk keeps no Trash, and gives back those it could not.
std::vector<NamedFile> DeleteForEver(const std::vector<NamedFile>& withoutTrash) {
    std::vector<NamedFile> notDeleted;
    for (const NamedFile& file : withoutTrash) {
        std::string reason;
        if (!DeleteFile(file.path, &reason))
            notDeleted.push_back({file.path, reason});
    }
    return notDeleted;
}

// The one box of a deletion that could not put every file in the Trash: it names the files that
// could not be removed, with why, and asks whether to remove for ever those whose disk keeps no
// Trash; only a yes removes them. Nothing is shown when every file went to the Trash.
void TellFilesLeft(const std::vector<NamedFile>& notDeleted,
                   const std::vector<NamedFile>& withoutTrash) {
    if (withoutTrash.empty()) {
        if (!notDeleted.empty())
            Application->ShowMessage(NotDeletedText(notDeleted, 0));
        return;
    }
    // The list that comes first on screen leaves room for at least one line of the other.
    const int roomForNotDeleted = notDeleted.empty() ? 0 : 3;
    const std::string question = Format(Texts::FilesWithoutTrash, int(withoutTrash.size())) + "\n" +
                                 FileLinesForBox(withoutTrash, "%s", 2 + roomForNotDeleted) + "\n" +
                                 Texts::DeleteForeverQuestion;
    const std::string text =
        notDeleted.empty() ? question
                           : NotDeletedText(notDeleted, LineCount(question)) + "\n" + question;
    if (!Application->Ask(text))
        return;
    // Rare: a file the system refuses to remove after the question was asked.
    const std::vector<NamedFile> failed = DeleteForEver(withoutTrash);
    if (!failed.empty())
        Application->ShowMessage(NotDeletedText(failed, 0));
}

} // namespace

void TForm1::N1Click(QObject*) {
    const std::vector<int> selected = RzListBox1->SelectedRows();
    std::vector<NamedFile> notDeleted;
    std::vector<NamedFile> withoutTrash;
    for (const int row : selected) {
        const std::string path = RzListBox1->Item(row);
        std::string reason;
        const TrashOutcome outcome = MoveToTrash(path, &reason);
        if (outcome == TrashOutcome::NoTrash)
            withoutTrash.push_back({path, ""});
        else if (outcome == TrashOutcome::Kept)
            notDeleted.push_back({path, reason});
    }
    TellFilesLeft(notDeleted, withoutTrash);
    // Only entries whose files are gone leave the list; one whose file is still there (it could
    // not be moved, or the user kept it) stays selected, so the list never hides a file that
    // exists. Survivors are deselected for the removal and selected again at their new places.
    std::vector<int> survivorsAfterRemoval;
    int removedSoFar = 0;
    for (const int row : selected) {
        if (PathExists(RzListBox1->Item(row))) {
            RzListBox1->SetSelected(row, false);
            survivorsAfterRemoval.push_back(row - removedSoFar);
        } else {
            ++removedSoFar;
        }
    }
    RzListBox1->DeleteSelected();
    for (const int row : survivorsAfterRemoval)
        RzListBox1->SetSelected(row, true);
}
