// The batch commands on the main window: the thumbnails made, progress, cancel and decode ahead.
#include "pictures/JPEGImage.h"
#include "tests/PictureFixtures.h"
#include "tests/WindowFixtures.h"
#include "thumbnail/DecodeService.h"
#include "widgets/Application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using window_test::FirstPreviewBoxPrefix;
using window_test::SecondPreviewBox;

// The main window over a folder of photos to make thumbnails of.
class CommandTest : public window_test::PhotoFolderTest {};

struct JpegFacts {
    int width;
    int height;
    bool progressive;
};

JpegFacts ReadJpeg(const std::string& path) {
    TJPEGImage image;
    image.LoadFromFile(path);
    return {image.Width(), image.Height(), image.ProgressiveEncoding};
}

// ---- The batch commands -----------------------------------------------------------------------

TEST_F(CommandTest, TypicalRoadFromTheTreeToTheRefreshedList) {
    WriteJpeg("a.jpg", 400, 300);
    WriteJpeg("b.jpg", 300, 400);
    ListFolder(photos_);
    EXPECT_EQ(Entries(), (std::vector<std::string>{Photo("a.jpg"), Photo("b.jpg")}));
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(form_->StatusBar1->Text(), "") << "listing must not preview";

    ClickEntry(1);
    EXPECT_EQ(form_->Image1->Picture().Width(), 300);
    EXPECT_EQ(form_->Image1->Picture().Height(), 400);
    EXPECT_EQ(form_->StatusBar1->Text(), "缩图大小尺寸:200x266");
    EXPECT_EQ(form_->Memo1->Text(), Photo("b.jpg"));

    form_->RzButton2Click(nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"操作完成!"});
    EXPECT_EQ(Entries(), (std::vector<std::string>{Photo("a.jpg"), Photo("a缩图.jpg"),
                                                   Photo("b.jpg"), Photo("b缩图.jpg")}));
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    const JpegFacts a = ReadJpeg(Photo("a缩图.jpg"));
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 150);
    EXPECT_FALSE(a.progressive);
    EXPECT_EQ(ReadJpeg(Photo("b缩图.jpg")).height, 266);
    EXPECT_EQ(form_->StatusBar1->Text(), "缩图大小尺寸:200x266");
}

TEST_F(CommandTest, ButtonCommandsOnAnEmptyListDoNothingVisible) {
    WriteJpeg("a.jpg", 40, 30);
    form_->ShellTreeView1->SelectPath(photos_); // selected, not listed
    Application->Guard([this] { form_->RzButton2Click(nullptr); });
    Application->Guard([this] { form_->RzButton3Click(nullptr); });
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(folderQuestions_, 0);
    EXPECT_TRUE(Entries().empty());

    form_->N2Click(nullptr); // processes nothing, then lists the folder
    EXPECT_EQ(Entries(), std::vector<std::string>{Photo("a.jpg")});
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(Exists("a缩图.jpg"));
}

TEST_F(CommandTest, AGbkNamedFileGetsItsSuffixInGbkAndBothReadRightInTheList) {
    const std::string gbk = "\xB2\xE2\xCA\xD4"; // 测试 in GBK
    WriteJpeg(gbk + ".jpg", 400, 300);
    ListFolder(photos_);
    form_->RzButton2Click(nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"操作完成!"});
    const std::string thumbnail = gbk + "\xCB\xF5\xCD\xBC.jpg"; // 测试缩图.jpg in GBK
    EXPECT_EQ(Entries(), (std::vector<std::string>{Photo(gbk + ".jpg"), Photo(thumbnail)}));
    EXPECT_EQ(ReadJpeg(Photo(thumbnail)).height, 150);
    EXPECT_TRUE(form_->RzListBox1->item(1)->text().endsWith(QString::fromUtf8("/测试缩图.jpg")));
}

TEST_F(CommandTest, SecondRunMakesThumbnailsOfThumbnails) {
    WriteJpeg("trip.jpg", 400, 300);
    ListFolder(photos_);
    form_->RzButton2Click(nullptr);
    EXPECT_EQ(Entries(), (std::vector<std::string>{Photo("trip.jpg"), Photo("trip缩图.jpg")}));
    form_->RzButton2Click(nullptr);
    EXPECT_EQ(Entries(), (std::vector<std::string>{Photo("trip.jpg"), Photo("trip缩图.jpg"),
                                                   Photo("trip缩图缩图.jpg")}));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"操作完成!", "操作完成!"}));
    EXPECT_EQ(ReadJpeg(Photo("trip缩图缩图.jpg")).height, 150);
}

