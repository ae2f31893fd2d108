// Label "H1": reports of an aircraft's condition monitoring system (ACMS) that some airlines send
// with the flight's header in plain fields. Only the header and the flight's state are read; the
// engine and system readings after them differ by airline and report and are left out.
//
// Comma form, one line of header and one of the flight's state:
//   7T217,8560,B737-800,260201,WN4899,KPHX,KSTL,0994,SW2501
//   23.58.47,CR,1899,37026,255.0,.788,-57.5,-30.8,N3421.9,W10912.9,153920
//   report id, a number, aircraft type, date (yymmdd), flight, origin and destination (ICAO),
//   two numbers; then time (hh.mm.ss), flight phase, a number, altitude in feet, heading, Mach,
//   static and total air temperature (tenths, left out), position in degrees and decimal minutes.
// A variant puts a count on the second line and the state on the third:
//   ++76502,XXX,B737-800,260202,WN4899,KPHX,KSTL,0994,SW2501
//   6
//   N3351.3,W11047.7,012347,25835,-33.3,165,025,C...
//   position, time (hhmmss), altitude in feet, temperature (tenths, left out), wind direction and
//   speed in knots.
//
// Slash form, "/"-separated blocks each led by its tag:
//   A38/A32138,1,1/C1TRP,000913,KPSP,KDFW,08,8,75738/C2341606,-1099966,349,01653,...
//   report and aircraft type, then "C1": time (hhmmss), origin and destination; "C2": latitude and
//   longitude in ten-thousandths of a degree with their sign, flight level.
//   A02/A32102,1,1/CCN534UW,FEB01,235529,KCLT,KLAS,1454/C1...
//   "CC": registration, date (month and day), time (hhmmss), origin and destination.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"

#include <string>

