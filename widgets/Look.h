// The look the controls share: the system colours, the lightness steps that shade them, and the
// window's font.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

class QPainter;

enum class TSystemColor { clBtnFace, clBtnShadow, clBtnHighlight, clWindow, clWindowText };
// The system colour from the application's palette.
QColor SystemColor(TSystemColor color);
// `color` with its HSL lightness (0 .. 255) moved by `steps`, clamped to the scale.
QColor ChangeLightness(const QColor& color, int steps);
// Draws the focus mark inside `r`: a dotted one-pixel outline in the window text's colour, as the
// window's controls show which of them has the keyboard.
void DrawFocusRect(QPainter& painter, const QRect& r);
// "MS Sans Serif", falling back to the CJK font for Chinese texts, 11 pixels high.
QFont WindowFont();
