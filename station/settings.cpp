/*
 * Turns the settings file's stored values into a Settings value, and writes the card's values
 * back, all through Registry. Settings::read first asks Registry whether the file can be read at
 * all. It then reads each key through readText or readNumber, which bound the value. For a stored
 * value that is not taken, they append one line to the caller's problem list naming the value and
 * what was taken instead. A missing key gives its default without a problem line, since both
 * helpers report only what was actually stored.
 */
#include "station/settings.h"

#include "station/registry.h"
#include "station/settings_keys.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace station {

// The value is read as 32 bits and narrowed only after the range check, so a stored 40000 gives
// nullopt rather than wrapping to -25536, while -5 comes back as -5.
std::optional<std::int16_t> readInt16Setting(const QString& appKey, const QString& name, std::int32_t def) {
    const std::int32_t value = Registry::ReadSetting(appKey, name, def);
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

QString settingsFileProblemLine(const QString& appKey, const QString& why) {
    return QStringLiteral("settings file %1 %2; every setting takes its default")
        .arg(Registry::fileName(appKey), why);
}

namespace {

// Values from the file are cut in reports, control characters escaped: a settings file can hold
// anything.
QString shown(const QString& text) {
    return shownSetting(text);
}

// A text value within its key's bound; `def` with a problem line otherwise.
QString readText(const QString& appKey, const char* name, const QString& def, QStringList* problems) {
    const QString key = QString::fromLatin1(name);
    const QString value = Registry::ReadSetting(appKey, key, def);
    const SettingKey* entry = findSettingKey(key);
    Q_ASSERT(entry != nullptr);
    // A value of exactly maxLength characters is still taken; the null check keeps builds where
    // Q_ASSERT does nothing from dereferencing a key missing from the table.
    if (entry == nullptr || value.size() <= entry->maxLength) {
        return value;
    }
    if (problems != nullptr) {
        problems->append(
            QStringLiteral("\"%1\" = \"%2\" rejected: longer than %3 characters; %4 taken instead")
                .arg(key, shown(value))
                .arg(entry->maxLength)
                .arg(def.isEmpty() ? QStringLiteral("the default") : QStringLiteral("\"%1\"").arg(def)));
    }
    return def;
}

// Reads one number and checks it against [low, high]; a stored value that is not taken is
// reported with what was taken instead.
template <typename T>
T readNumber(const QString& appKey, const char* name, T def, std::int32_t low, std::int32_t high,
             const char* meaning, QStringList* problems) {
    const QString key = QString::fromLatin1(name);
    const std::optional<QString> stored = Registry::storedText(appKey, key);
    // Numbers the file cannot hold as a 32-bit integer give the default here.
    const std::int32_t value = Registry::ReadSetting(appKey, key, std::int32_t{def});
    bool taken = value >= low && value <= high;
    // ReadSetting hands back its default both for a stored non-number and for a stored number
    // equal to the default, so a second read with def^1, which differs from def in its lowest bit,
    // tells them apart. With def 33234 and stored "abc" the reads give 33234 and 33235 and the
    // value is refused; stored "33234" gives 33234 twice and is taken.
    if (stored && value == def && Registry::ReadSetting(appKey, key, std::int32_t{def} ^ 1) != value) {
        taken = false; // the stored text is not a number: both defaults came back
    }
    // A value outside [low, high] or not a number is reported only when text was stored; an absent
    // key falls back to def silently.
    if (!taken && stored && problems != nullptr) {
        problems->append(QStringLiteral("\"%1\" = \"%2\" rejected: %3; %4 taken instead")
                             .arg(key, shown(*stored), QString::fromLatin1(meaning))
                             .arg(def));
    }
    // The callers pass bounds that fit T, so the cast never narrows a taken value.
    return taken ? static_cast<T>(value) : def;
}

} // namespace

Settings Settings::read(const QString& appKey, QStringList* problems) {
    Settings s;
    // The file check runs only when a problem list is given; without one the keys are read
    // regardless.
    if (problems != nullptr) {
        const QString why = Registry::fileProblem(appKey);
        if (!why.isEmpty()) {
            problems->append(settingsFileProblemLine(appKey, why));
            // An unreadable file gives every field its member default, with the single problem
            // line standing for all of them.
            return s;
        }
    }
    constexpr auto int16Min = std::numeric_limits<std::int16_t>::min();
    constexpr auto int16Max = std::numeric_limits<std::int16_t>::max();
    constexpr auto int32Min = std::numeric_limits<std::int32_t>::min();
    constexpr auto int32Max = std::numeric_limits<std::int32_t>::max();
    s.hostName = readText(appKey, "HostName", QString(), problems);
    s.hostPort = readNumber(appKey, "HostPort", s.hostPort, 1, 65535, "not a TCP port (1 to 65535)", problems);
    s.cardType =
        readNumber(appKey, "CardType", s.cardType, int16Min, int16Max, "not a 16-bit number", problems);
    s.cardNumber =
        readNumber(appKey, "CardNumber", s.cardNumber, int16Min, int16Max, "not a 16-bit number", problems);
    s.ifInput = readNumber(appKey, "IF-Input", s.ifInput, int16Min, int16Max, "not a 16-bit number", problems);
    s.ifFreqs = readNumber(appKey, "IF-Freqs", s.ifFreqs, int32Min, int32Max, "not a 32-bit number", problems);
    s.database = readNumber(appKey, "Database", s.database, 0, 2,
                            "not a store kind (0 none, 1 SQLite, 2 Jet)", problems);
    // Read as a number in 0..1 with default 1 and then turned to bool, so a stored "2" is reported
    // and decoding stays on.
    s.extendedDecoding =
        readNumber(appKey, "ExtendedDecoding", std::int32_t{1}, 0, 1, "not 0 or 1", problems) != 0;
    const QString rotate = readText(appKey, "LogRotate", QString(), problems);
    if (const std::optional<LogRotation> rotation = parseLogRotation(rotate)) {
        s.logRotation = *rotation;
    } else if (problems != nullptr) {
        problems->append(
            QStringLiteral("\"LogRotate\" = \"%1\" rejected: not daily, hourly or a size (500k, 10M, "
                           "1G; at least 1k); the log is not rotated")
                .arg(shown(rotate)));
    }
    return s;
}

bool Settings::writeCardSettings(const QString& appKey) const {
    // Every value is tried, whatever happened to the one before.
    const bool written[] = {
        Registry::WriteSetting(appKey, QStringLiteral("HostName"), hostName),
        Registry::WriteSetting(appKey, QStringLiteral("HostPort"), hostPort),
        Registry::WriteSetting(appKey, QStringLiteral("CardType"), std::int32_t{cardType}),
        Registry::WriteSetting(appKey, QStringLiteral("CardNumber"), std::int32_t{cardNumber}),
        Registry::WriteSetting(appKey, QStringLiteral("IF-Input"), std::int32_t{ifInput}),
        Registry::WriteSetting(appKey, QStringLiteral("IF-Freqs"), ifFreqs),
    };
    // One failed write makes the result false, although the other five may have reached the file.
    return std::all_of(std::begin(written), std::end(written), [](bool ok) { return ok; });
}

} // namespace station
