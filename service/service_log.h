#pragma once
// The service's diagnostic log: one line per state change on standard error, where the journal
// (or whatever runs the service) collects it:
//
//   2025-06-16T08:12:00.417Z INFO connecting to 127.0.0.1:33234, card 1
//
// The time is UTC with milliseconds; the level is DEBUG, INFO, WARN or ERROR. A line never spans
// lines: control characters in the text (a CR or LF in a socket's error text, say) become blanks.
// Each line leaves in one write(2), so lines from other threads (Qt's own warnings, which are
// routed here too) never interleave with ours.
//
// When standard error is the systemd journal (JOURNAL_STREAM names the very file standard error
// is), a line is the priority the journal knows (<3> error, <4> warning, <6> info, <7> debug)
// followed by the text, without our own time: the journal stamps each line itself, and
// `journalctl -p warning` then shows warnings and errors only.
//
// This log is for the operator. The messages received go to the message log, the store and the
// outputs, never here.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace service {

enum class LogLevel { Debug, Info, Warning, Error };

// The line for `text` at `utc`, ending with LF.
QByteArray formatLogLine(const QDateTime& utc, LogLevel level, const QString& text);
// The line for `text` as the journal takes it: "<6>text\n".
QByteArray formatJournalLine(LogLevel level, const QString& text);

// Whether the environment's JOURNAL_STREAM ("device:inode") names standard error's file. Decided
// once, at the first line.
bool stderrIsJournal();

// Writes one line, stamped now, to standard error.
void logLine(LogLevel level, const QString& text);
inline void logInfo(const QString& text) {
    logLine(LogLevel::Info, text);
}
inline void logWarning(const QString& text) {
    logLine(LogLevel::Warning, text);
}
inline void logError(const QString& text) {
    logLine(LogLevel::Error, text);
}

// Routes qDebug/qInfo/qWarning/qCritical/qFatal through logLine, each kind of message (its
// category, level and wording with the numbers left out) limited as logLimited is.
void installQtMessageHandler();

// A text from outside (a server's error text, a peer's words) cut to kMaxOutsideText characters,
// with how much was left out.
inline constexpr int kMaxOutsideText = 200;
QString clipped(const QString& text);

// At most one line per kind per window: the first line of a kind is written; the next ones within
// the window are held back and counted, and the first line after the window says how many were.
// A flood of malformed documents or connects costs one line per kind every ten seconds.
class LogLimiter {
public:
    static constexpr qint64 kWindowMs = 10 * 1000;

    // Whether a line of `kind` at `nowMs` is written (at most `burst` in a window); when it is,
    // `heldBack` is the number of lines of that kind held back since the last one written.
    bool admit(const QString& kind, qint64 nowMs, quint64* heldBack, int burst = 1);

    struct HeldBack {
        QString lastText;
        LogLevel level = LogLevel::Info;
        quint64 count = 0;
    };
    // Remembers the text of a line held back (the one said when the run is told).
    void noteHeldBack(const QString& kind, LogLevel level, const QString& text);
    // The runs of held-back lines whose window has passed with no line of their kind since, each
    // with its last text; they are forgotten.
    QList<HeldBack> takeQuietRuns(qint64 nowMs);

private:
    struct Kind {
        qint64 windowStartMs = 0;
        int writtenInWindow = 0;
        quint64 heldBack = 0;
        QString lastText;
        LogLevel level = LogLevel::Info;
    };
    QHash<QString, Kind> m_kinds;
};

// Writes `text` unless `burst` lines of the same kind were written in this ten seconds' window (the
// process's one LogLimiter); the line that follows a held-back run says how many lines it held
// back.
void logLimited(const QString& kind, LogLevel level, const QString& text, int burst = 1);
// Tells the runs held back whose kind has gone quiet for a window (call it every few seconds), so
// that the last of a flood is told too.
void flushHeldBackLines();

} // namespace service
