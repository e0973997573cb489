// The containers of the window's controls (the plain panel, the framed panel, the group box) and
// the splitter that resizes the panel beside it.
#pragma once

#include <QColor>
#include <QGroupBox>
#include <QPointer>
#include <QWidget>

// A plain panel: button face, a raised bevel of one pixel; aligned children fill the area inside
// the bevel.
class TPanel : public QWidget {
public:
    explicit TPanel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A framed panel with a flat one-pixel frame whose corners are cut off by one pixel, drawn in the
// button shadow made 30 lightness steps lighter.
class TRzPanel : public QWidget {
public:
    explicit TRzPanel(QWidget* parent);

    QColor Color() const;
    void SetColor(const QColor& color);
    // Fills the surface with a vertical gradient from the window colour at the top to the button
    // face 10 lightness steps darker at the bottom, instead of Color().
    void SetGradient(bool gradient);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool gradient_ = false;
};

// A group box on its container's colour: an etched frame whose top line runs through the middle of
// the caption, which stands on that line near the left edge.
class TGroupBox : public QGroupBox {
public:
    TGroupBox(QWidget* parent, const char* caption);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Resizes the control aligned at its left (the control whose right edge touches it). While the
// left button is held a hatched line shows the new edge; the control takes its new width when the
// button is released. The width stays between MinSize and the width that leaves MinSize to the
// client-aligned control; a width of MinSize or less closes the control to 0 (AutoSnap).
class TSplitter : public QWidget {
public:
    explicit TSplitter(QWidget* parent);

    static constexpr int MinSize = 30;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* ResizedControl() const;
    int NewSize(int x) const;
    void ShowLine(int size);

    QPointer<QWidget> control_;
    QPointer<QWidget> line_;
    int downX_ = 0;
    int maxSize_ = 0;
    int newSize_ = 0;
};
