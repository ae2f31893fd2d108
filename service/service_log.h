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
// This log is for the operator. The messages received go to the message log, the store and the
// outputs, never here.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace service {

enum class LogLevel { Debug, Info, Warning, Error };

// The line for `text` at `utc`, ending with LF.
QByteArray formatLogLine(const QDateTime& utc, LogLevel level, const QString& text);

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

// Routes qDebug/qInfo/qWarning/qCritical/qFatal through logLine.
void installQtMessageHandler();

} // namespace service
