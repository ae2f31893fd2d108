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
        if (QFileInfo(m_file.fileName()).isDir() || !m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            if (error != nullptr) {
                *error = QFileInfo(m_file.fileName()).isDir() ? QStringLiteral("it is a folder")
                                                              : m_file.errorString();
            }
            return false;
        }
        m_mode = LogMode::LogAll;
        return true;
    case LogMode::LogAll:
        m_mode = LogMode::LogSome;
        return true;
    case LogMode::LogSome:
        close();
        m_mode = LogMode::NoLog;
        m_switchedOff = true;
        return true;
    }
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
