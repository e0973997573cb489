// The batch commands: thumbnails of every listed file, or of the selected ones.
#include "app/Unit1.h"

#include "pictures/JPEGImage.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Texts.h"
#include "thumbnail/ThumbnailFileName.h"
#include "thumbnail/ThumbnailSize.h"
#include "widgets/Application.h"
#include "widgets/BoxText.h"
#include "widgets/InputBlock.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// While it lives, the files of a command are decoded on the window's workers ahead of it; when
// it goes, whatever is left of them goes too. The memory kept for pictures stays for the next
// command until the program has been idle a while.
class FilesAhead {
public:
    FilesAhead(TForm1& form, const std::vector<std::string>& paths) : form_(form) {
        form_.PrepareDecodes(paths, PreparePlan::Command);
    }
    ~FilesAhead() {
        try {
            form_.PrepareDecodes({}, PreparePlan::Neighbours);
        } catch (...) {
            // What stays held goes with the next files the window prepares.
        }
    }
    FilesAhead(const FilesAhead&) = delete;
    FilesAhead& operator=(const FilesAhead&) = delete;

private:
    TForm1& form_;
};

// The encodings a command has read its source folders' names in (EncodingInFolder). A command's
// own thumbnails never change them: each takes its suffix in the reading its folder already has.
using FolderEncodings = std::map<std::string, NameEncoding>;

// The step every batch command takes for one file once its picture is in the full-size view:
// renders the thumbnail view from it and saves that picture as the thumbnail of `sourcePath` in
// `folder`.
void SaveThumbnailOf(TForm1& form, const std::string& sourcePath, const std::string& folder,
                     FolderEncodings& encodings) {
    form.Button1Click(nullptr);
    // The suffix follows the encoding the source's name is read in among its folder's names.
    const std::string name =
        ThumbnailFileName(sourcePath, EncodingInFolder(sourcePath, &encodings));
    form.Image2->Picture().SaveToFile(ThumbnailDestination(folder, name));
}

// The lines that name the files a command met that got no thumbnail (each with the failure as the
// error report words it), in the order it met them, each as the list shows it, as many as fit the
// screen; "" for none.
std::string FilesWithoutThumbnailText(const std::vector<NamedFile>& failed) {
    if (failed.empty())
        return {};
    // Above the lines: the heading, and the line that tells the command done or cancelled.
    return Format(Texts::FilesWithoutThumbnail, int(failed.size())) + "\n" +
           FileLinesForBox(failed, Texts::FileWithoutThumbnail, 2);
}

// The text of the box that ends a command: whether it was done or cancelled, then the files it met
// that got no thumbnail.
std::string EndOfCommandText(bool cancelled, const std::vector<NamedFile>& failed) {
    std::string text = cancelled ? Texts::OperationCancelled : Texts::OperationDone;
    if (!failed.empty())
        text.append(1, '\n').append(FilesWithoutThumbnailText(failed));
    return text;
}

// Walks every entry of the list: moves the focus to it, previews it and saves its thumbnail under
// the folder that `targetFolder` gives at that moment. An entry whose preview failed gets no
// thumbnail, so that no other file's picture is ever written under its name and a bad file is not
// decoded again; it is given back with the others, to be told once at the end rather than stopping
// the user at every bad file. A width text that is no integer is no file's fault and no file can
// pass it, so it ends the command. The user may stop the walk between two files.
std::vector<NamedFile> ThumbnailsOfAllEntries(TForm1& form, InputBlock& block,
                                              const std::function<std::string()>& targetFolder) {
    const int count = form.RzListBox1->Count();
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(form.RzListBox1->Item(i));
    const FilesAhead ahead(form, paths);
    FolderEncodings encodings;
    std::vector<NamedFile> failed;
    try {
        for (int i = 0; block.Continue(i, count); ++i) {
            form.RzListBox1->SetItemIndex(i);
            std::string failure;
            if (!form.PreviewSelectedEntry(&failure)) {
                ThumbnailWidth(form.Edit1->Text()); // a width that is no integer ends the command
                failed.push_back({form.RzListBox1->Item(i), ErrorReportText(failure)});
                continue;
            }
            SaveThumbnailOf(form, form.RzListBox1->Item(i), targetFolder(), encodings);
        }
    } catch (...) {
        // A failure that ends the command goes to the error report; the files met before it are
        // told first, since no box at the end will.
        if (!failed.empty())
            Application->ShowMessage(FilesWithoutThumbnailText(failed));
        throw;
    }
    return failed;
}

} // namespace

void TForm1::RzButton2Click(QObject*) {
    if (RzListBox1->Count() == 0)
        throw EAbort();
    InputBlock block(this);
    RzListBox1->SetItemIndex(0);
    const std::vector<NamedFile> failed =
        ThumbnailsOfAllEntries(*this, block, [this] { return ShellTreeView1->Path(); });
    Application->ShowMessage(EndOfCommandText(block.Cancelled(), failed));
    ShellTreeView1Click(nullptr);
}

void TForm1::RzButton3Click(QObject*) {
    if (RzListBox1->Count() == 0)
        throw EAbort();
    InputBlock block(this);
    RzListBox1->SetItemIndex(0);
    const std::string folder = SelectFolder();
    // Without a folder there is nowhere sound to write: joining "" would put every thumbnail into
    // the root folder.
    if (folder.empty())
        return;
    const std::vector<NamedFile> failed =
        ThumbnailsOfAllEntries(*this, block, [&folder] { return folder; });
    Application->ShowMessage(EndOfCommandText(block.Cancelled(), failed));
}

void TForm1::N2Click(QObject*) {
    InputBlock block(this);
    std::vector<std::string> paths;
    for (const int row : RzListBox1->SelectedRows())
        paths.push_back(RzListBox1->Item(row));
    const FilesAhead ahead(*this, paths);
    FolderEncodings encodings;
    for (std::size_t k = 0; block.Continue(k, paths.size()); ++k) {
        Image1->Picture().LoadFromFile(paths[k]);
        SaveThumbnailOf(*this, paths[k], ShellTreeView1->Path(), encodings);
    }
    if (block.Cancelled())
        Application->ShowMessage(Texts::OperationCancelled);
    ShellTreeView1Click(nullptr);
}
