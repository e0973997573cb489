/*
 * Builds the two push buttons from UTF-8 captions. The framed button paints itself: a face shaded
 * lighter on hover and darker while pressed, a frame in the highlight colour (doubled) on hover, a
 * caption wrapped by WrapAtSpaces and centred, and a focus mark. WrapAtSpaces fills each line
 * greedily, word by word, measuring with the button's font metrics.
 */
#include "widgets/Buttons.h"

#include "widgets/Look.h"

#include <QPainter>

TButton::TButton(QWidget* parent, const char* caption)
    : QPushButton(QString::fromUtf8(caption), parent) {}

TRzButton::TRzButton(QWidget* parent, const char* caption)
    : QPushButton(QString::fromUtf8(caption), parent) {
    // Without hover events, entering or leaving the button would not trigger a repaint, so the hot
    // look would lag behind the pointer.
    setAttribute(Qt::WA_Hover);
}

void TRzButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame is one pixel smaller because a one-pixel pen outlines a QRect up to right() and
    // bottom() inclusive.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    const bool hot = underMouse() && isEnabled();
    const bool down = isDown();
    QColor face = SystemColor(TSystemColor::clBtnFace);
    if (down)
        face = ChangeLightness(face, -20);
    else if (hot)
        face = ChangeLightness(face, 12);
    painter.fillRect(rect(), face);
    painter.setPen(hot ? palette().color(QPalette::Highlight)
                       : SystemColor(TSystemColor::clBtnShadow));
    painter.drawRect(frame);
    if (hot && !down)
        painter.drawRect(frame.adjusted(1, 1, -1, -1));

    // A pressed button moves its caption one pixel right and down, so the text seems to sink with
    // the face.
    const QRect textArea = rect().adjusted(4, 3, -4, -3).translated(down ? 1 : 0, down ? 1 : 0);
    const QStringList lines = WrapAtSpaces(text(), fontMetrics(), textArea.width());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textArea, Qt::AlignCenter, lines.join(QLatin1Char('\n')));

    if (hasFocus())
        DrawFocusRect(painter, rect().adjusted(3, 3, -3, -3));
}

QStringList WrapAtSpaces(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    auto fits = [&](const QString& candidate) {
        return metrics.horizontalAdvance(candidate) <= width;
    };
    // Runs of spaces count as one break and leading or trailing spaces are dropped; an empty or
    // all-space text yields no words.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (fits(joined)) {
            line = joined;
            continue;
        }
        // Example: "Open file" at a width that holds only "Open" emits "Open" here and starts the
        // next line with "file".
        if (!line.isEmpty())
            lines << line;
        line.clear();
        // A word too wide on its own goes onto lines of its own, cut between characters.
        for (const QChar character : word) {
            // A line never starts with a low surrogate, so a surrogate pair stays together. The
            // first character of a line is always taken, even when it alone is wider than `width`.
            if (!line.isEmpty() && !character.isLowSurrogate() && !fits(line + character)) {
                lines << line;
                line.clear();
            }
            line += character;
        }
    }
    // An empty text still gives one empty line, so callers always get at least one line.
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}
