#pragma once
// The program's settings as the main window holds them, with the widths they are kept at, and
// their reading at start-up and writing when confirmed or at shut-down (see Registry). Every key
// and its bound is in settings_keys.h.

#include "station/message_log.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace station {

struct Settings {
    QString hostName;                // "HostName"
    std::int32_t hostPort = 33234;   // "HostPort"
    std::int16_t cardType = -1;      // "CardType"
    std::int16_t cardNumber = -1;    // "CardNumber"
    std::int16_t ifInput = 2;        // "IF-Input"
    std::int32_t ifFreqs = 21398200; // "IF-Freqs", Hz
    std::int32_t database = 1;       // "Database": the store type, 0 none, 1 SQLite, 2 Jet
    // "ExtendedDecoding": 1 decodes the contents the label decoders leave undecoded (H1 reports,
    // out/off/on/in, 5Z, ...); 0 shows, logs and feeds exactly what the label decoders give.
    bool extendedDecoding = true;
    // "LogRotate": when the message log is rotated; never by default.
    LogRotation logRotation;

    // Reads the values above, each falling back to its default. A 16-bit value stored outside the
    // 16-bit range counts as malformed and also gives the default, and so does a "HostPort"
    // outside 1..65535, a "Database" outside 0..2 and a text longer than its key's bound. Each value that was
    // stored but not taken, and a settings file that cannot be read at all, adds one line to `problems`
    // naming the file or the value, what was rejected and what was taken instead.
    static Settings read(const QString& appKey, QStringList* problems = nullptr);
    // Writes the six values the settings window confirms, in this order: "HostName", "HostPort",
    // "CardType", "CardNumber", "IF-Input", "IF-Freqs".
    // True when every value reached the file.
    [[nodiscard]] bool writeCardSettings(const QString& appKey) const;
};

// The problem line for a settings file that cannot be read at all, `why` in Registry::fileProblem's
// words: "settings file <path> is a FIFO, not a regular file; every setting takes its default".
QString settingsFileProblemLine(const QString& appKey, const QString& why);

// Reads a 16-bit number ("X", "Y"): nullopt when the stored number does not fit 16 bits;
// `def` when nothing usable is stored.
std::optional<std::int16_t> readInt16Setting(const QString& appKey, const QString& name, std::int32_t def);

} // namespace station
