// The placement rules of the controls (Align, Anchors) that keep each where the layout puts it, and
// the window's first position on the desktop.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// An aligned control fills one side of its container's align rectangle; the sides are filled in
// the order top, bottom, left, right, client, and controls of one side in the order of their
// position.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The edges of its container to which a control that is not aligned keeps its distance.
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
inline constexpr TAnchors akLeftTop = akLeft | akTop;
inline constexpr TAnchors akAll = akLeft | akTop | akRight | akBottom;

// Puts `control` at `bounds` (in its parent's coordinates, unscrolled) with the given placement.
// The distances to the anchored edges are those to the parent's present size; from then on the
// control follows every resize of the parent. A control must have its parent before this.
void PlaceControl(QWidget* control, QRect bounds, TAnchors anchors = akLeftTop,
                  TAlign align = TAlign::alNone);
// The control's bounds in its parent's unscrolled coordinates, as its placement last set them.
QRect ControlBounds(const QWidget* control);
// Moves or resizes a placed control, keeping its placement: the anchored distances are taken
// afresh from the new bounds, an aligned control keeps only the size across its side.
void SetControlBounds(QWidget* control, QRect bounds);
TAlign ControlAlign(const QWidget* control);

// The window's position by the rule for a form centred on the desktop: (virtual desktop size −
// window size) div 2 on each axis, raised to 0 when negative, counted from the primary screen's
// top-left corner. `frameSize` is the window's outer size.
QPoint DesktopCenterPosition(QSize virtualDesktop, QPoint primaryTopLeft, QSize frameSize);
