/*
 * Turns the bytes of a recording file into message texts, and checks and loads such files. load
 * opens the file and refuses it by size both before and after reading, then hands the bytes to
 * parse. parse splits them into lines and sorts each line as record end, escaped text, comment or
 * message line. It collects the lines of the current record, and closeRecord trims and joins them
 * into one message whenever a record ends and once more at the end of the input.
 */
#include "tools/acars_recording.h"

#include <QFile>
#include <algorithm>

namespace cardsim {

namespace {

// Appends one finished record to the list, without its leading and trailing empty lines.
void closeRecord(QList<QByteArray>& lines, QList<QByteArray>& messages) {
    // Trims blank lines at both ends by index, without copying. A record of only blank lines
    // leaves first == last and adds nothing. For example, lines {"", "M=1", "", "x", ""} give
    // first 1 and last 4, so the text is "M=1\r\n\r\nx".
    qsizetype first = 0;
    qsizetype last = lines.size();
    while (first < last && lines[first].isEmpty())
        ++first;
    while (last > first && lines[last - 1].isEmpty())
        --last;
    if (first < last) {
        QByteArray text;
        for (qsizetype i = first; i < last; ++i) {
            if (i > first)
                text += "\r\n";
            text += lines[i];
        }
        messages.append(text);
    }
    // Cleared in every case, so the next record starts empty even when this one gave no message.
    lines.clear();
}

} // namespace

QList<QByteArray> AcarsRecording::parse(const QByteArray& fileBytes) {
    QList<QByteArray> messages;
    QList<QByteArray> lines;
    qsizetype pos = 0;
    while (pos < fileBytes.size()) {
        qsizetype end = fileBytes.indexOf('\n', pos);
        const qsizetype next = end < 0 ? fileBytes.size() : end + 1;
        if (end < 0)
            end = fileBytes.size();
        QByteArray line = fileBytes.mid(pos, end - pos);
        // Only a CR before an LF is dropped; on a last line without an LF, a trailing CR stays
        // part of the line.
        if (end < fileBytes.size() && line.endsWith('\r'))
            line.chop(1);
        pos = next;

        if (line == "%%") {
            closeRecord(lines, messages);
        } else if (line.startsWith("%%")) {
            // mid(1) drops only the first '%', so "%%% x" becomes "%% x" and "%%" followed by text
            // never ends a record.
            lines.append(line.mid(1));
        } else if (!line.startsWith('%')) {
            lines.append(line);
        }
    }
    // Closes the last record, which needs no "%%" after it; with no pending lines this adds
    // nothing.
    closeRecord(lines, messages);
    return messages;
}

bool AcarsRecording::hasHeader(const QByteArray& message) {
    return message.startsWith("M=");
}

qsizetype AcarsRecording::countWithoutHeader(const QList<QByteArray>& messages) {
    return std::count_if(messages.begin(), messages.end(), [](const QByteArray& m) { return !hasHeader(m); });
}

std::optional<QList<QByteArray>> AcarsRecording::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    if (file.size() > kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxFileBytes);
        return std::nullopt;
    }
    // Read at most one byte past the bound, so a file that grows meanwhile is still caught.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    if (bytes.size() > kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxFileBytes);
        return std::nullopt;
    }
    return parse(bytes);
}

} // namespace cardsim
