/*
 * Paints the panels, the group box and the splitter's guide line. Each panel keeps its fill in the
 * palette's Window role, which SetColor writes and the paint events and Color() read back. The
 * plain panel also gets an anchor layout whose one-pixel margins keep aligned children inside its
 * bevel. The splitter works over one drag: the press finds the left-aligned sibling and its widest
 * allowed width, each move shows the hatched line, and the release removes the line and hands the
 * new width to the control's placement. control_ is null outside a drag, so moves and releases
 * without a press are ignored.
 */
#include "widgets/Panels.h"

#include "widgets/AnchorLayout.h"
#include "widgets/Look.h"
#include "widgets/Placement.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The colour is kept in the palette rather than a field, so children that inherit the palette and
// the panel's own paint see the same value.
void FillBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

// A line of the hatched pattern that shows where a splitter will put the edge.
class SplitLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A dense hatch of the text colour, painted over whatever lies beneath, marks the edge
        // without hiding it entirely.
        painter.fillRect(rect(),
                         QBrush(SystemColor(TSystemColor::clWindowText), Qt::Dense4Pattern));
    }
};

} // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent) {
    FillBackground(this, SystemColor(TSystemColor::clBtnFace));
    TAnchorLayout::Ensure(this).SetAlignMargins(QMargins(1, 1, 1, 1));
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, palette().color(QPalette::Window));
    // Highlight on the top and left and shadow on the bottom and right give the raised bevel.
    painter.setPen(SystemColor(TSystemColor::clBtnHighlight));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(SystemColor(TSystemColor::clBtnShadow));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

TRzPanel::TRzPanel(QWidget* parent) : QWidget(parent) {
    FillBackground(this, SystemColor(TSystemColor::clBtnFace));
}

QColor TRzPanel::Color() const {
    return palette().color(QPalette::Window);
}

void TRzPanel::SetColor(const QColor& color) {
    FillBackground(this, color);
    update();
}

void TRzPanel::SetGradient(bool gradient) {
    gradient_ = gradient;
    update();
}

void TRzPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    if (gradient_) {
        QLinearGradient surface(r.topLeft(), r.bottomLeft());
        surface.setColorAt(0, SystemColor(TSystemColor::clWindow));
        surface.setColorAt(1, ChangeLightness(SystemColor(TSystemColor::clBtnFace), -10));
        painter.fillRect(r, surface);
    } else {
        // The framed panel has no bevel, only the flat frame drawn below.
        painter.fillRect(r, Color());
    }
    // The cut corners show what lies behind the panel.
    const QColor behind = parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                         : SystemColor(TSystemColor::clBtnFace);
    painter.setPen(behind);
    // The four corner pixels are repainted in the parent's colour, which makes the corners look
    // cut off.
    painter.drawPoints(QPolygon({r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}));
    painter.setPen(ChangeLightness(SystemColor(TSystemColor::clBtnShadow), 30));
    // Each frame line stops one pixel short of both corners, so the corner pixels keep the
    // parent's colour.
    painter.drawLine(r.left() + 1, r.top(), r.right() - 1, r.top());
    painter.drawLine(r.left() + 1, r.bottom(), r.right() - 1, r.bottom());
    painter.drawLine(r.left(), r.top() + 1, r.left(), r.bottom() - 1);
    painter.drawLine(r.right(), r.top() + 1, r.right(), r.bottom() - 1);
}

TGroupBox::TGroupBox(QWidget* parent, const char* caption)
    : QGroupBox(QString::fromUtf8(caption), parent) {}

