#pragma once
// The import of JSON lines into the archive: one message per line in the form the field's
// decoders write (ours, json_message.h; acarsdec's, which adds "icao", "sublabel", "depa",
// "dsta" and may send "ack":false), as a feed capture holds them. Lines that are empty are
// skipped; a line that is no JSON object, lacks a timestamp, or carries a field of the wrong
// type or out of range is counted as bad and skipped, with its line number and reason (the first
// kMaxReportedLines of them). Lines longer than kMaxLineBytes are bad lines too, read past
// without holding them.

#include "archive/archive.h"

#include <QString>
#include <QStringList>
#include <optional>

class QIODevice;

namespace archive {

inline constexpr qint64 kMaxLineBytes = 1024 * 1024;
inline constexpr int kMaxReportedLines = 20;

struct ImportResult {
    qint64 lines = 0;    // lines read, empty ones included
    qint64 imported = 0; // messages handed to the archive
    qint64 duplicates = 0; // of them, messages the archive held already (not stored again)
    qint64 bad = 0;
    QStringList badLines; // "line N: reason", the first kMaxReportedLines
};

// One line's message; nullopt with the reason when it is not one.
std::optional<Message> parseJsonMessage(const QByteArray& line, QString* why);

// Reads `input` to its end and appends every good line's message; waits until they are written.
ImportResult importJsonLines(QIODevice& input, Archive& archive);

} // namespace archive
