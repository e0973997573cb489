// The scroll box, whose range follows the placement of its children, and its scroll bars.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QPoint>

#include <functional>

class TScrollBox;

// One scroll bar of a scroll box, in pixels.
class TControlScrollBar {
public:
    TControlScrollBar(TScrollBox& box, Qt::Orientation orientation)
        : box_(box), orientation_(orientation) {}

    int Position() const;
    // Clamped to 0 .. the largest position; a changed position scrolls the content.
    void SetPosition(int position);
    // The line step.
    int Increment() const { return 8; }
    // The extent of the content along this bar.
    int Range() const;
    // Range less the visible extent, or 0 when that is negative.
    int LargestPosition() const;
    bool IsVisible() const;

private:
    TScrollBox& box_;
    Qt::Orientation orientation_;
};

// A scroll box: its children (placed inside Content()) sit at their bounds less the scroll
// position. The horizontal range is the farthest right edge of the visible children that are
// aligned left or anchored left and not right; the vertical range likewise from children aligned
// top or anchored top and not bottom. A bar shows when its range exceeds the visible extent. The
// wheel does not scroll the box by itself; OnMouseWheel gets every wheel event over the box.
class TScrollBox : public QAbstractScrollArea {
public:
    explicit TScrollBox(QWidget* parent);

    // The parent for the box's children.
    QWidget* Content() const;

    TControlScrollBar& HorzScrollBar() { return horz_; }
    TControlScrollBar& VertScrollBar() { return vert_; }
    const TControlScrollBar& HorzScrollBar() const { return horz_; }
    const TControlScrollBar& VertScrollBar() const { return vert_; }

    // A flat one-pixel border, or none.
    void SetBorder(bool border);
    // Fills the area behind the children with `color` (the content's background); the border and
    // the scroll bars keep theirs.
    void SetColor(const QColor& color);

    // (modifier keys, wheel delta: above 0 away from the user, pointer position on the screen,
    // handled)
    std::function<void(Qt::KeyboardModifiers, int, QPoint, bool&)> OnMouseWheel;

    // Recomputes the ranges and which bars show; runs whenever a child's bounds change.
    void UpdateScrollBars();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TControlScrollBar;
    QScrollBar* Bar(Qt::Orientation orientation) const;
    int ContentRange(Qt::Orientation orientation) const;
    QSize InnerSize() const;

    TControlScrollBar horz_{*this, Qt::Horizontal};
    TControlScrollBar vert_{*this, Qt::Vertical};
};
