#include "tests/WindowFixtures.h"

#include <QTest>

namespace window_test {

void WindowTest::SetUp() {
    PrepareDesktop();

    form_ = std::make_unique<TForm1>();
    form_->show();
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
    form_->ShellTreeView1Click(nullptr);
}

} // namespace window_test
