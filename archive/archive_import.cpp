/*
 * Turns JSON lines into archive Messages. parseJsonMessage checks one line: a timestamp is
 * required, numbers must be in range, text fields must be strings within a byte cap, and a
 * "decoded" object fills in sublabel, origin and destination when they are empty and adds at most
 * one position. importJsonLines reads the device in 64 kB blocks and splits them at LF. Lines over
 * kMaxLineBytes are skipped without holding their bytes; each other line is parsed and its message
 * goes to archive.append. At the end, drain waits for the writes, and the duplicate count is read
 * as the change in the archive's counter.
 */
#include "archive/archive_import.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace archive {

namespace {

// Frequencies must fall in [0, 10000) MHz.
constexpr double kMaxFrequencyMhz = 10000;
constexpr double kMaxLevelMagnitude = 1e6;
// The cap counts UTF-8 bytes, not characters.
constexpr qint64 kMaxTextBytes = 256 * 1024;
constexpr std::size_t kMaxTimeBytes = 16;
constexpr std::size_t kMaxAppBytes = 1024;

// A text field: absent or a string (kept), anything else is a bad line.
bool readText(const QJsonObject& object, const char* key, std::string& out, QString* why) {
    // Absent and null leave `out` untouched, so a field read earlier keeps its value; the
    // "address" fallback at the end relies on this.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    if (!value.isString()) {
        *why = QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key));
        return false;
    }
    const QByteArray utf8 = value.toString().toUtf8();
    // For example, 100,000 three-byte characters make 300,000 bytes, over the 262,144-byte cap, so
    // the line is rejected.
    if (utf8.size() > kMaxTextBytes) {
        *why = QStringLiteral("\"%1\" is longer than %2 bytes").arg(QLatin1String(key)).arg(kMaxTextBytes);
        return false;
    }
    out = utf8.toStdString();
    return true;
}

// A time of day: absent, or a string of at most kMaxTimeBytes (the decoders write "hhmm"; other
// programs their own forms, kept as they come).
bool readTime(const QJsonObject& object, const char* key, std::string& out, QString* why) {
    // Because readTime goes through readText, absent or null passes, and a non-string fails with
    // the text reason.
    if (!readText(object, key, out, why)) {
        return false;
    }
    if (out.size() > kMaxTimeBytes) {
        *why = QStringLiteral("\"%1\" is not a time of day").arg(QLatin1String(key));
        return false;
    }
    return true;
}

} // namespace