TEST_F(CommandTest, ALaterListedDestinationIsReplacedThenProcessedFromItsNewContent) {
    WriteJpeg("a.jpg", 400, 300);
    WriteJpeg("a缩图.jpg", 800, 100);
    ListFolder(photos_);
    form_->RzButton2Click(nullptr);
    EXPECT_EQ(ReadJpeg(Photo("a缩图.jpg")).height, 150);
    EXPECT_EQ(ReadJpeg(Photo("a缩图缩图.jpg")).height, 150) << "made from the replaced file";
}

TEST_F(CommandTest, ANonIntegerWidthEndsTheCommandBeforeAnyThumbnail) {
    WriteJpeg("a.jpg", 40, 30);
    WriteJpeg("b.jpg", 40, 30);
    ListFolder(photos_);
    form_->Edit1->SetText("abc");
    const QString caption = form_->windowTitle();
    Application->Guard([this] { form_->RzButton2Click(nullptr); });
    EXPECT_EQ(form_->windowTitle(), caption) << "the progress goes with the failed command";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"'abc' is not a valid integer value."});
    EXPECT_TRUE(boxes_.back().error);
    EXPECT_FALSE(Exists("a缩图.jpg"));
    EXPECT_EQ(form_->RzListBox1->ItemIndex(), 0) << "the focus stays on the failing entry";
}

TEST_F(CommandTest, AnUnwritableChosenFolderEndsTheCommandWithTheSaveFailure) {
    WriteJpeg("a.jpg", 40, 30);
    WriteText("plain.txt", "a file where a folder is expected");
    ListFolder(photos_);
    folderAnswers_.push_back(Photo("plain.txt"));
    Application->Guard([this] { form_->RzButton3Click(nullptr); });
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].error);
    EXPECT_EQ(boxes_[0].text,
              "Cannot create file \"" + Photo("plain.txt") + "/a缩图.jpg\". Not a directory.");
    EXPECT_EQ(fs::file_size(Photo("plain.txt")), 33u);
}

// The files that got no thumbnail before a failure that ends the command are told before it.
TEST_F(CommandTest, AFailureThatEndsTheCommandComesAfterTheFilesMetBeforeIt) {
    WriteText("a.jpg", "no picture");
    WriteJpeg("b.jpg", 40, 30);
    WriteText("plain.txt", "a file where a folder is expected");
    ListFolder(photos_);
    folderAnswers_.push_back(Photo("plain.txt"));
    Application->Guard([this] { form_->RzButton3Click(nullptr); });
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_FALSE(boxes_[0].error);
    EXPECT_EQ(boxes_[0].text.rfind("1 ", 0), 0u) << boxes_[0].text;
    EXPECT_NE(boxes_[0].text.find(Photo("a.jpg")), std::string::npos) << boxes_[0].text;
    EXPECT_TRUE(boxes_[1].error);
    EXPECT_EQ(boxes_[1].text,
              "Cannot create file \"" + Photo("plain.txt") + "/b缩图.jpg\". Not a directory.");
}

TEST_F(CommandTest, ChosenFolderGetsTheThumbnailsAndTheListStaysAsItWas) {
    WriteJpeg("a.jpg", 40, 30);
    WriteJpeg("b.jpg", 40, 30);
    const std::string out = home_ + "/out";
    fs::create_directories(out);
    ListFolder(photos_);
    folderAnswers_.push_back(out);
    form_->RzButton3Click(nullptr);
    EXPECT_EQ(folderQuestions_, 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"操作完成!"});
    EXPECT_TRUE(fs::exists(out + "/a缩图.jpg"));
    EXPECT_TRUE(fs::exists(out + "/b缩图.jpg"));
    EXPECT_EQ(Entries().size(), 2u);
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(form_->RzListBox1->ItemIndex(), 1) << "the focus rests on the last entry";
}

TEST_F(CommandTest, ACancelledFolderDialogWritesNothingAndSaysNothing) {
    WriteJpeg("a.jpg", 40, 30);
    ListFolder(photos_);
    Application->Guard([this] { form_->RzButton3Click(nullptr); });
    EXPECT_EQ(folderQuestions_, 1);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(fs::exists("/a缩图.jpg"));
    EXPECT_FALSE(Exists("a缩图.jpg"));
}

