// Label "80": airline-defined reports of a header line and "/TAG value" elements.
//
//   3N01 POSRPT 5891/04 KIAH/MMGL .XA-VOI\r\n/POS N29395W095133/ALT +15608/MCH 558/FOB 0100/ETA 0410
//   3N01 POSRPT 0581/27 KIAD/MSLP .N962AV/04H 11:02\r\n/NWYP CIGAR /HDG 233/MCH 782\r\n
//       /POS N3539.2W07937.2/FL 360/TAS 445/SAT -060\r\n/SWND 110/DWND 306/FOB N009414/ETA 14:26.0
//   3M01 OPNORM 0411/20 KEWR/MMMX .XA-MAT
//
// The header: a message code, the report's name (POSRPT position, OPNORM operations normal,
// INRANG in range ...), the flight number; "/" day and origin; "/" destination and the
// registration after its dot; anything after that is left out. Some avionics put elements and a
// comma before the header ("/FB 0105/AD KCHS/N3950.1,W07548.3,3P01 POSRPT ..."): they repeat
// what the elements after the header say and are left out.
//
// Elements: POS position (degrees, minutes and tenths "N29395W095133", or degrees and decimal
// minutes "N3539.2W07937.2", "N3950.1 W07548.3"); ALT altitude in feet; FL flight level; SPD
// ground speed and TAS true airspeed (knots); MCH Mach number in thousandths; HDG heading;
// SAT static air temperature (Celsius); SWND and DWND wind speed and direction; FOB fuel on
// board (digits after an optional unit letter); UTC time (hhmmss); ETA estimated time of
// arrival (hhmm or hh:mm, tenths of a minute dropped); NWYP the next waypoint. Others are left
// out.
//
// A single line of nine comma-separated fields is a short position report:
//   3C01 POS N39328W077307  ,,143700,               ,      ,               ,P47,124,0069
//   code, "POS" and the position (degrees, minutes and tenths); a field left out; time (hhmmss);
//   three fields left out; temperature (M or P and Celsius); true airspeed; fuel on board.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"
#include "acars/text_utils.h"

#include <array>

