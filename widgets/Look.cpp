/*
 * Maps the named system colours onto roles of the application's palette, shades a colour by its
 * HSL lightness, draws the dotted focus outline and builds the window's font. SystemColor reads
 * the palette at each call, so a palette change shows at the next paint.
 */
#include "widgets/Look.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPen>

#include <algorithm>

QColor SystemColor(TSystemColor color) {
    const QPalette palette = QApplication::palette();
    switch (color) {
    case TSystemColor::clBtnFace:
        return palette.color(QPalette::Button);
    case TSystemColor::clBtnShadow:
        return palette.color(QPalette::Dark);
    case TSystemColor::clBtnHighlight:
        return palette.color(QPalette::Light);
    case TSystemColor::clWindow:
        return palette.color(QPalette::Base);
    case TSystemColor::clWindowText:
        return palette.color(QPalette::WindowText);
    }
    // A value outside the listed enumerators gets an invalid QColor.
    return {};
}

QColor ChangeLightness(const QColor& color, int steps) {
    int hue = 0, saturation = 0, lightness = 0;
    color.getHsl(&hue, &saturation, &lightness);
    // Example: lightness 200 with steps 12 gives 212; 250 with 12 clamps to 255.
    return QColor::fromHsl(hue, saturation, std::clamp(lightness + steps, 0, 255));
}

void DrawFocusRect(QPainter& painter, const QRect& r) {
    painter.save();
    // A width of 0 makes a cosmetic pen, one device pixel wide under any transform.
    QPen dotted(SystemColor(TSystemColor::clWindowText), 0);
    dotted.setDashPattern({1, 1});
    painter.setPen(dotted);
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one keeps the inclusive outline inside `r`.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.restore();
}

QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(11);
    return font;
}
