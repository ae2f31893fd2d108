// Label "10": position reports.
//
// "POS", hundredths of degrees:
//   POS082150, N 3885,W 7841,---,308,26922,  51,22290, 529,  19,-225,6
//   field 0  time         082150  hhmmss
//   field 1  latitude     N 3885  38.85 degrees north (blanks for leading zeros)
//   field 2  longitude    W 7841  78.41 degrees west
//   field 7  altitude     22290   feet
//   others                        left out
//
// "LDR", decimal degrees:
//   LDR01,189,C,SWA-2600-016,0,N 38.151,W 76.623,37003, 10.2,KATL,KLGA,KLGA,22/,/,/,0,0,...
//   fields 5 and 6 the position, 7 the altitude in feet, 9 the origin, 10 the destination; the
//   rest (landing data) left out.
//
// "/" separated:
//   /N39.182/W077.217/10/0.42/180/055/KIAD/0004/0028/00015/MOWAT/HUSEL/2349/YACKK/2352/
//   position, two fields left out, heading, flight level, destination, estimated time of arrival,
//   three fields left out, then fixes of the route, each optionally followed by its time; an
//   airport at the end is left out (whose it is the form does not say).

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

namespace acars::decoders {

namespace {

std::optional<double> hundredths(std::string_view value, bool latitude) {
    if (value.size() < 4) {
        return std::nullopt;
    }
    const int sign = hemisphere(value[0], latitude);
    const auto digits = paddedNumber(value.substr(1));
    const std::string_view raw = text::stripBlanks(value.substr(1));
    if (sign == 0 || !digits || raw.size() < 3 || raw.size() > (latitude ? 4U : 5U)) {
        return std::nullopt;
    }
    const double angle = *digits / 100.0;
    if (angle > (latitude ? 90.0 : 180.0)) {
        return std::nullopt;
    }
    return sign * angle;
}

} // namespace

bool decodeLabel10Position(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body.substr(3), ',');
    const auto latitude = hundredths(text::stripBlanks(fields[1]), true);
    const auto longitude = hundredths(text::stripBlanks(fields[2]), false);
    if (!latitude || !longitude) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = GeoPosition{*latitude, *longitude};
    if (const auto time = timeOfDay(fields[0]); time && time->second >= 0) {
        record.reportTime = time;
    }
    if (const auto altitude = number(text::stripBlanks(fields[7])); altitude && *altitude <= 60000) {
        record.altitudeFeet = altitude;
    }
    return true;
}

bool decodeLabel10Ldr(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body, ',');
    const auto position = decimalPosition(fields[5], fields[6]);
    if (!position || !isIcao(fields[9]) || !isIcao(fields[10])) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    if (const auto altitude = number(fields[7]); altitude && *altitude <= 60000) {
        record.altitudeFeet = altitude;
    }
    record.origin = airportRef(input.tables, fields[9]);
    record.destination = airportRef(input.tables, fields[10]);
    return true;
}

bool decodeLabel10Slash(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body.substr(1), '/');
    const auto position = decimalPosition(fields[0], fields[1]);
    if (!position || !isIcao(fields[6])) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    if (const auto heading = fields[4].size() == 3 ? number(fields[4]) : std::nullopt; heading && *heading <= 360) {
        record.items.push_back({"heading_deg", "Heading", std::to_string(*heading), true, "deg"});
    }
    if (const auto level = fields[5].size() == 3 ? number(fields[5]) : std::nullopt) {
        record.altitudeFeet = *level * 100;
    }
    record.destination = airportRef(input.tables, fields[6]);
    record.eta = fields[7].size() == 4 ? timeOfDay(fields[7]) : std::nullopt;
    for (std::size_t i = 10; i < fields.size() && i < 24; ++i) {
        const std::string_view field = fields[i];
        if (field.empty() || isIcao(field)) {
            continue;
        }
        if (const auto time = field.size() == 4 ? timeOfDay(field) : std::nullopt) {
            if (!record.route.empty()) {
                record.route.back().time = time;
            }
        } else if (field.size() <= 7 && allOf(field, isAlnum) && isUpper(field[0])) {
            record.route.push_back(Waypoint{std::string(field), {}, {}, {}, {}, {}});
        }
    }
    return true;
}

} // namespace acars::decoders
