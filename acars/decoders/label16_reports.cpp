// Label "16": position reports.
//
// Decimal degrees first, then the altitude in feet:
//   N 44.203,W 86.546,31965,6, 290
//   N 28.177/W 96.055
//
// Time first:
//   005236,36787,0135,  97,N 38.364 W 75.226
//   110112,36000,1206, 51,N 45.140 E 16.341/SXS7SL
//   001415,20274,0047, 3740,N3835.95 W07858.88
//   time (hhmmss), altitude in feet, estimated time of arrival (hhmm), a field left out, the
//   position in decimal degrees or in degrees and decimal minutes, then "/" and the flight.
//
// "AUTPOS", tagged values after a sequence number, over several lines:
//   283806/AUTPOS/LLD N400547 W0774954\r\n/ALT 12932/SAT ****\r\n/WND ******/TAT ****/TAS ****
//   /CRZ ***\r\n/FOB 065120\r\n/DAT 260228/TIM 150742
//   LLD position in degrees, minutes and seconds; ALT altitude in feet; SAT and TAT static and
//   total air temperature (Celsius); WND wind direction and speed; TAS true airspeed (knots);
//   CRZ left out; FOB fuel on board; DAT date yymmdd (the day is read); TIM time hhmmss.
//   Stars stand for a value not known.
//
// "POSA1", the FMC's position report:
//   POSA1N37358W 77279,GEARS  ,221626,370,BBOBO  ,222053,,-61,139,1174,829
//   position in thousandths of a degree (blanks for leading zeros; "N38843" is 38.843 N: the
//   form is not minutes and tenths, whose "843" could not be), the fix passed, its time
//   (hhmmss), flight level, the next fix, its time, a field left out, temperature (Celsius with a
//   sign, stars when not known); the rest is left out.
//
// Between "(2" and "(Z", in fixed columns:
//   (2AAABN39211W 77144KTEBMMTO-/A(Z          (2AAAAN37265W 78334-SSI  /O(Z
//   four characters left out, the position in degrees, minutes and tenths (13), then either
//   origin and destination, or "-" and up to two fixes of five characters; the last two
//   characters before "(Z" are left out.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/dms_positions.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

#include <array>

