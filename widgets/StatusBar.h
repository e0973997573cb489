// The status bar at the foot of the window.
#pragma once

#include <QWidget>

#include <string>

// One line of text across the whole width: no panels, no size grip.
class TStatusBar : public QWidget {
public:
    explicit TStatusBar(QWidget* parent);
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
};
