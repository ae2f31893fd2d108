// Label "4A": airline-defined reports of several forms.
//
// Flight status, 11 comma-separated fields:
//   063200,1910,.N343FR,FFT2028,KSLC,KORD,1,0632,RT0,LT0,
//   time (hhmmss), a field left out, registration after its dot, flight (may be empty), origin,
//   destination ("----" when not known); the rest is left out.
//
// Position, 6 fields, as the FMC's position report (degrees, minutes and tenths):
//   N45129W093113MSP/07 ,204436123VECTORS,,P04,268044858,46904221
//   position and the fix passed; its time (hhmmss), the flight level (3 digits) and the next fix;
//   the next fix's time (hhmmss, may be empty); temperature (M or P and Celsius); the rest is
//   left out.
//
// Time first, 6 fields:
//   124442,1320, 138,33467,N 41.093,W 72.677
//   time (hhmmss), estimated time of arrival (hhmm), a field left out, altitude in feet, position
//   in decimal degrees.
//
// State change:
//   01DCAP VIR41R/190203EGLLKSFO\r\n+ 1418158.0+ 24.8
//   "01", the state left and the state entered (two letters each), the flight, "/", six digits
//   (left out: they read as day and time or as a time with seconds), origin, destination; then
//   the altitude with its sign run together with a field of digits and a tenth (left out: where
//   one ends is not written), and the temperature in Celsius with a tenth.
//
// Dispatch message:
//   DIS01,182103,WEN3100,WRONG CREW HAHAHA
//   "DIS01", day and time (ddhhmm), flight, free text (may hold commas).
//
// Door event:
//   DOOR/FWDENTRY CLSD 1440
//   the door, its state, the time (hhmm).

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"
#include "acars/text_utils.h"