namespace acars::decoders {

namespace {

// "N 38.364 W 75.226" or "N3835.95 W07858.88".
std::optional<GeoPosition> spacedPosition(std::string_view value) {
    const auto split = findEither(value, 'E', 'W');
    if (split == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view latitude = text::stripBlanks(value.substr(0, split));
    const std::string_view longitude = text::stripBlanks(value.substr(split));
    // Decimal degrees have at most three digits before the point; "N3835.95" has four.
    if (const auto decimal = decimalPosition(latitude, longitude)) {
        return decimal;
    }
    // Degrees and decimal minutes: "N3835.95", "W07858.88".
    const auto angle = [](std::string_view text, bool isLatitude) -> std::optional<double> {
        const std::size_t degreeDigits = isLatitude ? 2 : 3;
        if (text.size() != 1 + degreeDigits + 5 || text[3 + degreeDigits] != '.') {
            return std::nullopt;
        }
        const int sign = hemisphere(text[0], isLatitude);
        const auto degrees = number(text.substr(1, degreeDigits));
        const auto minutes = number(text.substr(1 + degreeDigits, 2));
        const auto hundredths = number(text.substr(4 + degreeDigits, 2));
        if (sign == 0 || !degrees || !minutes || !hundredths || *minutes > 59) {
            return std::nullopt;
        }
        const double result = *degrees + (*minutes + *hundredths / 100.0) / 60.0;
        if (result > (isLatitude ? 90.0 : 180.0)) {
            return std::nullopt;
        }
        return sign * result;
    };
    const auto lat = angle(latitude, true);
    const auto lon = angle(longitude, false);
    if (!lat || !lon) {
        return std::nullopt;
    }
    return GeoPosition{*lat, *lon};
}

// "-057", "+012": Celsius with a sign.
std::optional<int> signedCelsius(std::string_view value) {
    if (value.size() < 2 || (value[0] != '-' && value[0] != '+')) {
        return std::nullopt;
    }
    const auto degrees = number(value.substr(1));
    if (!degrees || *degrees > 99) {
        return std::nullopt;
    }
    return value[0] == '-' ? -*degrees : *degrees;
}

// "N37358", "W 77279": degrees (2 digits of latitude, 3 of longitude, blanks for leading zeros)
// and thousandths of a degree.
std::optional<double> thousandthsAngle(std::string_view value, bool latitude) {
    const std::size_t degreeDigits = latitude ? 2 : 3;
    if (value.size() != 1 + degreeDigits + 3) {
        return std::nullopt;
    }
    const int sign = hemisphere(value[0], latitude);
    const auto degrees = paddedNumber(value.substr(1, degreeDigits));
    const auto thousandths = number(value.substr(1 + degreeDigits));
    if (sign == 0 || !degrees || !thousandths) {
        return std::nullopt;
    }
    const double angle = *degrees + *thousandths / 1000.0;
    if (angle > (latitude ? 90.0 : 180.0)) {
        return std::nullopt;
    }
    return sign * angle;
}

} // namespace

bool decodeLabel16Position(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view data = input.body;
    if (data.size() < 4 || (data[0] != 'N' && data[0] != 'S') || data[1] != ' ') {
        return false;
    }
    const auto separator = findEither(data, ',', '/');
    if (separator == std::string_view::npos) {
        return false;
    }
    const Pieces rest(data.substr(separator + 1), ',');
    const auto position = decimalPosition(data.substr(0, separator), rest[0]);
    if (!position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    if (const auto altitude = number(text::stripBlanks(rest[1])); altitude && *altitude <= 60000) {
        record.altitudeFeet = altitude;
    }
    return true;
}

bool decodeLabel16TimeFirst(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    const auto slash = body.find('/');
    const Pieces fields(body.substr(0, slash), ',');
    const auto time = fields[0].size() == 6 ? timeOfDay(fields[0]) : std::nullopt;
    if (!time || fields.size() != 5 || fields[4].empty() || (fields[4][0] != 'N' && fields[4][0] != 'S')) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.reportTime = time;
    if (const auto altitude = number(fields[1]); altitude && *altitude <= 60000) {
        record.altitudeFeet = altitude;
    }
    record.eta = fields[2].size() == 4 ? timeOfDay(fields[2]) : std::nullopt;
    record.position = spacedPosition(fields[4]);
    if (!record.position) {
        record.partialReason = "position not given";
    }
    if (slash != std::string_view::npos) {
        const std::string_view flight = body.substr(slash + 1);
        if (!flight.empty() && flight.size() <= 8 && allOf(flight, isAlnum)) {
            record.flight = flight;
        }
    }
    return true;
}

bool decodeLabel16Autpos(const DecodeInput& input, DecodedRecord& record) {
    if (input.body.find("/AUTPOS/") == std::string_view::npos) {
        return false;
    }
    std::string joined;
    for (const char c : input.body) {
        if (c != '\r' && c != '\n') {
            joined += c;
        }
    }
    Tokens elements(joined, '/');
    std::string_view element;
    elements.next(element); // the sequence number
    if (!elements.next(element) || element != "AUTPOS") {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    while (elements.next(element)) {
        const std::string_view tag = element.substr(0, 3);
        const std::string_view value = text::stripBlanks(element.substr(std::min<std::size_t>(4, element.size())));
        if (value.find('*') != std::string_view::npos) {
            continue; // not known
        }
        if (tag == "LLD") {
            record.position = dmsPosition(value);
        } else if (tag == "ALT") {
            if (const auto altitude = number(value); altitude && *altitude <= 60000) {
                record.altitudeFeet = altitude;
            }
        } else if (tag == "SAT") {
            record.temperatureCelsius = signedCelsius(value);
        } else if (tag == "TAT") {
            if (const auto total = signedCelsius(value)) {
                record.items.push_back({"total_air_temperature_c", "TAT", std::to_string(*total), true, "C"});
            }
        } else if (tag == "WND") {
            if (value.size() == 6 && allOf(value, isDigit) && *number(value.substr(0, 3)) <= 360) {
                record.windDirection = number(value.substr(0, 3));
                record.windSpeedKnots = number(value.substr(3));
            }
        } else if (tag == "TAS") {
            if (const auto speed = number(value); speed && *speed < 1000) {
                record.items.push_back({"true_airspeed_kt", "TAS", std::to_string(*speed), true, "kt"});
            }
        } else if (tag == "FOB") {
            if (!value.empty() && value.size() <= 6 && allOf(value, isDigit)) {
                record.fuel = value;
            }
        } else if (tag == "DAT") {
            if (value.size() == 6) {
                record.day = dayOfMonth(value.substr(4, 2));
            }
        } else if (tag == "TIM") {
            record.reportTime = timeOfDay(value);
        }
    }
    if (!record.position) {
        return false; // a report without its position is no position report
    }
    return true;
}

bool decodeLabel16Posa1(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body.substr(5), ',');
    const std::string_view place = fields[0];
    const auto latitude = place.size() == 13 ? thousandthsAngle(place.substr(0, 6), true) : std::nullopt;
    const auto longitude = latitude ? thousandthsAngle(place.substr(6), false) : std::nullopt;
    const auto passedTime = fields[2].size() == 6 ? timeOfDay(fields[2]) : std::nullopt;
    if (fields.size() != 11 || !latitude || !longitude || !passedTime) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = GeoPosition{*latitude, *longitude};
    record.reportTime = passedTime;
    Waypoint passed;
    passed.name = text::stripBlanks(fields[1]);
    passed.time = passedTime;
    record.fixPassed = passed;
    if (const auto level = fields[3].size() == 3 ? number(fields[3]) : std::nullopt) {
        record.altitudeFeet = *level * 100;
    }
    Waypoint next;
    next.name = text::stripBlanks(fields[4]);
    next.time = fields[5].size() == 6 ? timeOfDay(fields[5]) : std::nullopt;
    if (!next.name.empty()) {
        record.nextFix = next;
    }
    record.temperatureCelsius = signedCelsius(fields[7]);
    if (!record.altitudeFeet || !next.time) {
        record.partialReason = "a flight level or a time out of range is left out";
    }
    return true;
}

bool decodeLabel16Paren(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    constexpr std::size_t kOpen = 2;  // "(2"
    constexpr std::size_t kClose = 2; // "(Z"
    if (body.size() < kOpen + 17 + 2 + kClose || body.substr(body.size() - kClose) != "(Z") {
        return false;
    }
    const std::string_view between = body.substr(kOpen, body.size() - kOpen - kClose);
    const std::string_view place = between.substr(4, 13);
    const auto latitude = minutesAngle(place.substr(0, 6), true, true);
    const auto longitude = minutesAngle(place.substr(6), false, true);
    if (!latitude || !longitude) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = GeoPosition{*latitude, *longitude};
    const std::string_view rest = between.substr(17, between.size() - 17 - 2);
    if (!rest.empty() && rest[0] == '-') {
        // Up to two fixes of five characters, blank-padded.
        const std::string_view first = text::stripBlanks(rest.substr(1, 5));
        const std::string_view second = text::stripBlanks(text::piece(rest, 6, 5));
        if (!first.empty() && allOf(first, isAlnum)) {
            Waypoint fix;
            fix.name = first;
            record.nextFix = fix;
        }
        if (!second.empty() && allOf(second, isAlnum)) {
            Waypoint fix;
            fix.name = second;
            record.fixAfter = fix;
        }
        return true;
    }
    if (rest.size() >= 8 && isIcao(rest.substr(0, 4)) && isIcao(rest.substr(4, 4))) {
        record.origin = airportRef(input.tables, rest.substr(0, 4));
        record.destination = airportRef(input.tables, rest.substr(4, 4));
    }
    return true;
}

} // namespace acars::decoders
