// The look the controls share: the system colours, the lightness steps that shade them, and the
// window's font.
#pragma once

#include <QColor>
#include <QFont>

enum class TSystemColor { clBtnFace, clBtnShadow, clBtnHighlight, clWindow, clWindowText };
// The system colour from the application's palette.
QColor SystemColor(TSystemColor color);
// `color` with its HSL lightness (0 .. 255) moved by `steps`, clamped to the scale.
QColor ChangeLightness(const QColor& color, int steps);
// "MS Sans Serif", falling back to the CJK font for Chinese texts, 11 pixels high.
QFont WindowFont();