namespace acars::decoders {

namespace {

struct ReportName {
    std::string_view name;
    DecodedKind kind;
    std::string_view title;
};

constexpr std::array<ReportName, 3> kReportNames{{
    {"POSRPT", DecodedKind::PositionReport, "Position report"},
    {"OPNORM", DecodedKind::AirlineMessage, "Operations normal"},
    {"INRANG", DecodedKind::AirlineMessage, "In-range report"},
}};

std::optional<GeoPosition> label80Position(std::string_view value) {
    if (const auto compact = minutesPosition(value)) {
        return compact;
    }
    const auto split = findEither(value, 'E', 'W', 1);
    if (split == std::string_view::npos) {
        return std::nullopt;
    }
    const auto latitude = decimalMinutesAngle(text::stripBlanks(value.substr(0, split)), true);
    const auto longitude = decimalMinutesAngle(text::stripBlanks(value.substr(split)), false);
    if (!latitude || !longitude) {
        return std::nullopt;
    }
    return GeoPosition{*latitude, *longitude};
}

// "1622", "14:26.0": hours and minutes; a tenth of a minute is dropped.
std::optional<TimeOfDay> etaValue(std::string_view value) {
    if (value.size() >= 5 && value[2] == ':') {
        std::string hhmm(value.substr(0, 2));
        hhmm += value.substr(3, 2);
        const std::string_view tail = value.substr(5);
        if (!tail.empty() && (tail.size() != 2 || tail[0] != '.' || !isDigit(tail[1]))) {
            return std::nullopt;
        }
        return timeOfDay(hhmm);
    }
    return value.size() == 4 ? timeOfDay(value) : std::nullopt;
}

// "-060", "+012", "-60": Celsius with a sign.
std::optional<int> signedCelsius(std::string_view value) {
    if (value.size() < 2 || (value[0] != '-' && value[0] != '+')) {
        return std::nullopt;
    }
    const auto degrees = boundedNumber(value.substr(1), 99);
    if (!degrees) {
        return std::nullopt;
    }
    return value[0] == '-' ? -*degrees : *degrees;
}

// One "/TAG value" element. False when a value of a known tag does not check out.
bool readElement(DecodedRecord& record, std::string_view element) {
    const TaggedValue tagged = taggedValue(element);
    const std::string_view tag = tagged.tag;
    const std::string_view value = tagged.value;
    if (tag.empty() || value.empty()) {
        return true;
    }
    if (tag == "POS") {
        record.position = label80Position(value);
        return record.position.has_value();
    }
    if (tag == "ALT") {
        record.altitudeFeet = altitudeFeet(value);
        return record.altitudeFeet.has_value();
    }
    if (tag == "FL") {
        const auto level = boundedNumber(value, 600);
        record.altitudeFeet = level ? std::optional<int>(*level * 100) : std::nullopt;
        return level.has_value();
    }
    if (tag == "SPD") {
        record.groundSpeedKnots = boundedNumber(value, 999);
        return record.groundSpeedKnots.has_value();
    }
    if (tag == "SAT") {
        record.temperatureCelsius = signedCelsius(value);
        return record.temperatureCelsius.has_value();
    }
    if (tag == "SWND") {
        record.windSpeedKnots = boundedNumber(value, 400);
        return record.windSpeedKnots.has_value();
    }
    if (tag == "DWND") {
        record.windDirection = boundedNumber(value, 360);
        return record.windDirection.has_value();
    }
    if (tag == "UTC") {
        record.reportTime = value.size() == 6 ? timeOfDay(value) : std::nullopt;
        return record.reportTime.has_value();
    }
    if (tag == "ETA") {
        record.eta = etaValue(value);
        return record.eta.has_value();
    }
    if (tag == "FOB") {
        const std::string_view digits = !value.empty() && isUpper(value[0]) ? value.substr(1) : value;
        if (digits.empty() || digits.size() > 6 || !allOf(digits, isDigit)) {
            return false;
        }
        record.fuel = digits;
        return true;
    }
    if (tag == "TAS" || tag == "HDG") {
        const auto amount = boundedNumber(value, tag == "HDG" ? 360 : 999);
        if (!amount) {
            return false;
        }
        if (tag == "TAS") {
            addItem(record, "true_airspeed_kt", "TAS", std::to_string(*amount), true, "kt");
        } else {
            addItem(record, "heading_deg", "Heading", std::to_string(*amount), true, "deg");
        }
        return true;
    }
    if (tag == "MCH") {
        // Thousandths: "782" is Mach 0.782.
        if (value.size() != 3 || !allOf(value, isDigit)) {
            return false;
        }
        addItem(record, "mach", "Mach", "0." + std::string(value), true);
        return true;
    }
    if (tag == "NWYP") {
        if (!allOf(value, isAlnum) || value.size() > 8) {
            return false;
        }
        Waypoint next;
        next.name = value;
        record.nextFix = next;
        return true;
    }
    return true;
}

// "3N01 POSRPT 5891/04 KIAH/MMGL .XA-VOI"
bool readHeader(const DecodeInput& input, std::string_view header, DecodedRecord& record) {
    const Pieces parts(header, '/');
    const Pieces words(text::stripBlanks(parts[0]), ' ');
    std::string_view code;
    std::string_view name;
    std::string_view flight;
    std::size_t found = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].empty()) {
            continue;
        }
        (found == 0 ? code : (found == 1 ? name : flight)) = words[i];
        if (++found > 3) {
            return false;
        }
    }
    const TaggedValue dayOrigin = taggedValue(parts[1]);
    const TaggedValue destinationTail = taggedValue(parts[2]);
    const auto day = dayOfMonth(dayOrigin.tag);
    if (found != 3 || code.size() != 4 || !allOf(code, isAlnum) || name.size() != 6 ||
        !allOf(name, isUpper) || !isFlight(flight) || parts.size() < 3 || !day || !isIcao(dayOrigin.value) ||
        !isIcao(destinationTail.tag)) {
        return false;
    }
    DecodedKind kind = DecodedKind::AirlineMessage;
    std::string_view title = "Airline report";
    for (const ReportName& report : kReportNames) {
        if (report.name == name) {
            kind = report.kind;
            title = report.title;
        }
    }
    start(record, kind, title);
    record.messageType = name;
    record.flight = flight;
    record.day = day;
    record.origin = airportRef(input.tables, dayOrigin.value);
    record.destination = airportRef(input.tables, destinationTail.tag);
    if (destinationTail.value.size() > 1 && destinationTail.value[0] == '.' &&
        isRegistration(destinationTail.value.substr(1))) {
        addItem(record, "tail", "Registration", std::string(destinationTail.value.substr(1)));
    }
    return true;
}

bool readShortPosition(std::string_view line, DecodedRecord& record) {
    const Pieces fields(line, ',');
    const Pieces words(text::stripBlanks(fields[0]), ' ');
    if (fields.size() != 9 || words.size() != 3 || words[1] != "POS") {
        return false;
    }
    const auto position = minutesPosition(words[2]);
    const auto time = fields[2].size() == 6 ? timeOfDay(fields[2]) : std::nullopt;
    if (!position || !time) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    record.reportTime = time;
    record.temperatureCelsius = signedTemperature(fields[6]);
    if (const auto speed = boundedNumber(fields[7], 999)) {
        addItem(record, "true_airspeed_kt", "TAS", std::to_string(*speed), true, "kt");
    }
    if (const std::string_view fuel = text::stripBlanks(fields[8]);
        !fuel.empty() && fuel.size() <= 6 && allOf(fuel, isDigit)) {
        record.fuel = fuel;
    }
    return true;
}

} // namespace

bool decodeLabel80Report(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    const auto firstEnd = findEither(body, '\r', '\n');
    const std::string_view first = body.substr(0, firstEnd);
    if (firstEnd == std::string_view::npos && readShortPosition(first, record)) {
        return true;
    }
    const auto comma = first.rfind(',');
    const std::string_view header = comma == std::string_view::npos ? first : first.substr(comma + 1);
    if (!readHeader(input, text::stripBlanks(header), record)) {
        return false;
    }
    bool allRead = true;
    std::size_t at = firstEnd;
    while (at != std::string_view::npos && at < body.size()) {
        while (at < body.size() && (body[at] == '\r' || body[at] == '\n')) {
            ++at;
        }
        const auto end = findEither(body, '\r', '\n', at);
        Tokens elements(body.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at),
                        '/');
        std::string_view element;
        while (elements.next(element)) {
            allRead = readElement(record, element) && allRead;
        }
        at = end;
    }
    if (!allRead) {
        record.partialReason = "a value out of range is left out";
    }
    return true;
}

} // namespace acars::decoders
