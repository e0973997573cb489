/*
 * Draws the status text, stored as bytes, over the button-face colour. SetText stores the bytes
 * and schedules a repaint. Each paint decodes them with the file-name encoding.
 */
#include "widgets/StatusBar.h"

#include "widgets/Look.h"

#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    // The system's own font rather than the window's.
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void TStatusBar::SetText(const std::string& text) {
    text_ = text;
    update();
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SystemColor(TSystemColor::clBtnFace));
    painter.setPen(palette().color(QPalette::WindowText));
    // Leaves two pixels of margin at each side, with the text centred vertically.
    painter.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QFile::decodeName(QByteArray::fromStdString(text_)));
}