// The box names a bad file as the list shows it, also when its name is GBK bytes.
TEST_F(CommandTest, AFileThePreviewCannotLoadGetsNoThumbnailAndTheCommandGoesOn) {
    const std::string gbk = "\xB2\xE2\xCA\xD4"; // 测试 in GBK
    WriteJpeg("a.jpg", 400, 300);
    WriteText(gbk + ".jpg", "not a picture");
    WriteJpeg("c.jpg", 300, 300);
    ListFolder(photos_);
    form_->RzButton2Click(nullptr);
    EXPECT_TRUE(application_test::ShownAs(
        BoxTexts(), std::vector<std::string>{"操作完成!\n1 个文件未生成缩略图:\n" +
                                             Photo("测试.jpg") + ": JPEG error #53."}));
    EXPECT_TRUE(Exists("a缩图.jpg"));
    EXPECT_FALSE(Exists(gbk + "\xCB\xF5\xCD\xBC.jpg"));
    EXPECT_EQ(ReadJpeg(Photo("c缩图.jpg")).height, 200);
}

// A bad file between two good photos: the file gets no thumbnail and the command goes on, whatever
// the file claims, at a bounded cost, and its box at the end tells why.
struct BadFile {
    const char* name;
    std::function<testkit::Bytes()> content;
    const char* message;
};

void PrintTo(const BadFile& file, std::ostream* out) {
    *out << file.name;
}

class BadFileTest : public CommandTest, public testing::WithParamInterface<BadFile> {};

// A real small JPEG.
testkit::Bytes SmallJpeg(int width, int height, bool grey, bool progressive) {
    return testkit::Cjpeg(testkit::TestImage(width, height, grey ? 1 : 3, 7),
                          progressive ? "-quality 90 -progressive" : "-quality 90");
}

// The stream cut after its first scan's header: a frame with no data at all.
testkit::Bytes WithoutData(testkit::Bytes jpeg) {
    const testkit::Segment scan = testkit::HeaderSegments(jpeg).back();
    jpeg.resize(scan.offset + 4 + scan.payload.size());
    return jpeg;
}

