/*
 * Wraps Qt's label, line edit and plain-text edit so that texts pass in and out as bytes,
 * converted with the file-name encoding.
 */
#include "widgets/TextControls.h"

#include <QByteArray>
#include <QFile>
#include <QTextDocument>

TLabel::TLabel(QWidget* parent, const char* caption) : QLabel(QString::fromUtf8(caption), parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

std::string TEdit::Text() const {
    return QFile::encodeName(text()).toStdString();
}

void TEdit::SetText(const std::string& text) {
    setText(QFile::decodeName(QByteArray::fromStdString(text)));
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

std::string TMemo::Text() const {
    // Until the user edits, the stored bytes come back unchanged, so bytes that the decoding could
    // not represent survive a round trip.
    if (document()->isModified())
        return QFile::encodeName(toPlainText()).toStdString();
    return text_;
}

void TMemo::SetText(const std::string& text) {
    text_ = text;
    setPlainText(QFile::decodeName(QByteArray::fromStdString(text)));
    document()->setModified(false);
}
