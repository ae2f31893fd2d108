/*
 * Appends message records to a log file through a raw descriptor and rotates that file by UTC day,
 * by UTC hour or by size. parseLogRotation turns the setting's text into a LogRotation, and
 * setMode opens the file when logging is switched on. Each writeRecord first makes sure, at most
 * once a second, that the name still leads to the open file, and reopens it when it does not. It
 * then rotates on a new period or a size limit, and writes the record as UTF-8 pieces converted
 * from Latin-1. A record that fails partway is truncated away. File events are reported through
 * tell.
 */
#include "station/message_log.h"

#include "acars/message_outputs.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace station {

namespace {

constexpr qint64 kMsPerHour = 3600 * 1000;
constexpr qint64 kMsPerDay = 24 * kMsPerHour;
// How often the file at the name is compared with the one written to.
constexpr qint64 kCheckIntervalMs = 1000;

// A record leaves in pieces of at most this many bytes of the block (in UTF-8 up to twice as many),
// so that a card text of megabytes is never held a second time whole in UTF-8. The buffer of the
// pieces is kept from record to record up to kKeptRecordBytes.
constexpr std::size_t kRecordPieceBytes = 256 * 1024;
// This is the most one piece can hold. Fewer than kRecordPieceBytes block bytes each become at
// most two UTF-8 bytes, and the final CR LF adds two more.
constexpr std::size_t kKeptRecordBytes = 2 * kRecordPieceBytes + 2;
// Rotated files of one period: "<name>.<period>", then ".1" up to this.
constexpr int kMaxRotatedSuffix = 999;

QString systemError(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

qint64 monotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // The monotonic clock is unaffected by changes to the wall clock. It only paces the
    // once-a-second file check.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QByteArray encoded(const QString& name) {
    return QFile::encodeName(name);
}

// Renames `from` to `to` unless `to` exists. EEXIST when it does.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    // RENAME_NOREPLACE refuses an existing target atomically, returning EEXIST, so rotation never
    // overwrites an older log.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Any other error, EEXIST included, goes back to the caller as it is.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the flag: a hard link fails on an existing name just the same.
    if (::link(from.constData(), to.constData()) != 0) {
        return errno;
    }
    ::unlink(from.constData());
    return 0;
}

} // namespace

// An empty text gives a default LogRotation. "daily" and "hourly" match in any case. Otherwise a
// count with an optional k, m or g suffix is read. For example, "512k" gives unit 1024, digits
// "512" and 524288 bytes.
std::optional<LogRotation> parseLogRotation(const QString& text) {
    const QString value = text.trimmed();
    LogRotation rotation;
    if (value.isEmpty()) {
        return rotation;
    }
    if (value.compare(QLatin1String("daily"), Qt::CaseInsensitive) == 0) {
        rotation.every = LogRotation::Every::Day;
        return rotation;
    }
    if (value.compare(QLatin1String("hourly"), Qt::CaseInsensitive) == 0) {
        rotation.every = LogRotation::Every::Hour;
        return rotation;
    }
    qint64 unit = 1;
    QStringView digits(value);
    // The value is not empty here, so back() is valid.
    switch (value.back().toLower().unicode()) {
    case u'k':
        unit = 1024;
        break;
    case u'm':
        unit = 1024 * 1024;
        break;
    case u'g':
        unit = 1024 * 1024 * 1024;
        break;
    default:
        break;
    }
    if (unit != 1) {
        digits.chop(1);
    }
    // Up to 1024 G: a few digits at most, checked before they are multiplied.
    if (digits.isEmpty() || digits.size() > 13) {
        return std::nullopt;
    }
    qint64 number = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        number = number * 10 + (c.unicode() - u'0');
    }
    // The limit is 2^40 bytes, tested by division before multiplying. "1025g" is refused because
    // 1025 > 2^40/2^30 = 1024, and sizes below kMinBytes are refused as well.
    if (number > (qint64(1) << 40) / unit || number * unit < LogRotation::kMinBytes) {
        return std::nullopt;
    }
    rotation.every = LogRotation::Every::Size;
    rotation.bytes = number * unit;
    return rotation;
}

