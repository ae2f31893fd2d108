#pragma once
// One value of the settings file as the readers of the feed's and the archive's keys take it: a key
// that is absent, one value (text or number), or something else (a list, a group).

#include <QSettings>
#include <QString>
#include <QVariant>
#include <optional>

namespace feed {

struct StoredSetting {
    bool present = false;
    std::optional<QString> text; // nullopt: a list or another type, not one value
};

inline StoredSetting readStoredSetting(QSettings& settings, const char* name) {
    const QVariant value = settings.value(QLatin1String(name));
    if (!value.isValid()) {
        return {};
    }
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int &&
        value.typeId() != QMetaType::Double) {
        return {true, std::nullopt};
    }
    QString text = value.toString();
    // A text written with its terminating NUL reads back like one written without it.
    if (text.endsWith(QChar(0))) {
        text.chop(1);
    }
    return {true, text};
}

} // namespace feed
