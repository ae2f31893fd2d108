// Label "H1", IMI "PWI": pilot weather information, the winds (and some temperatures) aloft the
// flight management computer holds along the route, one "/WD" element per flight level:
//
//   PWI/WD390,COLZI,258070.AWYAT,252071/WD340,COLZI,256073,340M41.AWYAT,252070,340M41/DD300...
//
//   WD390              flight level of the winds that follow
//   COLZI,258070       a fix, the wind there: direction (degrees, 3 digits), speed (knots, 3)
//   ,340M41            optionally the temperature there: its flight level, M minus / P plus,
//                      degrees Celsius
//   fixes separated by "."
//   DD...              descent winds (left out)
//
// Each fix of each level is a group of the record. A wind or temperature out of range is left
// out and the record marked partial.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

#include <string>

namespace acars::decoders {

namespace {

constexpr int kMaxWindKnots = 400;

// "COLZI,258070[,340M41]" at flight level `level`; false when out of form or range.
bool readFixWind(std::string_view level, std::string_view value, DecodedRecord& record) {
    const Pieces pieces(value, ',');
    const std::string_view fix = pieces[0];
    const std::string_view wind = pieces[1];
    if (fix.empty() || fix.size() > 7 || !allOf(fix, isAlnum) || wind.size() != 6 || !allOf(wind, isDigit) ||
        pieces.size() > 3) {
        return false;
    }
    const int direction = *number(wind.substr(0, 3));
    const int speed = *number(wind.substr(3));
    if (direction > 360 || speed > kMaxWindKnots) {
        return false;
    }
    DecodedGroup group{"wind", "FL" + std::string(level) + " " + std::string(fix), {}};
    group.items.push_back({"flight_level", "Level", std::string(level), true});
    group.items.push_back({"fix", "Fix", std::string(fix), false});
    group.items.push_back({"wind_direction_deg", "Wind", std::to_string(direction), true, "deg"});
    group.items.push_back({"wind_speed_kt", "Wind spd", std::to_string(speed), true, "kt"});
    if (pieces.size() == 3) {
        const std::string_view temperature = pieces[2];
        const auto celsius = temperature.size() >= 5 && number(temperature.substr(0, 3))
                                 ? signedTemperature(temperature.substr(3))
                                 : std::nullopt;
        if (!celsius) {
            return false;
        }
        group.items.push_back({"temperature_c", "Temp", std::to_string(*celsius), true, "C"});
    }
    record.groups.push_back(std::move(group));
    return true;
}

// "390,COLZI,258070.AWYAT,252071": the winds of one flight level.
int readLevelWinds(std::string_view value, DecodedRecord& record) {
    const std::string_view level = value.substr(0, 3);
    if (value.size() < 4 || !number(level) || value[3] != ',') {
        record.partialReason = "a wind element without its flight level is left out";
        return 0;
    }
    int read = 0;
    Tokens fixes(value.substr(4), '.');
    for (std::string_view fix; fixes.next(fix);) {
        if (readFixWind(level, fix, record)) {
            ++read;
        } else {
            record.partialReason = "a wind out of form or range is left out";
        }
    }
    return read;
}

} // namespace

bool decodeFmcPilotWeather(const DecodeInput& input, DecodedRecord& record) {
    start(record, DecodedKind::WeatherReport, "Pilot weather information");
    int read = 0;
    Tokens elements(input.body.substr(4), '/');
    for (std::string_view element; elements.next(element);) {
        if (startsWith(element, "WD")) {
            read += readLevelWinds(element.substr(2), record);
        }
    }
    return read > 0;
}

} // namespace acars::decoders
