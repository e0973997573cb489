#include "widgets/DisplayText.h"

#include "platform/FileSystem.h"
#include "platform/TextEncoding.h"

#include <QByteArray>
#include <QFile>

QString DisplayText(const std::string& bytes) {
    // A part left as bytes cannot swallow the "/" after it: the decoder ends a broken sequence at
    // any ASCII byte.
    return QFile::decodeName(QByteArray::fromStdString(ReadableUtf8(bytes)));
}

QString DisplayName(const std::string& name, NameEncoding bothAs) {
    return QFile::decodeName(QByteArray::fromStdString(ReadableName(name, bothAs)));
}

QString DisplayPath(const std::string& path, std::map<std::string, NameEncoding>* folders) {
    return QFile::decodeName(QByteArray::fromStdString(ReadablePath(path, folders)));
}