TEST_P(BadFileTest, GetsNoThumbnailAndTheCommandGoesOn) {
    WriteJpeg("a.jpg", 400, 300);
    testkit::WriteBytes(Photo("b.jpg"), GetParam().content());
    WriteJpeg("c.jpg", 300, 300);
    ListFolder(photos_);
    form_->RzButton2Click(nullptr);
    EXPECT_TRUE(application_test::ShownAs(
        BoxTexts(), std::vector<std::string>{"操作完成!\n1 个文件未生成缩略图:\n" + Photo("b.jpg") +
                                             ": " + GetParam().message + "."}));
    EXPECT_EQ(ReadJpeg(Photo("a缩图.jpg")).height, 150);
    EXPECT_FALSE(Exists("b缩图.jpg"));
    EXPECT_EQ(ReadJpeg(Photo("c缩图.jpg")).height, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, BadFileTest,
    testing::Values(
        BadFile{"Empty", [] { return testkit::Bytes{}; }, "JPEG error #42"},
        BadFile{"NoJpeg",
                [] {
                    return testkit::Bytes{'G', 'I', 'F', '8'};
                },
                "JPEG error #53"},
        BadFile{"BaselineClaiming32767Squared",
                [] {
                    return WithoutData(
                        testkit::WithClaimedSize(SmallJpeg(16, 16, true, false), 32767, 32767));
                },
                "Out of memory"},
        BadFile{"ProgressiveClaiming22000Squared",
                [] {
                    return WithoutData(
                        testkit::WithClaimedSize(SmallJpeg(16, 16, true, true), 22000, 22000));
                },
                "Out of memory"},
        BadFile{
            "ColourClaiming65500Squared",
            [] { return testkit::WithClaimedSize(SmallJpeg(16, 16, false, false), 65500, 65500); },
            "Out of memory"},
        BadFile{"AThousandEmptyScansOver8192Squared",
                [] {
                    return testkit::WithRepeatedFirstScan(
                        testkit::WithClaimedSize(SmallJpeg(16, 16, true, true), 8192, 8192), 1000);
                },
                "JPEG error: more than 32 scans"},
        BadFile{"StripWhoseThumbnailNoJpegCanHold", [] { return SmallJpeg(1, 3000, false, false); },
                "JPEG error #41"}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(CommandTest, WithNoEntrySelectedEveryPreviewFailsAndNothingIsWritten) {
    WriteJpeg("a.jpg", 40, 30);
    WriteJpeg("b.jpg", 40, 30);
    ListFolder(photos_);
    form_->RzListBox1->SetSelected(0, false);
    form_->RzButton2Click(nullptr);
    EXPECT_TRUE(application_test::ShownAs(
        BoxTexts(), {"操作完成!\n2 个文件未生成缩略图:\n" + Photo("a.jpg") +
                     ": Unknown picture file extension (.)\n" + Photo("b.jpg") +
                     ": Unknown picture file extension (.)"}));
    EXPECT_FALSE(Exists("a缩图.jpg"));
    EXPECT_FALSE(Exists("b缩图.jpg"));
}

TEST_F(CommandTest, SelectedEntriesCarryTheProgressiveFlagOfTheLastPreviewedFile) {
    WriteJpeg("a.jpg", 40, 30);
    WriteJpeg("b.jpg", 40, 30);
    WriteJpeg("p.jpg", 40, 30, true);
    ListFolder(photos_);
    ClickEntry(2); // the thumbnail view now holds the progressive file's picture
    form_->RzListBox1->SetSelected(2, false);
    form_->RzListBox1->SetSelected(0, true);
    form_->RzListBox1->SetSelected(1, true);
    const std::string status = form_->StatusBar1->Text();
    form_->N2Click(nullptr);
    EXPECT_TRUE(ReadJpeg(Photo("a缩图.jpg")).progressive);
    EXPECT_TRUE(ReadJpeg(Photo("b缩图.jpg")).progressive);
    EXPECT_FALSE(Exists("p缩图.jpg"));
    EXPECT_EQ(form_->StatusBar1->Text(), status);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(Entries().size(), 5u);

    form_->RzButton2Click(nullptr); // previews each file, so each thumbnail follows its source
    EXPECT_FALSE(ReadJpeg(Photo("a缩图.jpg")).progressive);
    EXPECT_TRUE(ReadJpeg(Photo("p缩图.jpg")).progressive);
}

TEST_F(CommandTest, TheWindowTakesNoInputAndClosesOnlyAfterTheCommand) {
    WriteJpeg("a.jpg", 40, 30);
    ListFolder(photos_);
    int clicksDuringCommand = 0;
    QObject::connect(form_->RzButton3, &QPushButton::clicked, [&] { ++clicksDuringCommand; });
    onBox_ = [&] {
        QTest::mouseClick(form_->RzButton3, Qt::LeftButton);
        form_->close();
        EXPECT_TRUE(form_->isVisible());
    };
    form_->RzButton2Click(nullptr);
    EXPECT_EQ(clicksDuringCommand, 0);
    EXPECT_FALSE(form_->isVisible());
}

// ---- Progress and cancel ----------------------------------------------------------------------

struct CancelCase {
    const char* name;
    void (TForm1::*command)(QObject*);
    bool toChosenFolder;
    bool byClosing; // closes the window instead of pressing Esc
    bool listRefreshed;
    bool secondIsBad; // the second file, done before the cancel, is no picture
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class CancelTest : public CommandTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, StopsAfterTheFileInHandTellsTheUserAndRestoresTheCaption) {
    const CancelCase& c = GetParam();
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        WriteJpeg(name, 40, 30);
    if (c.secondIsBad)
        WriteText("b.jpg", "not a picture");
    const std::string out = home_ + "/out";
    fs::create_directories(out);
    ListFolder(photos_);
    for (int row = 0; row < 4; ++row)
        form_->RzListBox1->SetSelected(row, true);
    if (c.toChosenFolder)
        folderAnswers_.push_back(out);
    const QString caption = form_->windowTitle();
    QStringList captions;
    QObject::connect(form_.get(), &QWidget::windowTitleChanged, [&](const QString& title) {
        captions << title;
        // Any other key goes nowhere while the command runs.
        if (title.endsWith(" 1/4"))
            QCoreApplication::postEvent(form_->Edit1,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_X, {}, "x"));
        if (!title.endsWith(" 2/4"))
            return;
        if (c.byClosing)
            form_->close();
        else
            QCoreApplication::postEvent(form_->Edit1,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
    });
    std::vector<bool> visibleAtBox;
    QStringList captionsAtBox;
    onBox_ = [&] {
        visibleAtBox.push_back(form_->isVisible());
        captionsAtBox << form_->windowTitle();
    };

    (form_.get()->*c.command)(nullptr);

    EXPECT_EQ(captions, (QStringList{caption + " 1/4", caption + " 2/4", caption}));
    const std::string failures =
        c.secondIsBad ? "\n1 个文件未生成缩略图:\n" + Photo("b.jpg") + ": JPEG error #53." : "";
    EXPECT_TRUE(
        application_test::ShownAs(BoxTexts(), std::vector<std::string>{"操作已取消!" + failures}));
    EXPECT_EQ(visibleAtBox, std::vector<bool>{true});
    EXPECT_EQ(captionsAtBox, QStringList{caption}) << "the box tells of no file in hand";
    EXPECT_EQ(form_->Edit1->Text(), "200");
    const std::string folder = c.toChosenFolder ? out : photos_;
    EXPECT_TRUE(fs::exists(folder + "/a缩图.jpg"));
    EXPECT_EQ(fs::exists(folder + "/b缩图.jpg"), !c.secondIsBad);
    EXPECT_FALSE(fs::exists(folder + "/c缩图.jpg"));
    EXPECT_FALSE(fs::exists(folder + "/d缩图.jpg"));
    EXPECT_EQ(Entries().size(), c.listRefreshed ? (c.secondIsBad ? 5u : 6u) : 4u);
    EXPECT_EQ(form_->isVisible(), !c.byClosing);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CancelTest,
    testing::Values(
        CancelCase{"AllToCurrentFolder", &TForm1::RzButton2Click, false, false, true, false},
        CancelCase{"AllToChosenFolder", &TForm1::RzButton3Click, true, false, false, false},
        CancelCase{"SelectedToCurrentFolder", &TForm1::N2Click, false, false, true, false},
        CancelCase{"ClosingTheWindow", &TForm1::RzButton2Click, false, true, true, false},
        CancelCase{"TellsTheBadFileMetBefore", &TForm1::RzButton3Click, true, false, false, true}),
    [](const testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

struct DoneCase {
    const char* name;
    void (TForm1::*command)(QObject*);
    bool toChosenFolder;
    int badFiles; // each between two good photos
};

void PrintTo(const DoneCase& c, std::ostream* os) {
    *os << c.name;
}

class DoneTest : public CommandTest, public testing::WithParamInterface<DoneCase> {};

// A bad file's content and the failure the box that ends the command tells for it.
struct BadContent {
    const char* content;
    const char* reason;
};

// The box that tells the command is done opens over the window's own caption: the progress of the
// last file has gone with the walk. It is the only box: the files that got no thumbnail are told
// in it, in the list's order, twenty by name and the rest by their number; a bad file selected
// afterwards is still told at once in the preview's two boxes.
TEST_P(DoneTest, TellsTheUserUnderTheCaptionWithoutProgress) {
    const DoneCase& c = GetParam();
    const BadContent kinds[] = {
        {"not a picture", "JPEG error #53."}, {"", "JPEG error #42."}, {"GIF8", "JPEG error #53."}};
    const int count = 2 * c.badFiles + 2;
    std::vector<std::string> names;
    std::vector<std::string> bad;
    std::string failures;
    for (int i = 0; i < count; ++i) {
        names.push_back(std::string(i < 10 ? "p0" : "p") + std::to_string(i) + ".jpg");
        if (i % 2 == 0 || i == count - 1) {
            WriteJpeg(names.back(), 40, 30);
            continue;
        }
        const BadContent& kind = kinds[bad.size() % 3];
        WriteText(names.back(), kind.content);
        if (bad.size() < 20)
            failures.append("\n").append(Photo(names.back())).append(": ").append(kind.reason);
        bad.push_back(names.back());
    }
    if (c.badFiles > 0)
        failures = "\n" + std::to_string(c.badFiles) + " 个文件未生成缩略图:" + failures;
    if (c.badFiles > 20)
        failures += "\n……另有 " + std::to_string(c.badFiles - 20) + " 个文件";
    ListFolder(photos_);
    if (c.toChosenFolder)
        folderAnswers_.push_back(home_);
    const QString caption = form_->windowTitle();
    QStringList captions;
    QObject::connect(form_.get(), &QWidget::windowTitleChanged,
                     [&](const QString& title) { captions << title; });
    QStringList captionsAtBox;
    onBox_ = [&] { captionsAtBox << form_->windowTitle(); };

    (form_.get()->*c.command)(nullptr);

    QStringList progress;
    for (int i = 1; i <= count; ++i)
        progress << caption + QString(" %1/%2").arg(i).arg(count);
    EXPECT_EQ(captions, progress << caption);
    EXPECT_TRUE(
        application_test::ShownAs(BoxTexts(), std::vector<std::string>{"操作完成!" + failures}));
    EXPECT_EQ(captionsAtBox, QStringList{caption});
    const std::string folder = c.toChosenFolder ? home_ : photos_;
    for (const std::string& name : names) {
        const std::string thumbnail = name.substr(0, name.size() - 4) + "缩图.jpg";
        EXPECT_EQ(fs::exists(folder + "/" + thumbnail), std::ranges::count(bad, name) == 0) << name;
    }

    if (bad.empty())
        return;
    boxes_.clear();
    const std::vector<std::string> entries = Entries();
    ClickEntry(int(std::ranges::find(entries, Photo(bad[0])) - entries.begin()));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{FirstPreviewBoxPrefix + "JPEG error #53",
                                                    SecondPreviewBox}));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DoneTest,
    testing::Values(DoneCase{"AllToCurrentFolder", &TForm1::RzButton2Click, false, 0},
                    DoneCase{"AllToChosenFolder", &TForm1::RzButton3Click, true, 0},
                    DoneCase{"ThreeBadFilesBetweenGoodOnes", &TForm1::RzButton2Click, false, 3},
                    DoneCase{"TwentyFiveBadFilesToChosenFolder", &TForm1::RzButton3Click, true,
                             25}),
    [](const testing::TestParamInfo<DoneCase>& info) { return info.param.name; });

// ---- The box that ends a command --------------------------------------------------------------

// However many files failed and however long their paths, the box that tells them fits the screen:
// the paths are shortened in their middle, keeping their file names, and the rest are counted.
TEST_F(CommandTest, TheBoxOfManyFailuresWithLongPathsFitsTheScreen) {
    std::string folder = photos_;
    for (int depth = 0; depth < 3; ++depth)
        folder += "/" + std::string(70, char('a' + depth)) + "\xB2\xE2\xCA\xD4";
    fs::create_directories(folder);
    for (int i = 0; i < 24; ++i)
        testkit::WriteBytes(folder + "/bad" + std::to_string(10 + i) + ".jpg", {'x'});
    ListFolder(folder);
    ASSERT_EQ(form_->RzListBox1->Count(), 24);

    form_->RzButton2Click(nullptr);
    ASSERT_EQ(boxes_.size(), 1u);
    const std::string text = boxes_[0].text;
    EXPECT_NE(text.find("测试/bad10.jpg: JPEG error #53."), std::string::npos) << text;
    EXPECT_EQ(text.find("\xB2\xE2"), std::string::npos) << "the GBK folder is shown decoded";

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect shown;
    QTimer::singleShot(0, [&shown] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        shown = box->frameGeometry();
        box->close();
    });
    MakeDesktopPresenter()->ShowInformation("Corvantis", text);
    EXPECT_LE(shown.height(), screen.height()) << text;
    EXPECT_LE(shown.width(), screen.width()) << text;
    EXPECT_TRUE(screen.contains(shown)) << "the OK button is on the screen";
}

// A short GBK name that also reads as UTF-8 is read among its folder's GBK names: the list shows
// it in Chinese and its thumbnail's suffix is GBK too, so the whole name reads in one encoding.
TEST_F(CommandTest, AShortGbkNameAmongGbkNamesGetsTheGbkSuffix) {
    const std::string kitten = "\xD0\xA1\xC3\xA8"; // 小猫 in GBK, Сè in UTF-8
    const std::string gbk = "\xB2\xE2\xCA\xD4";    // 测试 in GBK, no UTF-8
    WriteJpeg(kitten + ".JPG", 40, 30);
    WriteJpeg(gbk + ".jpg", 40, 30);
    ListFolder(photos_);
    ASSERT_EQ(Entries(), (std::vector<std::string>{Photo(gbk + ".jpg"), Photo(kitten + ".JPG")}));
    EXPECT_EQ(form_->RzListBox1->item(1)->text().toStdString(), Photo("小猫.JPG"));

    form_->RzButton2Click(nullptr);
    EXPECT_TRUE(Exists(kitten + "\xCB\xF5\xCD\xBC.JPG")); // 缩图 in GBK
    EXPECT_TRUE(Exists(gbk + "\xCB\xF5\xCD\xBC.jpg"));
    EXPECT_FALSE(Exists(kitten + "缩图.JPG"));
}

// ---- Decoding ahead ---------------------------------------------------------------------------

using testkit::Bytes;

Bytes JpegBytes(int width, int height, unsigned seed, bool progressive = false) {
    return testkit::Cjpeg(testkit::TestImage(width, height, 3, seed),
                          progressive ? "-quality 90 -progressive" : "-quality 90");
}

Bytes FirstHalf(const Bytes& bytes) {
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2));
}

