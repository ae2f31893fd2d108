// Label "H1", preamble "POS": the position report of the flight management computer.
//
//   POSN43312W123174,EASON,215754,370,EBINY,220601,ELENN,M48,02216,185/TS215754,092122
//
//   position      N43312W123174  degrees, minutes and tenths
//   fix passed    EASON          a name, or a position written as one
//   its time      215754         hhmmss or hhmm
//   flight level  370
//   next fix      EBINY
//   its time      220601
//   fix after     ELENN
//   temperature   M48            static air temperature, M minus, P plus
//   wind          02216          direction (3 digits), speed (2 or 3)
//   ...           185            fields this decoder leaves out
//   /TS           215754,092122  time of the report, then its date (left out: the order of day
//                                and month differs between sources)

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

namespace acars::decoders {

namespace {

// A fix of a report: a name of letters and digits, or a position written as one.
std::optional<Waypoint> reportFix(std::string_view value) {
    if (value.empty()) {
        return std::nullopt;
    }
    if (const auto position = minutesPosition(value)) {
        return Waypoint{{}, position, {}, {}};
    }
    if (value.size() > 7 || !allOf(value, isAlnum)) {
        return std::nullopt;
    }
    return Waypoint{std::string(value), {}, {}, {}};
}

} // namespace

void readTimestamp(DecodedRecord& record, std::string_view value) {
    const Pieces pieces(value, ',');
    if (const auto time = timeOfDay(pieces[0]); time && time->second >= 0) {
        record.reportTime = time;
    }
}

bool decodeFmcPosition(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body.substr(3);
    const auto slash = body.find('/');
    const Pieces fields(body.substr(0, slash), ',');
    const auto position = minutesPosition(fields[0]);
    if (!position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    record.fixPassed = reportFix(fields[1]);
    if (record.fixPassed) {
        record.fixPassed->time = timeOfDay(fields[2]);
    }
    if (const auto level = fields[3].size() == 3 ? number(fields[3]) : std::nullopt) {
        record.altitudeFeet = *level * 100;
    }
    record.nextFix = reportFix(fields[4]);
    if (record.nextFix) {
        record.nextFix->time = timeOfDay(fields[5]);
    }
    record.fixAfter = reportFix(fields[6]);
    record.temperatureCelsius = signedTemperature(fields[7]);
    const std::string_view wind = fields[8];
    if ((wind.size() == 5 || wind.size() == 6) && allOf(wind, isDigit)) {
        const auto direction = number(wind.substr(0, 3));
        const auto speed = number(wind.substr(3));
        if (direction && speed && *direction <= 360) {
            record.windDirection = direction;
            record.windSpeedKnots = speed;
        }
    }
    if (slash != std::string_view::npos) {
        Tokens elements(body.substr(slash + 1), '/');
        for (std::string_view element; elements.next(element);) {
            if (startsWith(element, "TS")) {
                readTimestamp(record, element.substr(2));
            }
        }
    }
    return true;
}

} // namespace acars::decoders
