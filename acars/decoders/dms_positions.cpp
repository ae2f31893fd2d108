/*
 * Parses a latitude and longitude written in degrees, minutes and seconds. dmsPosition reads the
 * latitude with dmsAngle, skips one optional blank or comma, reads the longitude, and accepts the
 * text only when it is used up entirely. dmsAngle moves the shared index only when an angle is
 * accepted.
 */
#include "acars/decoders/dms_positions.h"

#include "acars/decoders/field_readers.h"

#include <string>

namespace acars::decoders {

namespace {

// One angle of value starting at its hemisphere letter; pos moves past it.
std::optional<double> dmsAngle(std::string_view value, std::size_t& pos, bool latitude) {
    const std::size_t degreeDigits = latitude ? 2 : 3;
    // "N 370824": a blank may follow the latitude's letter.
    const bool blank = latitude && value.size() > pos + 1 && value[pos + 1] == ' ';
    // "N 370824" is 1 + 2 + 4 + 1 = 8 characters; "W0774954" is 1 + 3 + 4 = 8.
    const std::size_t width = 1 + degreeDigits + 4 + (blank ? 1 : 0);
    if (value.size() < pos + width) {
        return std::nullopt;
    }
    std::string angle(value.substr(pos, width));
    if (blank) {
        // Removing the blank lets the same offsets serve both spellings.
        angle.erase(1, 1);
    }
    const int sign = hemisphere(angle[0], latitude);
    const std::string_view digits = angle;
    const auto degrees = paddedNumber(digits.substr(1, degreeDigits));
    const auto minutes = number(digits.substr(1 + degreeDigits, 2));
    const auto seconds = number(digits.substr(3 + degreeDigits, 2));
    if (sign == 0 || !degrees || !minutes || !seconds || *minutes > 59 || *seconds > 59) {
        return std::nullopt;
    }
    // "N370824" gives 37 + 8/60 + 24/3600, about 37.14 degrees.
    const double result = *degrees + *minutes / 60.0 + *seconds / 3600.0;
    if (result > (latitude ? 90.0 : 180.0)) {
        return std::nullopt;
    }
    pos += width;
    return sign * result;
}

} // namespace

std::optional<GeoPosition> dmsPosition(std::string_view value) {
    std::size_t pos = 0;
    const auto latitude = dmsAngle(value, pos, true);
    if (!latitude) {
        return std::nullopt;
    }
    if (pos < value.size() && (value[pos] == ' ' || value[pos] == ',')) {
        ++pos;
    }
    const auto longitude = dmsAngle(value, pos, false);
    // Any text left after the longitude rejects the whole position.
    if (!longitude || pos != value.size()) {
        return std::nullopt;
    }
    return GeoPosition{*latitude, *longitude};
}

} // namespace acars::decoders
