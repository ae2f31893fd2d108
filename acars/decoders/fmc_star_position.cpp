// Label "H1", "*POS": a position report in fixed columns.
//
//   *POS10300950N3954W07759363312045802M5230175
//
//   *POS      the form
//   1030      month and day (30 October)
//   0950      hours and minutes of the report
//   N3954     latitude: hemisphere, degrees, minutes
//   W07759    longitude: hemisphere, degrees, minutes
//   36331...  further columns (altitude, temperature and wind by the look of them), whose widths
//             the public texts do not fix: left out rather than guessed
//
// A field out of range is left out and the record marked partial.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

namespace acars::decoders {

namespace {

constexpr std::size_t kPositionEnd = 23; // the columns up to the longitude

// "N3954" / "W07759": hemisphere, whole degrees, minutes below 60.
std::optional<double> degreesMinutes(std::string_view value, bool latitude) {
    const std::size_t degreeDigits = latitude ? 2 : 3;
    const int sign = value.empty() ? 0 : hemisphere(value[0], latitude);
    const auto degrees = number(value.substr(1, degreeDigits));
    const auto minutes = number(value.substr(1 + degreeDigits, 2));
    if (sign == 0 || value.size() != degreeDigits + 3 || !degrees || !minutes || *minutes >= 60 ||
        *degrees > (latitude ? 90 : 180)) {
        return std::nullopt;
    }
    const double angle = *degrees + *minutes / 60.0;
    if (angle > (latitude ? 90.0 : 180.0)) {
        return std::nullopt;
    }
    return sign * angle;
}

} // namespace

bool decodeFmcStarPosition(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view data = input.data;
    if (data.size() < kPositionEnd || !allOf(data.substr(4, 8), isDigit)) {
        return false;
    }
    const auto latitude = degreesMinutes(data.substr(12, 5), true);
    const auto longitude = degreesMinutes(data.substr(17, 6), false);
    if (!latitude || !longitude) {
        return false; // no position: not this form
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = GeoPosition{*latitude, *longitude};
    const auto month = number(data.substr(4, 2));
    const auto day = dayOfMonth(data.substr(6, 2));
    const auto time = timeOfDay(data.substr(8, 4));
    if (month && *month >= 1 && *month <= 12 && day && time) {
        record.day = day;
        record.reportTime = time;
        record.items.push_back({"month", "Month", std::string(data.substr(4, 2)), false});
    } else {
        record.partialReason = "the date and time of the report are out of range: left out";
    }
    return true;
}

} // namespace acars::decoders