const Bytes NotAPicture{'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};

// One listed file: what it holds when the command starts (and its workers read it ahead), and
// what it holds once its decode ahead is done, before the command loads it; none: deleted.
struct ChangingFile {
    std::string name;
    Bytes before;
    std::optional<Bytes> after;
};

// What the user does over the listed files.
enum class Road {
    FirstButton,     // the command that writes every listed file's thumbnail
    SelectedEntries, // the popup menu's command on every entry
    Browsing,        // clicking each entry in turn, which previews it
};

struct AheadCase {
    const char* name;
    Road road;
    std::vector<ChangingFile> files;
};

void PrintTo(const AheadCase& c, std::ostream* out) {
    *out << c.name;
}

// What the user is shown at one box: the box and the state of the window behind it.
struct Moment {
    application_test::Box box;
    int focus;
    std::string status;
    std::string memo;
    bool operator==(const Moment&) const = default;
};

void PrintTo(const Moment& moment, std::ostream* out) {
    *out << moment.box.text << " (focus " << moment.focus << ", " << moment.status << ", "
         << moment.memo << ")";
}

struct Outcome {
    std::vector<Moment> moments;
    // What the thumbnail view showed after each click, while browsing.
    std::vector<Bytes> thumbnails;
    std::map<std::string, Bytes> files;
    std::vector<std::string> entries;
    int focus;
    bool operator==(const Outcome&) const = default;
};

class DecodeAheadCommandTest : public CommandTest, public testing::WithParamInterface<AheadCase> {
protected:
    // Runs the command over the files as they are before, then as they are after, and tells what
    // was shown and written. With decoding ahead, each file changes right after its decode ahead;
    // without, every file has changed before the command starts.
    Outcome Run(bool decodeAhead) {
        const AheadCase& c = GetParam();
        fs::remove_all(photos_);
        fs::create_directories(photos_);
        for (const ChangingFile& file : c.files)
            testkit::WriteBytes(Photo(file.name), file.before);
        // The files' paths as listed, before any worker may decode them.
        DecodeServiceOptions none;
        none.workers = 0;
        MakeWindow(none);
        ListFolder(photos_);
        const std::vector<std::string> paths = Entries();
        EXPECT_EQ(paths.size(), c.files.size());
        // Each file changes once: right after its first decode ahead, or, when nothing decoded
        // it ahead, before the command starts or once it is done.
        std::mutex changedMutex;
        std::set<std::size_t> changed;
        const auto change = [&](std::size_t index) {
            {
                std::lock_guard lock(changedMutex);
                if (!changed.insert(index).second)
                    return;
            }
            const ChangingFile& file = c.files.at(index);
            if (!file.after)
                fs::remove(Photo(file.name));
            else if (*file.after != file.before)
                testkit::WriteBytes(Photo(file.name), *file.after);
        };
        DecodeServiceOptions options;
        options.workers = decodeAhead ? 2 : 0;
        options.decoded = [&](const std::string& path, DecodeRoad road) {
            if (road != DecodeRoad::Ahead)
                return;
            if (const auto at = std::ranges::find(paths, path); at != paths.end())
                change(std::size_t(at - paths.begin()));
        };
        MakeWindow(options);
        ListFolder(photos_);
        // With decoding ahead, the workers decode every file first, and each changes right after
        // its decode; those they could not even start change then. So in both runs the road
        // meets the files as they are after, and with decoding ahead it holds what was decoded
        // from them before.
        if (decodeAhead) {
            form_->PrepareDecodes(paths, c.road == Road::Browsing ? PreparePlan::Neighbours
                                                                  : PreparePlan::Command);
            decodes_->WaitUntilIdle();
        }
        std::size_t decodedAhead = 0;
        {
            std::lock_guard lock(changedMutex);
            decodedAhead = changed.size();
        }
        for (std::size_t i = 0; i < c.files.size(); ++i)
            change(i);

        Outcome outcome;
        boxes_.clear();
        onBox_ = [&] {
            outcome.moments.push_back({boxes_.back(), form_->RzListBox1->ItemIndex(),
                                       form_->StatusBar1->Text(), form_->Memo1->Text()});
        };
        switch (c.road) {
        case Road::FirstButton:
            Application->Guard([this] { form_->RzButton2Click(nullptr); });
            break;
        case Road::SelectedEntries:
            for (int row = 0; row < form_->RzListBox1->Count(); ++row)
                form_->RzListBox1->SetSelected(row, true);
            Application->Guard([this] { form_->N2Click(nullptr); });
            break;
        case Road::Browsing:
            for (int row = 0; row < int(paths.size()); ++row) {
                ClickEntry(row);
                outcome.moments.push_back(
                    {{}, row, form_->StatusBar1->Text(), form_->Memo1->Text()});
                outcome.thumbnails.push_back(
                    testkit::RgbOf(form_->Image2->Picture().Graphic()->DrawingBitmap()).pixels);
            }
            break;
        }
        onBox_ = [] {};
        outcome.entries = Entries();
        outcome.focus = form_->RzListBox1->ItemIndex();
        // Stops the workers before the files are read.
        form_.reset();
        for (const auto& entry : fs::directory_iterator(photos_))
            outcome.files[entry.path().filename().string()] = testkit::ReadBytes(entry.path());
        if (decodeAhead) {
            EXPECT_GT(decodedAhead, 0u) << "files were decoded ahead";
        }
        return outcome;
    }
};

// The files change between their decode ahead and their load, or fail ahead or at the load: what
// the user sees and what is written are those of a command that decodes nothing ahead.
TEST_P(DecodeAheadCommandTest, ShowsAndWritesWhatACommandWithoutDecodingAheadDoes) {
    const Outcome without = Run(false);
    const Outcome with = Run(true);
    EXPECT_EQ(with.moments, without.moments);
    EXPECT_EQ(with.thumbnails, without.thumbnails);
    EXPECT_EQ(with.entries, without.entries);
    EXPECT_EQ(with.focus, without.focus);
    EXPECT_EQ(with.files.size(), without.files.size());
    for (const auto& [name, bytes] : without.files)
        EXPECT_TRUE(with.files.count(name) && with.files.at(name) == bytes) << name;
}

std::vector<ChangingFile> ChangedPictures() {
    const Bytes kept = JpegBytes(40, 60, 6);
    return {{"a.jpg", JpegBytes(60, 40, 1), JpegBytes(60, 40, 13)},
            {"b.jpg", JpegBytes(60, 40, 2), JpegBytes(60, 40, 3)},
            {"c.jpg", JpegBytes(50, 50, 4), JpegBytes(80, 30, 5, true)},
            {"d.jpg", kept, kept},
            {"e.jpg", JpegBytes(30, 20, 7, true), JpegBytes(30, 20, 7)}};
}

std::vector<ChangingFile> FailingFiles() {
    const Bytes good = JpegBytes(64, 48, 8);
    // In the order of the road: the files whose load fails (which ends the popup menu's command)
    // and the empty one (which ends both commands) come last.
    return {{"a.jpg", JpegBytes(60, 40, 1), JpegBytes(60, 40, 1)},
            {"b.jpg", NotAPicture, JpegBytes(48, 32, 9)},
            {"c.jpg", JpegBytes(48, 32, 10), JpegBytes(48, 32, 11)},
            {"d.jpg", good, FirstHalf(good)},
            {"e.jpg", FirstHalf(good), FirstHalf(good)},
            {"f.jpg", JpegBytes(20, 20, 12), JpegBytes(20, 20, 12)},
            {"g.jpg", good, NotAPicture},
            {"h.jpg", good, std::nullopt},
            {"i.jpg", good, Bytes{}}};
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecodeAheadCommandTest,
    testing::Values(AheadCase{"ChangedPictures", Road::FirstButton, ChangedPictures()},
                    AheadCase{"ChangedPicturesSelected", Road::SelectedEntries, ChangedPictures()},
                    AheadCase{"ChangedPicturesBrowsed", Road::Browsing, ChangedPictures()},
                    AheadCase{"FailingFiles", Road::FirstButton, FailingFiles()},
                    AheadCase{"FailingFilesSelected", Road::SelectedEntries, FailingFiles()},
                    AheadCase{"FailingFilesBrowsed", Road::Browsing, FailingFiles()}),
    testkit::RowName());

} // namespace
