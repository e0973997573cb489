// The main window: every control of the layout and the handlers bound to their events. Each
// handler is defined in the file of its subsystem beside this one.
#pragma once

#include "thumbnail/DecodeService.h"
#include "widgets/Buttons.h"
#include "widgets/ImageView.h"
#include "widgets/Panels.h"
#include "widgets/PopupMenu.h"
#include "widgets/RzListBox.h"
#include "widgets/ScrollBox.h"
#include "widgets/ShellTreeView.h"
#include "widgets/StatusBar.h"
#include "widgets/TextControls.h"

#include <QPoint>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class TForm1 : public QWidget {
public:
    // Builds the window from its layout, at its first position, with the placeholder in both
    // image views; `decodes` decodes ahead what it is about to show (MakeDecodeService). Needs
    // the application object; the first window made becomes Form1.
    explicit TForm1(std::unique_ptr<DecodeService> decodes, QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, owned by the window through Qt's parent chain.
    TPanel* Panel1;
    TLabel* Label3;
    TShellTreeView* ShellTreeView1;
    TSplitter* Splitter1;
    TRzPanel* RzPanel1;
    TLabel* Label4;
    TRzListBox* RzListBox1;
    TSplitter* Splitter2;
    TPanel* Panel2;
    TStatusBar* StatusBar1;
    TRzPanel* RzPanel2;
    TScrollBox* ScrollBox1;
    TImage* Image1;
    TRzPanel* RzPanel3;
    TScrollBox* ScrollBox2;
    TImage* Image2;
    TGroupBox* GroupBox1;
    TLabel* Label1;
    TLabel* Label2;
    TEdit* Edit1;
    TMemo* Memo1;
    TButton* Button1;
    TRzButton* RzButton2;
    TRzButton* RzButton3;
    TPopupMenu* PopupMenu1;
    TMenuItem* N1;
    TMenuItem* N2;

    // Event handlers. Sender is never used; handlers that run other handlers pass nullptr.
    void ShellTreeView1Click(QObject* Sender); // Listing.cpp
    void RzListBox1Click(QObject* Sender);     // Preview.cpp
    void ScrollBox1MouseWheel(QObject* Sender, Qt::KeyboardModifiers Shift, int WheelDelta,
                              QPoint MousePos, bool& Handled); // Preview.cpp
    void Button1Click(QObject* Sender);                        // ThumbnailRendering.cpp
    void RzButton2Click(QObject* Sender);                      // BatchCommands.cpp
    void RzButton3Click(QObject* Sender);                      // BatchCommands.cpp
    void N1Click(QObject* Sender);                             // Deletion.cpp
    void N2Click(QObject* Sender);                             // BatchCommands.cpp

    // The preview of RzListBox1Click: true when both views now hold the selected entry's file and
    // the thumbnail view its thumbnail; false when a load or the rendering failed. Failures of the
    // Exception family, and running out of memory as EOutOfMemory, are never thrown: without
    // `failure` they are reported in the two information boxes; with it, nothing is shown and the
    // failure's message is stored there, for a command to tell at its end.
    bool PreviewSelectedEntry(std::string* failure = nullptr);

    // A decoding service for the window's views: their decoding options, and `options`.
    static std::unique_ptr<DecodeService> MakeDecodeService(DecodeServiceOptions options = {});
    // Tells the decoding service the files the window will ask for next (PreparePlan): at the width
    // the thumbnail field holds now.
    void PrepareDecodes(const std::vector<std::string>& paths, PreparePlan plan);
    // The picture of `data`, decoded by the decoding service with the thumbnail of
    // `thumbnailWidth`; while it waits the window repaints but takes no input, which stays held
    // until it is done.
    DecodedPicture DecodeForView(const TJPEGData& data, const JpegDecodeOptions& options,
                                 int thumbnailWidth);

    // The folder dialog titled Texts::ChooseFolderTitle; the chosen folder's path, or "" when
    // cancelled.
    std::string SelectFolder(); // FolderChoice.cpp

private:
    void BindEvents();

    // Decodes on worker threads the pictures the window is about to show: a command's files,
    // the entries beside the focused one.
    const std::unique_ptr<DecodeService> decodes_;
};

extern TForm1* Form1;
