// The controls that show or take a text: the label, the one-line edit field and the multi-line
// memo. The fields give and take their texts as bytes.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <string>

class TLabel : public QLabel {
public:
    TLabel(QWidget* parent, const char* caption);
};

// A one-line edit field that takes any text.
class TEdit : public QLineEdit {
public:
    explicit TEdit(QWidget* parent);
    // The typed text as bytes.
    std::string Text() const;
    void SetText(const std::string& text);
};

// A multi-line edit field that keeps the bytes it was given.
class TMemo : public QPlainTextEdit {
public:
    explicit TMemo(QWidget* parent);
    // The bytes last set, or the typed text as bytes once the user has changed it.
    std::string Text() const;
    void SetText(const std::string& text);

private:
    std::string text_;
};