namespace acars::decoders {

namespace {

bool readStatus(const DecodeInput& input, const Pieces& fields, DecodedRecord& record) {
    const auto time = fields[0].size() == 6 ? timeOfDay(fields[0]) : std::nullopt;
    if (!time || !isIcao(fields[4]) || fields[2].size() < 3 || fields[2][0] != '.' ||
        !isRegistration(fields[2].substr(1))) {
        return false;
    }
    start(record, DecodedKind::AirlineMessage, "Flight status");
    record.reportTime = time;
    addItem(record, "tail", "Registration", std::string(fields[2].substr(1)));
    if (isFlight(fields[3])) {
        record.flight = fields[3];
    }
    record.origin = airportRef(input.tables, fields[4]);
    if (isIcao(fields[5])) {
        record.destination = airportRef(input.tables, fields[5]);
    }
    return true;
}

// "N45129W093113MSP/07 ", "204436123VECTORS", "": the position report's fixes.
bool readFmcStylePosition(const Pieces& fields, DecodedRecord& record) {
    const std::string_view first = fields[0];
    const auto position = first.size() >= 13 ? minutesPosition(first.substr(0, 13)) : std::nullopt;
    const std::string_view second = fields[1];
    const auto passedTime = second.size() >= 9 ? timeOfDay(second.substr(0, 6)) : std::nullopt;
    if (!position || !passedTime) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    Waypoint passed;
    passed.name = text::stripBlanks(first.substr(13));
    passed.time = passedTime;
    record.fixPassed = passed;
    record.reportTime = passedTime;
    if (const auto level = number(second.substr(6, 3))) {
        record.altitudeFeet = *level * 100;
    }
    Waypoint next;
    next.name = text::stripBlanks(second.substr(9));
    if (!fields[2].empty()) {
        next.time = fields[2].size() == 6 ? timeOfDay(fields[2]) : std::nullopt;
        if (!next.time) {
            record.partialReason = "a time out of range is left out";
        }
    }
    if (!next.name.empty()) {
        record.nextFix = next;
    }
    record.temperatureCelsius = signedTemperature(fields[3]);
    return true;
}

bool readTimeFirst(const Pieces& fields, DecodedRecord& record) {
    const auto time = fields[0].size() == 6 ? timeOfDay(fields[0]) : std::nullopt;
    const auto position = decimalPosition(fields[4], fields[5]);
    if (!time || !position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.reportTime = time;
    record.position = position;
    record.eta = fields[1].size() == 4 ? timeOfDay(fields[1]) : std::nullopt;
    record.altitudeFeet = altitudeFeet(fields[3]);
    if (!record.eta || !record.altitudeFeet) {
        record.partialReason = "a time or an altitude out of range is left out";
    }
    return true;
}

// "+ 1418", "- 24.8", "+ 24.8": a sign, blanks and digits with an optional tenth.
std::optional<std::string> signedTenths(std::string_view value, bool tenth) {
    // A sign, blanks, then digits and (with tenth) a point and one digit.
    if (value.empty() || (value[0] != '+' && value[0] != '-')) {
        return std::nullopt;
    }
    const std::string_view digits = text::stripBlanks(value.substr(1));
    const auto point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    if (whole.empty() || whole.size() > 5 || !allOf(whole, isDigit) ||
        (tenth != (point != std::string_view::npos)) ||
        (tenth && (digits.size() != point + 2 || !isDigit(digits.back())))) {
        return std::nullopt;
    }
    std::string result = value[0] == '-' && digits != "0" && digits != "0.0" ? "-" : "";
    result += digits;
    return result;
}

} // namespace

bool decodeLabel4aReport(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body, ',');
    if (fields.size() == 11) {
        return readStatus(input, fields, record);
    }
    if (fields.size() == 6 && !fields[0].empty() && (fields[0][0] == 'N' || fields[0][0] == 'S')) {
        return readFmcStylePosition(fields, record);
    }
    if (fields.size() == 6) {
        return readTimeFirst(fields, record);
    }
    return false;
}

bool decodeLabel4aStateChange(const DecodeInput& input, DecodedRecord& record) {
    // "01DCAP VIR41R/190203EGLLKSFO" CR LF "+ 1418158.0+ 24.8"
    const std::string_view body = input.body;
    const auto lineEnd = body.find("\r\n");
    const auto slash = body.find('/');
    if (lineEnd == std::string_view::npos || slash == std::string_view::npos || slash > lineEnd ||
        body.size() < 6 || !allOf(body.substr(2, 4), isUpper)) {
        return false;
    }
    const std::string_view flight = text::stripBlanks(body.substr(6, slash - 6));
    const std::string_view afterSlash = body.substr(slash + 1, lineEnd - slash - 1);
    if (!isFlight(flight) || afterSlash.size() != 14 || !allOf(afterSlash.substr(0, 6), isDigit) ||
        !isIcao(afterSlash.substr(6, 4)) || !isIcao(afterSlash.substr(10, 4))) {
        return false;
    }
    start(record, DecodedKind::EventReport, "State change");
    record.flight = flight;
    addItem(record, "state_from", "From", std::string(body.substr(2, 2)));
    addItem(record, "state_to", "To", std::string(body.substr(4, 2)));
    record.origin = airportRef(input.tables, afterSlash.substr(6, 4));
    record.destination = airportRef(input.tables, afterSlash.substr(10, 4));
    // "+ 1418158.0+ 24.8": the altitude runs into the field after it without a separator, so
    // where one ends is not known; only the temperature, after its own sign, is read.
    const std::string_view second = body.substr(lineEnd + 2);
    const auto secondSign = findEither(second, '+', '-', 1);
    if (secondSign != std::string_view::npos) {
        if (const auto temperature = signedTenths(second.substr(secondSign), true)) {
            addItem(record, "temperature_c", "Temp", *temperature, true, "C");
        }
    }
    record.partialReason = "the altitude runs into the next field and is left out";
    return true;
}

bool decodeLabel4aDispatch(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    const auto firstComma = body.find(',');
    if (firstComma == std::string_view::npos || firstComma != 5) {
        return false;
    }
    const auto secondComma = body.find(',', firstComma + 1);
    const std::string_view dayTime = body.substr(firstComma + 1, secondComma - firstComma - 1);
    const auto day = dayTime.size() == 6 ? dayOfMonth(dayTime.substr(0, 2)) : std::nullopt;
    const auto time = day ? timeOfDay(dayTime.substr(2)) : std::nullopt;
    if (!time) {
        return false;
    }
    start(record, DecodedKind::AirlineMessage, "Dispatch message");
    record.day = day;
    record.reportTime = time;
    if (secondComma == std::string_view::npos) {
        return true;
    }
    const std::string_view rest = body.substr(secondComma + 1);
    const auto thirdComma = rest.find(',');
    if (const std::string_view flight = rest.substr(0, thirdComma); isFlight(flight)) {
        record.flight = flight;
    }
    if (thirdComma != std::string_view::npos) {
        record.text = rest.substr(thirdComma + 1);
    }
    return true;
}

bool decodeLabel4aDoor(const DecodeInput& input, DecodedRecord& record) {
    // "DOOR/FWDENTRY CLSD 1440"
    const Pieces words(input.body.substr(5), ' ');
    if (words.size() != 3 || words[0].empty() || !allOf(words[0], isAlnum) || words[1].empty() ||
        !allOf(words[1], isUpper) || words[2].size() != 4) {
        return false;
    }
    const auto time = timeOfDay(words[2]);
    if (!time) {
        return false;
    }
    start(record, DecodedKind::EventReport, "Door event");
    addItem(record, "door", "Door", std::string(words[0]));
    addItem(record, "door_state", "State", std::string(words[1]));
    record.reportTime = time;
    return true;
}

} // namespace acars::decoders
