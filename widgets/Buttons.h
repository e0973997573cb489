// The window's buttons: the plain push button and the framed button whose caption wraps onto as
// many lines as it needs.
#pragma once

#include <QFontMetrics>
#include <QPushButton>
#include <QString>
#include <QStringList>

class TButton : public QPushButton {
public:
    TButton(QWidget* parent, const char* caption);
};

// A button whose caption is wrapped at its spaces onto as many lines as its width needs, centred
// both ways, and highlighted while the pointer is over it.
class TRzButton : public QPushButton {
public:
    TRzButton(QWidget* parent, const char* caption);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Breaks `text` at its spaces into lines no wider than `width`, as many as needed; a word that is
// wider than `width` on its own is broken between characters.
QStringList WrapAtSpaces(const QString& text, const QFontMetrics& metrics, int width);
