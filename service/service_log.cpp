#include "service/service_log.h"

#include <QtGlobal>
#include <cerrno>
#include <unistd.h>

namespace service {

namespace {

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warning:
        return "WARN";
    case LogLevel::Error:
        return "ERROR";
    }
    return "INFO";
}

void writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // standard error is gone: nothing better to do with the line
        }
        data += written;
        left -= written;
    }
}

void onQtMessage(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
    LogLevel level = LogLevel::Info;
    switch (type) {
    case QtDebugMsg:
        level = LogLevel::Debug;
        break;
    case QtInfoMsg:
        level = LogLevel::Info;
        break;
    case QtWarningMsg:
        level = LogLevel::Warning;
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        level = LogLevel::Error;
        break;
    }
    logLine(level, text);
}

} // namespace

QByteArray formatLogLine(const QDateTime& utc, LogLevel level, const QString& text) {
    QString clean = text;
    for (QChar& c : clean) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    QByteArray line = utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toLatin1();
    line += ' ';
    line += levelName(level);
    line += ' ';
    line += clean.toUtf8();
    line += '\n';
    return line;
}

void logLine(LogLevel level, const QString& text) {
    writeAll(STDERR_FILENO, formatLogLine(QDateTime::currentDateTimeUtc(), level, text));
}

void installQtMessageHandler() {
    qInstallMessageHandler(onQtMessage);
}

} // namespace service
