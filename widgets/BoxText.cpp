#include "widgets/BoxText.h"

#include "platform/Format.h"
#include "platform/TextEncoding.h"
#include "platform/Texts.h"
#include "widgets/DisplayText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <cstddef>
#include <map>

namespace {

// A list longer than this is hard to read even where the screen has room for it.
constexpr int MostListedFiles = 20;
// What a box takes besides its text's lines: a window manager's title bar, the margins and the row
// of buttons, with room to spare.
constexpr int BoxHeightBesidesText = 160;
// What a box takes beside its text's width: the icon, the margins and the spacing.
constexpr int BoxWidthBesidesText = 100;

QRect ScreenRoom() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

QString Line(const QFontMetrics& metrics, const NamedFile& file, const char* lineFormat, int width,
             std::map<std::string, NameEncoding>& folders) {
    const QString path = DisplayPath(file.path, &folders);
    if (file.reason.empty())
        return metrics.elidedText(path, Qt::ElideMiddle, width);
    // The reason keeps its words up to two thirds of the line; the path takes the rest, and at
    // least a third.
    const QString reason = QString::fromUtf8(ReadableMessage(file.reason));
    const QString joined = QString::fromUtf8(Format(lineFormat, "", ""));
    const int besidesPath = width - metrics.horizontalAdvance(joined);
    const QString reasonShown = metrics.elidedText(reason, Qt::ElideRight, besidesPath * 2 / 3);
    const int pathWidth = besidesPath - metrics.horizontalAdvance(reasonShown);
    const QString pathShown = metrics.elidedText(path, Qt::ElideMiddle, pathWidth);
    return QString::fromUtf8(
        Format(lineFormat, pathShown.toStdString().c_str(), reasonShown.toStdString().c_str()));
}

} // namespace

int BoxTextWidth() {
    return std::max(std::min(ScreenRoom().width() * 3 / 4, 900) - BoxWidthBesidesText, 100);
}

std::string FileLinesForBox(const std::vector<NamedFile>& files, const char* lineFormat,
                            int otherLines) {
    if (files.empty())
        return {};
    const QRect room = ScreenRoom();
    const QFontMetrics metrics(QApplication::font("QLabel"));
    const int width = BoxTextWidth();
    // One line is kept for the count of the files left out.
    const int fit = (room.height() - BoxHeightBesidesText) / metrics.lineSpacing() - otherLines - 1;
    const std::size_t listed =
        std::min(files.size(), std::size_t(std::clamp(fit, 1, MostListedFiles)));
    std::map<std::string, NameEncoding> folders;
    QStringList lines;
    for (std::size_t k = 0; k < listed; ++k)
        lines << Line(metrics, files[k], lineFormat, width, folders);
    if (files.size() > listed)
        lines << QString::fromUtf8(Format(Texts::MoreFiles, int(files.size() - listed)));
    return lines.join(QLatin1Char('\n')).toStdString();
}
