/*
 * Routes a control's placement through its parent's TAnchorLayout when there is one, and uses the
 * plain widget geometry otherwise. DesktopCenterPosition computes where a window frame is centred
 * on the virtual desktop.
 */
#include "widgets/Placement.h"

#include "widgets/AnchorLayout.h"

#include <QWidget>

#include <algorithm>

void PlaceControl(QWidget* control, QRect bounds, TAnchors anchors, TAlign align) {
    TAnchorLayout::Ensure(control->parentWidget()).Place(control, bounds, anchors, align);
}

QRect ControlBounds(const QWidget* control) {
    const TAnchorLayout* layout = TAnchorLayout::Of(control->parentWidget());
    return layout ? layout->Bounds(control) : control->geometry();
}

void SetControlBounds(QWidget* control, QRect bounds) {
    TAnchorLayout* layout = TAnchorLayout::Of(control->parentWidget());
    // A control without a rule in the layout is moved directly, because the layout has no bounds
    // of its own to update for it.
    if (layout && layout->RuleOf(control))
        layout->SetBounds(control, bounds);
    else
        control->setGeometry(bounds);
}

TAlign ControlAlign(const QWidget* control) {
    const TAnchorLayout* layout = TAnchorLayout::Of(control->parentWidget());
    const TAnchorLayout::Rule* rule = layout ? layout->RuleOf(control) : nullptr;
    return rule ? rule->align : TAlign::alNone;
}

QPoint DesktopCenterPosition(QSize virtualDesktop, QPoint primaryTopLeft, QSize frameSize) {
    // Integer division truncates toward zero, as div does; negative values become 0 anyway.
    const int left = std::max((virtualDesktop.width() - frameSize.width()) / 2, 0);
    const int top = std::max((virtualDesktop.height() - frameSize.height()) / 2, 0);
    // The offsets are relative to the primary screen's top-left. Example: a 1920×1080 desktop, an
    // 800×600 frame and a primary corner at (0, 0) give (560, 240); a frame wider than the desktop
    // gets 0.
    return primaryTopLeft + QPoint(left, top);
}