std::optional<Message> parseJsonMessage(const QByteArray& line, QString* why) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *why = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    Message m;
    const QJsonValue timestamp = object.value(QLatin1String("timestamp"));
    // The -1 default makes a non-number fail the range check as well as isDouble. The upper bound
    // keeps seconds * 1000 far inside int64 for llround.
    const double seconds = timestamp.toDouble(-1);
    if (!timestamp.isDouble() || !std::isfinite(seconds) || seconds < 0 || seconds > 1e11) {
        *why = QStringLiteral("no \"timestamp\" in seconds since 1970");
        return std::nullopt;
    }
    // Rounds to the nearest millisecond: 1700000000.1234 s becomes 1700000000123 ms.
    m.timeMs = std::llround(seconds * 1000.0);
    if (const QJsonValue channel = object.value(QLatin1String("channel")); !channel.isUndefined()) {
        const double value = channel.toDouble(-1);
        // The floor test rejects fractions such as 3.5.
        if (!channel.isDouble() || value < 0 || value > 65535 || value != std::floor(value)) {
            *why = QStringLiteral("\"channel\" is not a number from 0 to 65535");
            return std::nullopt;
        }
        m.channel = static_cast<int>(value);
    }
    if (const QJsonValue freq = object.value(QLatin1String("freq")); !freq.isUndefined()) {
        const double mhz = freq.toDouble(-1);
        // The condition is written as !(a && b) so that NaN, for which every comparison is false,
        // fails it too.
        if (!freq.isDouble() || !(mhz >= 0 && mhz < kMaxFrequencyMhz)) {
            *why = QStringLiteral("\"freq\" is not a frequency in MHz");
            return std::nullopt;
        }
        // For example, 131.55 MHz becomes 131550000 Hz.
        m.frequencyHz = static_cast<std::uint64_t>(std::llround(mhz * 1e6));
    }
    if (const QJsonValue level = object.value(QLatin1String("level")); !level.isUndefined()) {
        // The default equals the limit, so a non-number also fails the magnitude test.
        const double value = level.toDouble(kMaxLevelMagnitude);
        if (!level.isDouble() || !(std::fabs(value) < kMaxLevelMagnitude)) {
            *why = QStringLiteral("\"level\" is not a signal level");
            return std::nullopt;
        }
        m.level = value;
    }
    if (const QJsonValue errorValue = object.value(QLatin1String("error")); !errorValue.isUndefined()) {
        if (!errorValue.isDouble() && !errorValue.isBool()) {
            *why = QStringLiteral("\"error\" is not a number");
            return std::nullopt;
        }
        // A numeric error counts as true when nonzero: 2 gives true, 0 gives false.
        m.error = errorValue.isBool() ? errorValue.toBool() : errorValue.toDouble() != 0;
    }
    // A boolean true leaves ack empty; a non-boolean goes through readText like any other text
    // field.
    if (const QJsonValue ack = object.value(QLatin1String("ack")); ack.isBool()) {
        // false: a negative acknowledgement, as both decoders write it.
        if (!ack.toBool()) {
            m.ack = "\x15";
        }
    } else if (!readText(object, "ack", m.ack, why)) {
        return std::nullopt;
    }
    if (const QJsonValue icao = object.value(QLatin1String("icao")); icao.isDouble()) {
        const double value = icao.toDouble();
        if (value < 0 || value > 0xFFFFFF || value != std::floor(value)) {
            *why = QStringLiteral("\"icao\" is not a 24-bit address");
            return std::nullopt;
        }
        // Writes six uppercase hex digits, zero-padded: 4660 gives "001234".
        m.address = QStringLiteral("%1").arg(static_cast<uint>(value), 6, 16, QLatin1Char('0')).toUpper().toStdString();
    } else if (!readText(object, "icao", m.address, why)) {
        return std::nullopt;
    }
    std::string text;
    // The || chain stops at the first bad field, whose reason stays in `why`; fields after it are
    // never read.
    if (!readText(object, "station_id", m.stationId, why) || !readText(object, "mode", m.mode, why) ||
        !readText(object, "label", m.label, why) || !readText(object, "sublabel", m.sublabel, why) ||
        !readText(object, "block_id", m.blockId, why) || !readText(object, "tail", m.tail, why) ||
        !readText(object, "flight", m.flight, why) || !readText(object, "msgno", m.msgno, why) ||
        !readText(object, "text", text, why) || !readText(object, "depa", m.origin, why) ||
        !readText(object, "dsta", m.destination, why) || !readText(object, "summary", m.summary, why) ||
        !readTime(object, "eta", m.eta, why) || !readTime(object, "gtout", m.gateOut, why) ||
        !readTime(object, "gtin", m.gateIn, why) || !readTime(object, "wloff", m.wheelsOff, why) ||
        !readTime(object, "wlin", m.wheelsOn, why)) {
        return std::nullopt;
    }
    m.text = std::move(text);
    // "address" is read only when "icao" gave nothing, so "icao" wins when both are present.
    if (m.address.empty() && !readText(object, "address", m.address, why)) {
        return std::nullopt;
    }
    if (const QJsonValue app = object.value(QLatin1String("app")); app.isObject()) {
        // The size cap applies to the compact re-serialised form, and an "app" that is not an
        // object is ignored.
        m.app = QJsonDocument(app.toObject()).toJson(QJsonDocument::Compact).toStdString();
        if (m.app.size() > kMaxAppBytes) {
            *why = QStringLiteral("\"app\" is larger than %1 bytes").arg(kMaxAppBytes);
            return std::nullopt;
        }
    }
    if (const QJsonValue decoded = object.value(QLatin1String("decoded")); decoded.isObject()) {
        const QJsonObject d = decoded.toObject();
        m.decodedJson = QJsonDocument(d).toJson(QJsonDocument::Compact).toStdString();
        // Only fields the top level left empty are filled; an absent or non-string value yields
        // "".
        if (m.sublabel.empty()) {
            m.sublabel = d.value(QLatin1String("sublabel")).toString().toStdString();
        }
        if (m.origin.empty()) {
            m.origin = d.value(QLatin1String("origin")).toObject().value(QLatin1String("code")).toString().toStdString();
        }
        if (m.destination.empty()) {
            m.destination =
                d.value(QLatin1String("destination")).toObject().value(QLatin1String("code")).toString().toStdString();
        }
        const QJsonObject position = d.value(QLatin1String("position")).toObject();
        // The default of 1000 lies outside both ranges, so a missing latitude or longitude adds no
        // position, while 0,0 is still accepted.
        const double lat = position.value(QLatin1String("latitude")).toDouble(1000);
        const double lon = position.value(QLatin1String("longitude")).toDouble(1000);
        if (std::fabs(lat) <= 90 && std::fabs(lon) <= 180) {
            Position p{lat, lon, std::nullopt};
            // The altitude comes from the decoded object itself, not from its position object.
            if (const QJsonValue altitude = d.value(QLatin1String("altitude_ft")); altitude.isDouble() &&
                                                                                  std::fabs(altitude.toDouble()) < 1e6) {
                p.altitudeFeet = altitude.toInt();
            }
            m.positions.push_back(p);
        }
    }
    return m;
}