MessageLog::MessageLog(QString fileName)
    : m_fileName(std::move(fileName)), m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

MessageLog::~MessageLog() {
    close();
}

// Cycles NoLog, LogAll, LogSome, NoLog. If opening the file fails, the mode is left at NoLog.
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

// Switching off closes the file and records that it was switched off, but only when logging was
// on. Moving between LogAll and LogSome keeps the descriptor already open.
bool MessageLog::setMode(LogMode mode, QString* error) {
    if (mode == LogMode::NoLog) {
        if (m_mode != LogMode::NoLog) {
            close();
            m_mode = LogMode::NoLog;
            m_switchedOff = true;
        }
        return true;
    }
    if (m_fd < 0 && !openFile(error)) {
        m_mode = LogMode::NoLog;
        return false;
    }
    m_mode = mode;
    return true;
}

bool MessageLog::openFile(QString* error) {
    QString why;
    int fd = -1;
    // A folder at the name gets a reason in words of its own rather than open's error.
    if (QFileInfo(m_fileName).isDir()) {
        why = QStringLiteral("it is a folder");
    } else {
        // O_APPEND places every write at the current end, and the mode 0666 is narrowed by the
        // umask.
        fd = ::open(encoded(m_fileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            why = systemError(errno);
        }
    }
    if (fd < 0) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    }
    adoptFile(fd);
    return true;
}

// The file's device and inode are recorded so that sameFileAtName can recognise it later. The old
// descriptor is closed only here, once a new one is in hand.
void MessageLog::adoptFile(int fd) {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
    m_lastCheckMs = monotonicMs();
    m_reopenFailing = false;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
    m_period = periodOfOpenFile();
}

qint64 MessageLog::periodOfOpenFile() const {
    qint64 period = periodOf(m_nowMs());
    struct stat info {};
    // A file that holds records already holds those of the period it was last written in.
    if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && info.st_size > 0) {
        // Suppose rotation is daily and a non-empty file was last written yesterday at 23:50 UTC.
        // The minimum gives yesterday's period, so the first check renames the file under
        // yesterday's date.
        period = std::min(period, periodOf(qint64(info.st_mtim.tv_sec) * 1000));
    }
    return period;
}

void MessageLog::setRotation(const LogRotation& rotation) {
    m_rotation = rotation;
    // periodOf depends on the rotation kind, so the period is worked out again for it.
    m_period = periodOfOpenFile();
}

// This is false when the name is gone or now names another file, for example after the file was
// moved away and a new one created at the name.
bool MessageLog::sameFileAtName() const {
    struct stat info {};
    return ::stat(encoded(m_fileName).constData(), &info) == 0 && info.st_dev == m_device &&
           info.st_ino == m_inode;
}

// Floors to the start of the UTC day or hour. For example, ms 90,000,000 with daily rotation gives
// 90,000,000 - 3,600,000 = 86,400,000. Never and Size always give 0, so their period never
// changes.
qint64 MessageLog::periodOf(qint64 ms) const {
    switch (m_rotation.every) {
    case LogRotation::Every::Day:
        return ms - ms % kMsPerDay;
    case LogRotation::Every::Hour:
        return ms - ms % kMsPerHour;
    case LogRotation::Every::Never:
    case LogRotation::Every::Size:
        break;
    }
    return 0;
}

