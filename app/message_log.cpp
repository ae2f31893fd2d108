#include "app/message_log.h"

#include "app/card_text.h"

#include <QFileInfo>
#include <utility>

namespace app {

MessageLog::MessageLog(QString fileName) : m_file(std::move(fileName)) {}

MessageLog::~MessageLog() {
    close();
}

bool MessageLog::advanceMode(QString* error) {
    switch (m_mode) {
    case LogMode::NoLog:
        return setMode(LogMode::LogAll, error);
    case LogMode::LogAll:
        return setMode(LogMode::LogSome, error);
    case LogMode::LogSome:
        return setMode(LogMode::NoLog, error);
    }
    return true;
}

bool MessageLog::setMode(LogMode mode, QString* error) {
    if (mode == LogMode::NoLog) {
        if (m_mode != LogMode::NoLog) {
            close();
            m_mode = LogMode::NoLog;
            m_switchedOff = true;
        }
        return true;
    }
    if (!m_file.isOpen()) {
        const bool folder = QFileInfo(m_file.fileName()).isDir();
        if (folder || !m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            if (error != nullptr) {
                *error = folder ? QStringLiteral("it is a folder") : m_file.errorString();
            }
            m_mode = LogMode::NoLog;
            return false;
        }
    }
    m_mode = mode;
    return true;
}

void MessageLog::writeRecord(std::string_view block) {
    if (!m_file.isOpen()) {
        return;
    }
    QByteArray record = fromCardText(block).toUtf8();
    record.append("\r\n");
    m_file.write(record);
    // One record at a time reaches the disk, so other programs can follow the file as it grows.
    m_file.flush();
}

void MessageLog::close() {
    if (m_file.isOpen()) {
        m_file.close();
    }
}

} // namespace app
