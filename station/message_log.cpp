#include "station/message_log.h"

#include "acars/message_outputs.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace station {

namespace {

QString systemError(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

} // namespace

MessageLog::MessageLog(QString fileName) : m_fileName(std::move(fileName)) {}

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
    if (m_fd < 0) {
        QString why;
        if (QFileInfo(m_fileName).isDir()) {
            why = QStringLiteral("it is a folder");
        } else {
            const QByteArray name = QFile::encodeName(m_fileName);
            m_fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (m_fd < 0) {
                why = systemError(errno);
            }
        }
        if (m_fd < 0) {
            if (error != nullptr) {
                *error = why;
            }
            m_mode = LogMode::NoLog;
            return false;
        }
    }
    m_mode = mode;
    return true;
}

std::optional<QString> MessageLog::writeRecord(std::string_view block) {
    if (m_fd < 0) {
        return std::nullopt;
    }
    m_record.clear();
    acars::appendLatin1AsUtf8(m_record, block);
    m_record += "\r\n";

    struct stat before {};
    const bool sized = ::fstat(m_fd, &before) == 0;
    const char* data = m_record.data();
    std::size_t left = m_record.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const int number = written < 0 ? errno : ENOSPC;
            const bool partly = left < m_record.size();
            // Half a record would read as a damaged block: the file goes back to where it began.
            if (partly && sized) {
                while (::ftruncate(m_fd, before.st_size) < 0 && errno == EINTR) {
                }
            }
            QString why = systemError(number);
            if (partly) {
                why += QStringLiteral(" (after %1 of the record's %2 bytes; the part was taken back)")
                           .arg(m_record.size() - left)
                           .arg(m_record.size());
            }
            return why;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

void MessageLog::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace station
