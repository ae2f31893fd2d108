#pragma once
// The message log: a text file in the program's current directory ("Zarvex.txt") to which the
// log block of each accepted message is appended as one record followed by CR LF. The card's
// text is 8-bit (one byte, one Latin-1 character); the file is UTF-8, each byte above 127 written
// as the UTF-8 form of its Latin-1 character, so no byte is lost and any editor reads the file.
//
// A record is written whole or not at all: it leaves in one write (repeated only for what the
// system took in part; a record of megabytes in writes of a few hundred kilobytes), and when the
// disk fills up or the file may grow no further in the middle of a record, the file is cut back to
// where the record began, so a reader never meets half a record. The caller hears of every record
// that did not reach the file, with the reason.
//
// The file stays the one at its name: when it is moved or deleted under the station (logrotate
// without copytruncate, an operator), the log notices within a second (checkFile, called each
// second by the host, and at a write a second after the last look) and begins a new file at the
// name; reopen() does the same on request (SIGHUP). With a rotation set ("LogRotate"), the file is
// renamed at the turn of each UTC day or hour, or before a record would take it past a size, to
// "<name>.<period>" ("Zarvex.txt.20250616", ".20250616-08", or the time of the rotation for a
// size); a name already taken gets ".1", ".2", ... so a rotated file never replaces another.
// Each such step is told through the event handler.
//
// The log has three modes that a click on the window's check box steps through in a cycle:
// no log -> log all data -> log some data -> no log. The file is open from the step into "log all
// data" until the step back to "no log"; it is opened for appending and never truncated. A host
// without the check box sets the mode it wants directly.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace station {

enum class LogMode { NoLog, LogAll, LogSome };

struct LogRotation {
    enum class Every { Never, Day, Hour, Size };
    Every every = Every::Never;
    qint64 bytes = 0; // Every::Size: the most a file holds before the next record goes to a new one

    static constexpr qint64 kMinBytes = 1024;
    bool operator==(const LogRotation&) const = default;
};

// "" (never), "daily", "hourly", or a size: a number of bytes with an optional k, M or G (1024,
// 1024^2, 1024^3), at least 1k. nullopt for anything else.
std::optional<LogRotation> parseLogRotation(const QString& text);

// A change of the log's file, for the host to tell: what happened and the file it concerns.
struct LogFileEvent {
    enum class Kind {
        Reopened,       // on request (reopen())
        Recreated,      // the file was moved or deleted under the station; a new one was begun
        Rotated,        // the file was renamed to `detail` and a new one begun
        ReopenFailed,   // a new file could not be opened; writing goes on into the old one
        RotationFailed, // the file could not be renamed; writing goes on into it
    };
    Kind kind;
    QString fileName; // the log's file, absolute
    QString detail;   // the rotated file's name, or the reason of a failure
};

class MessageLog {
public:
    explicit MessageLog(QString fileName);
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // Steps to the next mode. Stepping into "log all data" opens the file; when it cannot be
    // opened the mode stays "no log", false is returned and `error` says why.
    bool advanceMode(QString* error);
    // Goes straight to `mode`: either logging mode opens the file when it is not open yet (when it
    // cannot be opened the mode stays "no log", false is returned and `error` says why); "no log"
    // closes it.
    bool setMode(LogMode mode, QString* error);

    LogMode mode() const { return m_mode; }
    // Logging is on (`LogOn`) and whether all data is logged (`LogAll`).
    bool logOn() const { return m_mode != LogMode::NoLog; }
    bool logAll() const { return m_mode == LogMode::LogAll; }
    // True once logging has been switched off again (the caption then reads "No data &log").
    bool wasSwitchedOff() const { return m_switchedOff; }

    // Appends one record: `head` and `content` (8-bit card text) followed by CR LF. Nothing when
    // the record reached the file (or no file is open: the record is then dropped as the design
    // has it); otherwise why it did not, and the file holds no part of it.
    std::optional<QString> writeRecord(std::string_view head, std::string_view content = {});
    void close();
    bool isOpen() const { return m_fd >= 0; }
    QString fileName() const { return m_fileName; }

    // Takes effect at once, also for a file already open (its period is that of its last record).
    void setRotation(const LogRotation& rotation);
    const LogRotation& rotation() const { return m_rotation; }
    void setEventHandler(std::function<void(const LogFileEvent&)> handler) { m_onEvent = std::move(handler); }
    // The time the rotation goes by, in ms since 1970 UTC (the system's clock unless set).
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }

    // Opens the file at its name anew (it may have been moved away) and writes on into that; the
    // old one is closed once the new one is open. False, with the reason, when it cannot be
    // opened: writing then goes on into the old file.
    bool reopen(QString* error);
    // Begins a new file when the one at the name is no longer the one written to (moved, deleted,
    // replaced), and rotates when the period has turned. Cheap: two stat calls.
    void checkFile();

private:
    // Writes m_record, one piece of a record of `total` bytes of which `written` are in the file
    // (counted on); a failure takes the record's part back to `start` (when known) and says why.
    std::optional<QString> writePiece(std::size_t& written, std::size_t total, std::optional<off_t> start);
    bool openFile(QString* error);
    void adoptFile(int fd);
    bool sameFileAtName() const;
    [[nodiscard]] qint64 periodOfOpenFile() const;
    [[nodiscard]] qint64 periodOf(qint64 ms) const;
    [[nodiscard]] QString periodName(qint64 periodMs) const;
    void rotate(qint64 periodMs);
    void tell(LogFileEvent::Kind kind, const QString& detail = {});

    QString m_fileName;
    int m_fd = -1;
    LogMode m_mode = LogMode::NoLog;
    bool m_switchedOff = false;
    std::string m_record; // reused from record to record

    LogRotation m_rotation;
    std::function<void(const LogFileEvent&)> m_onEvent;
    std::function<qint64()> m_nowMs;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    qint64 m_period = 0;          // start of the period the open file holds (daily, hourly)
    qint64 m_lastCheckMs = 0;     // monotonic
    bool m_reopenFailing = false; // a failure has been told; the next success ends it
    bool m_rotationFailing = false;
};

} // namespace station
