#include "service/service_settings.h"

#include "station/registry.h"

#include <limits>

namespace service {

LogModeSetting readServiceLogMode(const QString& appKey) {
    // A number no setting can hold tells "nothing usable stored" apart from a stored number.
    constexpr std::int32_t kNothing = std::numeric_limits<std::int32_t>::min();
    const QString name = QString::fromLatin1(kLogModeSetting);
    const std::int32_t value = station::Registry::ReadSetting(appKey, name, kNothing);
    LogModeSetting result;
    if (value >= 0 && value <= 2) {
        result.mode = static_cast<ServiceLogMode>(value);
    } else if (value != kNothing || !station::Registry::ReadSetting(appKey, name, QString()).isEmpty()) {
        result.malformed = true;
    }
    return result;
}

} // namespace service