ImportResult importJsonLines(QIODevice& input, Archive& archive) {
    ImportResult result;
    const std::uint64_t duplicatesBefore = archive.counts().duplicates;
    // The reported line number is result.lines, so every path must count the line before calling
    // `bad`; every bad line is counted, but only the first kMaxReportedLines are described.
    const auto bad = [&result](const QString& reason) {
        ++result.bad;
        if (result.badLines.size() < kMaxReportedLines) {
            result.badLines << QStringLiteral("line %1: %2").arg(result.lines).arg(reason);
        }
    };
    const auto take = [&](const QByteArray& line) {
        // Lines are counted before the empty check, so the numbers match the input's lines.
        ++result.lines;
        // trimmed() also drops a CR, so CRLF input parses the same as LF input.
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            return;
        }
        QString why;
        if (auto message = parseJsonMessage(trimmed, &why)) {
            archive.append(std::move(*message));
            ++result.imported;
        } else {
            bad(why);
        }
    };
    // Blocks of the input split at LF; read() blocks on a pipe until data or its end comes, so
    // standard input and files read alike.
    QByteArray line;
    bool tooLong = false;
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = input.read(block.data(), block.size());
        // End of input and a read error both end the loop; neither is reported.
        if (got <= 0) {
            break;
        }
        qsizetype start = 0;
        for (qsizetype i = 0; i < got; ++i) {
            if (block[i] != '\n') {
                continue;
            }
            // Once a line is too long, its remaining bytes are not appended, up to its LF.
            if (!tooLong) {
                line.append(block.constData() + start, i - start);
                // The check comes after the append, so a line may pass kMaxLineBytes by up to one
                // block before it is dropped.
                tooLong = line.size() > kMaxLineBytes;
            }
            if (tooLong) {
                ++result.lines;
                bad(QStringLiteral("longer than %1 bytes").arg(kMaxLineBytes));
                tooLong = false;
            } else {
                take(line);
            }
            line.clear();
            start = i + 1;
        }
        // Bytes after the block's last LF carry over to the next block; clearing them on overflow
        // keeps the buffer near kMaxLineBytes plus one block.
        if (!tooLong) {
            line.append(block.constData() + start, got - start);
            if (line.size() > kMaxLineBytes) {
                tooLong = true;
                line.clear();
            }
        }
    }
    // The input ended inside an overlong line that has not been reported yet.
    if (tooLong) {
        ++result.lines;
        bad(QStringLiteral("longer than %1 bytes").arg(kMaxLineBytes));
    } else if (!line.isEmpty()) {
        take(line);
    }
    // drain must come before the counter is read, or duplicates among messages still waiting would
    // be missed.
    archive.drain();
    result.duplicates = static_cast<qint64>(archive.counts().duplicates - duplicatesBefore);
    return result;
}

} // namespace archive
