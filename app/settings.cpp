#include "app/settings.h"

#include "app/registry.h"

#include <limits>

namespace app {

std::optional<std::int16_t> readInt16Setting(const QString& appKey, const QString& name, std::int32_t def) {
    const std::int32_t value = Registry::ReadSetting(appKey, name, def);
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

namespace {
std::int16_t readCardValue(const QString& appKey, const QString& name, std::int16_t def) {
    return readInt16Setting(appKey, name, def).value_or(def);
}
} // namespace

Settings Settings::read(const QString& appKey) {
    Settings s;
    s.hostName = Registry::ReadSetting(appKey, QStringLiteral("HostName"), QString());
    s.hostPort = Registry::ReadSetting(appKey, QStringLiteral("HostPort"), s.hostPort);
    s.cardType = readCardValue(appKey, QStringLiteral("CardType"), s.cardType);
    s.cardNumber = readCardValue(appKey, QStringLiteral("CardNumber"), s.cardNumber);
    s.ifInput = readCardValue(appKey, QStringLiteral("IF-Input"), s.ifInput);
    s.ifFreqs = Registry::ReadSetting(appKey, QStringLiteral("IF-Freqs"), s.ifFreqs);
    s.database = Registry::ReadSetting(appKey, QStringLiteral("Database"), s.database);
    return s;
}

void Settings::writeCardSettings(const QString& appKey) const {
    Registry::WriteSetting(appKey, QStringLiteral("HostName"), hostName);
    Registry::WriteSetting(appKey, QStringLiteral("HostPort"), hostPort);
    Registry::WriteSetting(appKey, QStringLiteral("CardType"), std::int32_t{cardType});
    Registry::WriteSetting(appKey, QStringLiteral("CardNumber"), std::int32_t{cardNumber});
    Registry::WriteSetting(appKey, QStringLiteral("IF-Input"), std::int32_t{ifInput});
    Registry::WriteSetting(appKey, QStringLiteral("IF-Freqs"), ifFreqs);
}

} // namespace app
