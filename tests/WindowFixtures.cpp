/*
 * Google Test fixtures that build the main window on top of the application fixture and drive it
 * directly. SetUp first calls PrepareDesktop and then builds and shows the window, waiting until
 * it is exposed. The window owns its decoding service, and decodes_ is a raw pointer into it that
 * stays valid only while form_ lives. PhotoFolderTest adds a photos folder on the desktop, created
 * after the window is shown, with helpers to fill it, list it and click rows.
 */
#include "tests/WindowFixtures.h"

#include <QTest>

#include <filesystem>
#include <fstream>

namespace window_test {

void WindowTest::SetUp() {
    PrepareDesktop();
    MakeWindow();
}

void WindowTest::MakeWindow(DecodeServiceOptions options) {
    // Destroys the old window, and the service decodes_ points into, before the new one is made.
    form_.reset();
    std::unique_ptr<DecodeService> decodes = TForm1::MakeDecodeService(std::move(options));
    decodes_ = decodes.get();
    form_ = std::make_unique<TForm1>(std::move(decodes));
    form_->show();
    // On failure, ASSERT_TRUE returns from this function only, leaving an unexposed window in
    // form_.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowTest::TearDown() {
    form_.reset();
}

std::vector<std::string> WindowTest::Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < form_->RzListBox1->Count(); ++i)
        entries.push_back(form_->RzListBox1->Item(i));
    return entries;
}

std::vector<int> WindowTest::SelectedRows() const {
    return testkit::SelectedRows(*form_->RzListBox1);
}

void WindowTest::ListFolder(const std::string& folder) {
    form_->ShellTreeView1->SelectPath(folder);
    // Calls the tree's click handler directly with a null sender.
    form_->ShellTreeView1Click(nullptr);
}

void PhotoFolderTest::SetUp() {
    WindowTest::SetUp();
    photos_ = desktop_ + "/photos";
    std::filesystem::create_directories(photos_);
}

std::string PhotoFolderTest::Photo(const std::string& name) const {
    return photos_ + "/" + name;
}

void PhotoFolderTest::WriteJpeg(const std::string& name, int width, int height, bool progressive) {
    // The seed is width + height, so a 400x300 photo uses seed 700, and equal sizes give identical
    // pixels.
    testkit::WriteJpeg(Photo(name), testkit::TestImage(width, height, 3, width + height),
                       progressive ? "-quality 90 -progressive" : "-quality 90");
}

void PhotoFolderTest::WriteText(const std::string& name, const std::string& content) {
    // The temporary stream is closed, and the file flushed, at the end of the statement.
    std::ofstream(Photo(name), std::ios::binary) << content;
}

void PhotoFolderTest::ClickEntry(int row, Qt::KeyboardModifiers modifiers) {
    TRzListBox& list = *form_->RzListBox1;
    const QRect rect = list.visualItemRect(list.item(row));
    // Clicks the centre of the row's rectangle in viewport coordinates.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, rect.center());
}

bool PhotoFolderTest::Exists(const std::string& name) const {
    return std::filesystem::exists(Photo(name));
}

} // namespace window_test
