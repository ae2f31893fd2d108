#include "service/service_log.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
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

const char* journalPriority(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "<7>";
    case LogLevel::Info:
        return "<6>";
    case LogLevel::Warning:
        return "<4>";
    case LogLevel::Error:
        return "<3>";
    }
    return "<6>";
}

// The text on one line: control characters and Unicode line breaks as blanks.
QByteArray oneLine(const QString& text) {
    QString clean = text;
    for (QChar& c : clean) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    return clean.toUtf8();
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

// Qt's warnings may come from any thread.
QMutex g_limiterMutex;

LogLimiter& processLimiter() {
    static LogLimiter limiter;
    return limiter;
}

qint64 monotonicMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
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
    if (type == QtFatalMsg) {
        logLine(level, clipped(text));
        return;
    }
    // The kind is the message's wording with its numbers (addresses, ports, counts) left out, so
    // "client 10.0.0.7:4410 connected" and "client 10.0.0.9:4417 connected" are one kind.
    static const QRegularExpression numbers(QStringLiteral("[0-9]+"));
    QString kind = QString::fromLatin1(context.category != nullptr ? context.category : "qt");
    kind += QLatin1Char('/') + QString::number(int(type)) + QLatin1Char('/');
    kind += QString(text.left(80)).replace(numbers, QStringLiteral("#"));
    logLimited(kind, level, clipped(text));
}

} // namespace

QByteArray formatLogLine(const QDateTime& utc, LogLevel level, const QString& text) {
    QByteArray line = utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toLatin1();
    line += ' ';
    line += levelName(level);
    line += ' ';
    line += oneLine(text);
    line += '\n';
    return line;
}

QByteArray formatJournalLine(LogLevel level, const QString& text) {
    QByteArray line = journalPriority(level);
    line += oneLine(text);
    line += '\n';
    return line;
}

bool stderrIsJournal() {
    static const bool journal = [] {
        const char* stream = std::getenv("JOURNAL_STREAM");
        if (stream == nullptr) {
            return false;
        }
        unsigned long long device = 0;
        unsigned long long inode = 0;
        char end = 0;
        // "device:inode" in decimal, as systemd sets it.
        if (std::sscanf(stream, "%llu:%llu%c", &device, &inode, &end) != 2) {
            return false;
        }
        struct stat info {};
        return ::fstat(STDERR_FILENO, &info) == 0 && static_cast<unsigned long long>(info.st_dev) == device &&
               static_cast<unsigned long long>(info.st_ino) == inode;
    }();
    return journal;
}

void logLine(LogLevel level, const QString& text) {
    writeAll(STDERR_FILENO, stderrIsJournal() ? formatJournalLine(level, text)
                                              : formatLogLine(QDateTime::currentDateTimeUtc(), level, text));
}

QString clipped(const QString& text) {
    if (text.size() <= kMaxOutsideText) {
        return text;
    }
    return text.left(kMaxOutsideText) +
           QStringLiteral("... (%1 more characters)").arg(text.size() - kMaxOutsideText);
}

bool LogLimiter::admit(const QString& kind, qint64 nowMs, quint64* heldBack, int burst) {
    auto it = m_kinds.find(kind);
    if (it == m_kinds.end()) {
        // A station meets few kinds; a flood of distinct kinds must not grow this without bound.
        if (m_kinds.size() >= 1024) {
            m_kinds.clear();
        }
        Kind fresh;
        fresh.windowStartMs = nowMs;
        fresh.writtenInWindow = 1;
        m_kinds.insert(kind, fresh);
        *heldBack = 0;
        return true;
    }
    if (nowMs - it->windowStartMs >= kWindowMs) {
        it->windowStartMs = nowMs;
        it->writtenInWindow = 0;
    }
    if (it->writtenInWindow >= burst) {
        ++it->heldBack;
        return false;
    }
    ++it->writtenInWindow;
    *heldBack = it->heldBack;
    it->heldBack = 0;
    return true;
}

void LogLimiter::noteHeldBack(const QString& kind, LogLevel level, const QString& text) {
    const auto it = m_kinds.find(kind);
    if (it != m_kinds.end()) {
        it->lastText = text;
        it->level = level;
    }
}

QList<LogLimiter::HeldBack> LogLimiter::takeQuietRuns(qint64 nowMs) {
    QList<HeldBack> runs;
    for (auto it = m_kinds.begin(); it != m_kinds.end(); ++it) {
        if (it->heldBack > 0 && nowMs - it->windowStartMs >= kWindowMs) {
            runs.append(HeldBack{it->lastText, it->level, it->heldBack});
            it->heldBack = 0;
            it->windowStartMs = nowMs;
            it->writtenInWindow = 1;
        }
    }
    return runs;
}

namespace {
QString withHeldBack(const QString& text, quint64 heldBack) {
    return text + QStringLiteral(" (%1 more like this held back)").arg(heldBack);
}
} // namespace

void logLimited(const QString& kind, LogLevel level, const QString& text, int burst) {
    quint64 heldBack = 0;
    {
        QMutexLocker lock(&g_limiterMutex);
        if (!processLimiter().admit(kind, monotonicMs(), &heldBack, burst)) {
            processLimiter().noteHeldBack(kind, level, text);
            return;
        }
    }
    logLine(level, heldBack == 0 ? text : withHeldBack(text, heldBack));
}

void flushHeldBackLines() {
    QList<LogLimiter::HeldBack> runs;
    {
        QMutexLocker lock(&g_limiterMutex);
        runs = processLimiter().takeQuietRuns(monotonicMs());
    }
    for (const LogLimiter::HeldBack& run : runs) {
        logLine(run.level,
                QStringLiteral("%1 more like this held back, the last: %2").arg(run.count).arg(run.lastText));
    }
}

void installQtMessageHandler() {
    qInstallMessageHandler(onQtMessage);
}

} // namespace service