namespace {

// The one-pixel outline of `r` as four filled strips. Lines drawn with a pen are centred on the
// pixel grid and rounded on their own at a fractional device pixel ratio, where the highlight drawn
// one pixel in could cover the whole shadow line; strips that only touch each always keep a screen
// pixel of their own.
void FillOutline(QPainter& painter, const QRect& r, const QColor& colour) {
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), colour);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), colour);
}

} // namespace

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The palette's window colour is the container's, which the box shows as its own.
    const QColor surface = palette().color(QPalette::Window);
    painter.fillRect(rect(), surface);
    const QFontMetrics metrics(font());
    // The frame starts half a font height down, so its top line runs through the caption's middle;
    // for example, a height of 14 puts it at y 7.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
    // The shadow outline sits one pixel up and left of the highlight outline, and the two overlap
    // only partly, which gives the etched look.
    FillOutline(painter, frame.adjusted(0, 0, -1, -1), SystemColor(TSystemColor::clBtnShadow));
    FillOutline(painter, frame.adjusted(1, 1, 0, 0), SystemColor(TSystemColor::clBtnHighlight));
    // The caption starts 8 pixels in and is 2 pixels wider than its text; filling it with the
    // surface erases the frame line under the text.
    const QRect caption(8, 0, metrics.horizontalAdvance(title()) + 2, metrics.height());
    painter.fillRect(caption, surface);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}

TSplitter::TSplitter(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SplitHCursor);
}

QWidget* TSplitter::ResizedControl() const {
    // The visible sibling just left of the splitter; a closed one (width 0) still counts.
    const QPoint probe(geometry().left() - 1, geometry().top());
    for (QWidget* sibling : parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (sibling == this || sibling->isHidden() || ControlAlign(sibling) != TAlign::alLeft)
            continue;
        QRect r = sibling->geometry();
        // A zero-width QRect contains no point, so a closed control is widened by one pixel to its
        // left, which covers the probe when it touches the splitter.
        if (r.width() == 0)
            r.setLeft(r.left() - 1);
        if (r.contains(probe))
            return sibling;
    }
    return nullptr;
}

int TSplitter::NewSize(int x) const {
    const int wanted =
        std::clamp(control_->width() + (x - downX_), MinSize, std::max(maxSize_, MinSize));
    // Because the clamp never returns less than MinSize, only a result of exactly MinSize snaps to
    // 0; a drag that would give 20 clamps to 30 and then closes.
    return wanted <= MinSize ? 0 : wanted; // AutoSnap
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    control_ = ResizedControl();
    if (!control_)
        return;
    downX_ = event->position().toPoint().x();
    // The widest the control may get leaves MinSize to the rest of the row.
    const TAnchorLayout* layout = TAnchorLayout::Of(parentWidget());
    // Example: a reference width of 600, this control at 150 and one right-aligned panel at 100
    // give 600 − 30 − 250 + 150 = 320. Any aligned sibling, including the splitter itself if it is
    // aligned, is subtracted.
    maxSize_ = (layout ? layout->ReferenceSize().width() : parentWidget()->width()) - MinSize;
    for (QWidget* sibling : parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const TAlign align = ControlAlign(sibling);
        if (!sibling->isHidden() && (align == TAlign::alLeft || align == TAlign::alRight))
            maxSize_ -= sibling->width();
    }
    maxSize_ += control_->width();
    // A release without a move applies this value, which keeps the width unless it is MinSize or
    // less.
    newSize_ = NewSize(downX_);
    ShowLine(control_->width());
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!control_ || !(event->buttons() & Qt::LeftButton))
        return;
    const int x = event->position().toPoint().x();
    newSize_ = NewSize(x);
    // The line follows the clamped width, not the snapped 0, so it stays at MinSize while the drag
    // would close the control.
    ShowLine(std::clamp(control_->width() + (x - downX_), MinSize, std::max(maxSize_, MinSize)));
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !control_)
        return;
    // The QPointer turns null, so the next press creates a new line.
    delete line_;
    QRect bounds = ControlBounds(control_);
    bounds.setWidth(newSize_);
    // The width goes through SetControlBounds, so an anchor layout records it in the control's
    // rule instead of overriding it at the next layout pass.
    SetControlBounds(control_, bounds);
    control_ = nullptr;
}

void TSplitter::ShowLine(int size) {
    if (!line_)
        line_ = new SplitLine(parentWidget());
    // The line belongs to the parent, so its position is the control's left plus the new width,
    // with the splitter's top and size.
    line_->setGeometry(control_->x() + size, y(), width(), height());
    // Raised so that siblings do not cover it.
    line_->raise();
    line_->show();
}
