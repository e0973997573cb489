#include "widgets/Application.h"

#include "platform/Exceptions.h"
#include "platform/TextEncoding.h"
#include "platform/Texts.h"
#include "widgets/BoxText.h"
#include "widgets/FolderDialog.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <new>

TApplication* Application = nullptr;

namespace {

// QMessageBox wraps a text wider than half the screen (at most 500 pixels) at its spaces, so a
// line that names a file with its reason would take two or three; the box is made wide enough
// for its widest line instead, up to BoxTextWidth, which the lines naming files are cut to.
void FitWidthToText(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : box.text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    label->setMinimumWidth(std::min(widest, BoxTextWidth()));
}

// Application-modal boxes without a parent, so that they are centred on the screen and every
// window of the program waits for them.
void ShowBox(QMessageBox::Icon icon, const std::string& caption, const std::string& text) {
    QMessageBox box(icon, QString::fromUtf8(caption), QString::fromUtf8(text));
    FitWidthToText(box);
    QPushButton* ok = box.addButton(QString::fromUtf8(Texts::OkButton), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

class QtPresenter : public Presenter {
public:
    void ShowInformation(const std::string& caption, const std::string& text) override {
        ShowBox(QMessageBox::NoIcon, caption, text);
    }
    void ShowError(const std::string& caption, const std::string& text) override {
        ShowBox(QMessageBox::Critical, caption, text);
    }
    bool AskYesNo(const std::string& caption, const std::string& text) override {
        // Standard buttons, so that Qt words them as the desktop's own boxes do.
        QMessageBox box(QMessageBox::Warning, QString::fromUtf8(caption), QString::fromUtf8(text),
                        QMessageBox::Yes | QMessageBox::No);
        FitWidthToText(box);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        box.setWindowModality(Qt::ApplicationModal);
        return box.exec() == QMessageBox::Yes;
    }
    std::string ChooseFolder(QWidget* owner, const std::string& title) override {
        return ChooseFolderModal(owner, title);
    }
};

} // namespace

std::unique_ptr<Presenter> MakeDesktopPresenter() {
    return std::make_unique<QtPresenter>();
}

bool InstallQtTranslation() {
    // Owned by the application, so that it lasts as long as the texts it translates.
    auto* translation = new QTranslator(QCoreApplication::instance());
    if (!translation->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translation)) {
        delete translation;
        return false;
    }
    return true;
}

TApplication::TApplication() : presenter_(MakeDesktopPresenter()) {
    Application = this;
}

TApplication::~TApplication() {
    if (Application == this)
        Application = nullptr;
}

const std::string& TApplication::Title() const {
    return title_;
}

void TApplication::SetTitle(std::string title) {
    title_ = std::move(title);
    // The task bar groups and names the program's windows by the application's name.
    if (QCoreApplication::instance())
        QCoreApplication::setApplicationName(QString::fromUtf8(title_));
}

void TApplication::SetPresenter(std::unique_ptr<Presenter> presenter) {
    presenter_ = std::move(presenter);
}

Presenter& TApplication::CurrentPresenter() {
    return *presenter_;
}

void TApplication::ShowMessage(const std::string& text) {
    presenter_->ShowInformation(title_, ReadableMessage(text));
}

bool TApplication::Ask(const std::string& text) {
    return presenter_->AskYesNo(title_, ReadableMessage(text));
}

void TApplication::Guard(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TApplication::HandleException(std::exception_ptr failure) {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (!failure)
        return;
    std::string message;
    try {
        std::rethrow_exception(failure);
    } catch (const EAbort&) {
        return;
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::bad_alloc&) {
        message = EOutOfMemory().Message();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        // Nothing that is thrown may leave an event handler, whatever its type.
        message = Texts::UnknownException;
    }
    presenter_->ShowError(title_, ReadableMessage(ErrorReportText(message)));
}
