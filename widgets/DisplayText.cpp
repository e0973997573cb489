#include "widgets/DisplayText.h"

#include "platform/TextEncoding.h"

#include <QByteArray>
#include <QFile>

QString DisplayText(const std::string& bytes) {
    // A part left as bytes cannot swallow the "/" after it: the decoder ends a broken sequence at
    // any ASCII byte.
    return QFile::decodeName(QByteArray::fromStdString(ReadableUtf8(bytes)));
}