namespace acars::decoders {

namespace {

constexpr std::size_t kCommaHeaderFields = 9;

// "23.58.47": hours, minutes and seconds with points.
std::optional<TimeOfDay> dottedTime(std::string_view value) {
    if (value.size() != 8 || value[2] != '.' || value[5] != '.') {
        return std::nullopt;
    }
    const std::string digits{value.substr(0, 2)};
    return timeOfDay(digits + std::string(value.substr(3, 2)) + std::string(value.substr(6, 2)));
}

// "341606", "-1099966": signed ten-thousandths of a degree.
std::optional<double> tenThousandthsAngle(std::string_view value, bool latitude) {
    const bool negative = !value.empty() && value.front() == '-';
    const std::string_view digits = negative ? value.substr(1) : value;
    if (digits.size() < 5 || digits.size() > 7) {
        return std::nullopt;
    }
    const auto units = number(digits);
    if (!units) {
        return std::nullopt;
    }
    const double degrees = *units / 10000.0;
    if (degrees > (latitude ? 90.0 : 180.0)) {
        return std::nullopt;
    }
    return negative ? -degrees : degrees;
}

// The line that starts at from, without its CR LF; from moves past it.
std::string_view nextLine(std::string_view text, std::size_t& from) {
    if (from >= text.size()) {
        return {};
    }
    const std::size_t end = text.find('\n', from);
    std::string_view line = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    from = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

bool readPosition(std::string_view latitude, std::string_view longitude, DecodedRecord& record) {
    const auto lat = decimalMinutesAngle(latitude, true);
    const auto lon = decimalMinutesAngle(longitude, false);
    if (!lat || !lon) {
        return false;
    }
    record.position = GeoPosition{*lat, *lon};
    return true;
}

// The flight's state of the comma form's second line; false when the line is not one.
bool readStateLine(const Pieces& state, DecodedRecord& record) {
    const auto time = dottedTime(state[0]);
    if (state.size() < 10 || !time || !readPosition(state[8], state[9], record)) {
        return false;
    }
    record.reportTime = time;
    record.altitudeFeet = altitudeFeet(state[3]);
    return true;
}

// The variant's third line; false when the line is not one.
bool readPositionLine(const Pieces& state, DecodedRecord& record) {
    const auto time = timeOfDay(state[2]);
    if (state.size() < 7 || !time || state[2].size() != 6 || !readPosition(state[0], state[1], record)) {
        return false;
    }
    record.reportTime = time;
    record.altitudeFeet = altitudeFeet(state[3]);
    const auto direction = boundedNumber(state[5], 360);
    const auto speed = boundedNumber(state[6], 400);
    if (direction && speed) {
        record.windDirection = direction;
        record.windSpeedKnots = speed;
    }
    return true;
}

} // namespace

bool decodeAcmsCommaReport(const DecodeInput& input, DecodedRecord& record) {
    // Read by its lines, which the unwrapped body of an FMC text no longer has.
    const std::string_view text = input.data;
    std::size_t at = 0;
    const Pieces header(nextLine(text, at), ',');
    const std::string_view date = header[3];
    if (header.size() != kCommaHeaderFields || header[2].empty() || header[2].size() > 10 || date.size() != 6 ||
        !number(date) || !isFlight(header[4]) || !isIcao(header[5]) || !isIcao(header[6])) {
        return false;
    }
    const auto day = dayOfMonth(date.substr(4));
    const auto month = number(date.substr(2, 2));
    if (!day || !month || *month < 1 || *month > 12) {
        return false;
    }
    start(record, DecodedKind::PerformanceReport, "Condition report");
    record.flight = header[4];
    record.day = day;
    record.origin = airportRef(input.tables, header[5]);
    record.destination = airportRef(input.tables, header[6]);
    addItem(record, "aircraft_type", "Type", std::string(header[2]));
    const Pieces second(nextLine(text, at), ',');
    if (!readStateLine(second, record)) {
        const Pieces third(nextLine(text, at), ',');
        if (second.size() == 1 && number(second[0]) && !readPositionLine(third, record)) {
            record.partialReason = "the flight's state line is not in a known form: left out";
        }
    }
    return true;
}

bool decodeAcmsSlashReport(const DecodeInput& input, DecodedRecord& record) {
    const Pieces blocks(input.body, '/');
    if (blocks.size() < 3 || blocks[0].size() != 3 || !number(blocks[0].substr(1))) {
        return false;
    }
    for (std::size_t i = 2; i < blocks.size(); ++i) {
        const std::string_view block = blocks[i];
        if (startsWith(block, "C1TRP,")) {
            const Pieces fields(block.substr(6), ',');
            const auto time = timeOfDay(fields[0]);
            if (!time || fields[0].size() != 6 || !isIcao(fields[1]) || !isIcao(fields[2])) {
                return false;
            }
            start(record, DecodedKind::PerformanceReport, "Condition report");
            record.reportTime = time;
            record.origin = airportRef(input.tables, fields[1]);
            record.destination = airportRef(input.tables, fields[2]);
        } else if (startsWith(block, "CC")) {
            const Pieces fields(block.substr(2), ',');
            const auto time = timeOfDay(fields[2]);
            if (fields.size() < 5 || !isRegistration(fields[0]) || !time ||
                fields[2].size() != 6 || !isIcao(fields[3]) || !isIcao(fields[4])) {
                return false;
            }
            start(record, DecodedKind::PerformanceReport, "Condition report");
            record.reportTime = time;
            record.origin = airportRef(input.tables, fields[3]);
            record.destination = airportRef(input.tables, fields[4]);
            addItem(record, "tail", "Registration", std::string(fields[0]));
        } else if (startsWith(block, "C2") && !record.title.empty()) {
            const Pieces fields(block.substr(2), ',');
            const auto latitude = tenThousandthsAngle(fields[0], true);
            const auto longitude = tenThousandthsAngle(fields[1], false);
            const auto level = boundedNumber(fields[2], 600);
            if (!latitude || !longitude || !level) {
                record.partialReason = "a position or flight level out of range is left out";
                continue;
            }
            record.position = GeoPosition{*latitude, *longitude};
            record.altitudeFeet = *level * 100;
        }
    }
    return !record.title.empty();
}

} // namespace acars::decoders