QString MessageLog::periodName(qint64 periodMs) const {
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(periodMs, Qt::UTC);
    switch (m_rotation.every) {
    case LogRotation::Every::Day:
        return utc.toString(QStringLiteral("yyyyMMdd"));
    case LogRotation::Every::Hour:
        return utc.toString(QStringLiteral("yyyyMMdd-HH"));
    case LogRotation::Every::Never:
    case LogRotation::Every::Size:
        break;
    }
    // Size rotation names the file by the current UTC time down to the second.
    return QDateTime::fromMSecsSinceEpoch(m_nowMs(), Qt::UTC).toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

void MessageLog::tell(LogFileEvent::Kind kind, const QString& detail) {
    // An event is reported only when a handler is set, and it always carries the absolute path.
    if (m_onEvent) {
        m_onEvent(LogFileEvent{kind, QFileInfo(m_fileName).absoluteFilePath(), detail});
    }
}

// With no file open, there is nothing to reopen and the call succeeds. Otherwise the name is
// opened afresh. On failure the old descriptor stays in use.
bool MessageLog::reopen(QString* error) {
    if (m_fd < 0) {
        return true;
    }
    QString why;
    if (!openFile(&why)) {
        if (error != nullptr) {
            *error = why;
        }
        tell(LogFileEvent::Kind::ReopenFailed, why);
        m_reopenFailing = true;
        return false;
    }
    tell(LogFileEvent::Kind::Reopened);
    return true;
}

// When the name leads elsewhere, a new file is opened there. A failure is reported once, until an
// open succeeds, because adoptFile clears the flag.
void MessageLog::checkFile() {
    if (m_fd < 0) {
        return;
    }
    m_lastCheckMs = monotonicMs();
    if (!sameFileAtName()) {
        QString why;
        const bool failingBefore = m_reopenFailing;
        if (openFile(&why)) {
            tell(LogFileEvent::Kind::Recreated);
        } else if (!failingBefore) {
            m_reopenFailing = true;
            tell(LogFileEvent::Kind::ReopenFailed, why);
        }
        return;
    }
    // The period is compared only while the name still leads to the open file.
    if (m_rotation.every == LogRotation::Every::Day || m_rotation.every == LogRotation::Every::Hour) {
        if (periodOf(m_nowMs()) != m_period) {
            rotate(m_period);
        }
    }
}

// Tries "<name>.<period>" first, then ".1" through ".999", for 1000 names in all. The loop stops
// at the first rename that returns anything other than EEXIST.
void MessageLog::rotate(qint64 periodMs) {
    const QString base = m_fileName + QLatin1Char('.') + periodName(periodMs);
    const QByteArray from = encoded(m_fileName);
    QString target = base;
    int failure = EEXIST;
    for (int suffix = 1; suffix <= kMaxRotatedSuffix + 1 && failure == EEXIST; ++suffix) {
        failure = renameNoReplace(from, encoded(target));
        if (failure == EEXIST) {
            target = base + QLatin1Char('.') + QString::number(suffix);
        }
    }
    if (failure != 0) {
        // Writing goes on into the file as it is; the next period tries again.
        m_period = periodOf(m_nowMs());
        // A rotation failure is reported once, until a rotation succeeds.
        if (!m_rotationFailing) {
            m_rotationFailing = true;
            tell(LogFileEvent::Kind::RotationFailed,
                 failure == EEXIST
                     ? QStringLiteral("every name up to %1.%2 is taken").arg(base).arg(kMaxRotatedSuffix)
                     : systemError(failure));
        }
        return;
    }
    m_rotationFailing = false;
    QString why;
    // The descriptor still points at the renamed file. Opening the name creates a fresh file, and
    // adoptFile closes the old descriptor.
    if (!openFile(&why)) {
        // Still open: the renamed file takes the records until a new one can be begun.
        m_reopenFailing = true;
        tell(LogFileEvent::Kind::ReopenFailed, why);
        return;
    }
    tell(LogFileEvent::Kind::Rotated, QFileInfo(target).absoluteFilePath());
}

// Returns nullopt on success or when no file is open, and otherwise the reason for the failure.
std::optional<QString> MessageLog::writeRecord(std::string_view head, std::string_view content) {
    if (m_fd < 0) {
        return std::nullopt;
    }
    // The record's size in UTF-8 (each byte above 127 takes two), its CR LF included.
    const std::array<std::string_view, 2> parts{head, content};
    std::size_t total = 2;
    for (const std::string_view part : parts) {
        // For example, a head of 2 ASCII bytes and a content of 10 bytes, 3 of them above 127,
        // give a total of 2 + 2 + 13 = 17.
        total += part.size() +
                 std::size_t(std::count_if(part.begin(), part.end(), [](char c) { return (c & 0x80) != 0; }));
    }

    // The full check includes the period test; between checks, only the period is compared.
    if (monotonicMs() - m_lastCheckMs >= kCheckIntervalMs) {
        checkFile();
    } else if ((m_rotation.every == LogRotation::Every::Day ||
                m_rotation.every == LogRotation::Every::Hour) &&
               periodOf(m_nowMs()) != m_period) {
        rotate(m_period);
    }
    struct stat before {};
    bool sized = ::fstat(m_fd, &before) == 0;
    // The file is rotated only when it is non-empty. A record bigger than the limit therefore
    // fills a fresh file instead of rotating empty ones. For example, with a 1 MiB limit,
    // 1,048,000 bytes plus a record of 1,000 exceeds 1,048,576 and the file is rotated.
    if (sized && m_rotation.every == LogRotation::Every::Size && before.st_size > 0 &&
        before.st_size + qint64(total) > m_rotation.bytes) {
        rotate(0);
        sized = ::fstat(m_fd, &before) == 0;
    }
    std::size_t written = 0; // bytes of the record in the file
    // With O_APPEND the record begins at the current end, and on failure the file is truncated
    // back to this point. If fstat failed, no truncation is possible.
    const std::optional<off_t> start = sized ? std::optional<off_t>(before.st_size) : std::nullopt;
    std::optional<QString> failure;
    m_record.clear();
    for (const std::string_view part : parts) {
        for (std::size_t converted = 0; converted < part.size() && !failure;) {
            const std::size_t take = std::min(
                kRecordPieceBytes - std::min(kRecordPieceBytes, m_record.size()), part.size() - converted);
            acars::appendLatin1AsUtf8(m_record, part.substr(converted, take));
            converted += take;
            if (m_record.size() >= kRecordPieceBytes) {
                failure = writePiece(written, total, start);
                m_record.clear();
            }
        }
    }
    if (!failure) {
        m_record += "\r\n";
        failure = writePiece(written, total, start);
    }
    // A buffer that grew beyond what one piece needs is released, so its memory is not held from
    // record to record.
    if (m_record.capacity() > kKeptRecordBytes) {
        std::string().swap(m_record);
    }
    return failure;
}

std::optional<QString> MessageLog::writePiece(std::size_t& written, std::size_t total,
                                              std::optional<off_t> start) {
    const char* data = m_record.data();
    std::size_t left = m_record.size();
    while (left > 0) {
        const ssize_t count = ::write(m_fd, data, left);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes counts as ENOSPC.
        if (count <= 0) {
            const int number = count < 0 ? errno : ENOSPC;
            const bool partly = written > 0;
            // Half a record would read as a damaged block: the file goes back to where it began.
            if (partly && start) {
                while (::ftruncate(m_fd, *start) < 0 && errno == EINTR) {
                }
            }
            QString why = systemError(number);
            if (partly) {
                why += QStringLiteral(" (after %1 of the record's %2 bytes; the part was taken back)")
                           .arg(written)
                           .arg(total);
            }
            return why;
        }
        data += count;
        left -= static_cast<std::size_t>(count);
        written += static_cast<std::size_t>(count);
    }
    return std::nullopt;
}

void MessageLog::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Clearing the flags lets the next file's failures be reported afresh.
    m_reopenFailing = false;
    m_rotationFailing = false;
}

} // namespace station
