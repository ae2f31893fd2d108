// Label "1L": position reports of several forms.
//
// "000000070", comma-separated:
//   000000070LOWW,KEWR,0932,1744,N 49.223,E 12.038,0659
//   origin, destination, time (hhmm), estimated time of arrival (hhmm), position in decimal
//   degrees; the last field is left out.
//
// "000000660", the FMC's position report in short:
//   000000660N50442E005566,100444359SOG-06 ,,--- 21-,83617441
//   position in degrees, minutes and tenths; time (hhmmss), flight level (3 digits) and the next
//   fix; the rest is left out.
//
// Three lines of "/TAG value" elements after a sequence number:
//   00018213200/GS 411500/DEP MDPC/DES CYYZ/ETA 0120/GW 479/ALT 39002\r\n
//   CAS 229/SAT - 59.0/FN SWG9040/TFQ 48/DAY 22OCT24/UTC 002714\r\n
//   LON W 78.289/LAT N 39.556/WD  20/WS  13
//   DEP origin, DES destination, ETA (hhmm), ALT altitude in feet, FN flight, UTC time (hhmmss),
//   LAT and LON decimal degrees ("MMMM.MMM" when not known), WD and WS wind direction and speed;
//   DAY the date (its day is read). GS, GW, CAS, SAT, TFQ are left out.
//
// One line, signed decimal degrees first:
//   + 39.126/- 77.358/UTC 085208/FOB   8.2/ALT  3997/CAS  239/ETA 0903
//   latitude, longitude, then UTC time (hhmmss), FOB fuel on board, ALT altitude in feet, CAS
//   calibrated airspeed (left out), ETA (hhmm).

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"
#include "acars/text_utils.h"

#include <string>

namespace acars::decoders {

namespace {

std::optional<TimeOfDay> hhmm(std::string_view value) {
    return value.size() == 4 ? timeOfDay(value) : std::nullopt;
}

std::optional<TimeOfDay> hhmmss(std::string_view value) {
    return value.size() == 6 ? timeOfDay(value) : std::nullopt;
}

// The fuel as written, blanks stripped: digits with an optional point.
bool readFuel(DecodedRecord& record, std::string_view value) {
    value = text::stripBlanks(value);
    bool point = false;
    for (const char c : value) {
        if (c == '.' && !point) {
            point = true;
        } else if (!isDigit(c)) {
            return false;
        }
    }
    if (value.empty() || value.size() > 8) {
        return false;
    }
    record.fuel = value;
    return true;
}

} // namespace

bool decodeLabel1l070(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body.substr(9), ',');
    const auto position = decimalPosition(fields[4], fields[5]);
    if (fields.size() != 7 || !isIcao(fields[0]) || !isIcao(fields[1]) || !position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.origin = airportRef(input.tables, fields[0]);
    record.destination = airportRef(input.tables, fields[1]);
    record.position = position;
    record.reportTime = hhmm(fields[2]);
    record.eta = hhmm(fields[3]);
    if (!record.reportTime || !record.eta) {
        record.partialReason = "a time out of range is left out";
    }
    return true;
}

bool decodeLabel1l660(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body.substr(9), ',');
    const auto position = minutesPosition(fields[0]);
    const std::string_view second = fields[1];
    const auto time = second.size() >= 9 ? hhmmss(second.substr(0, 6)) : std::nullopt;
    if (fields.size() != 5 || !position || !time) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    record.reportTime = time;
    if (const auto level = number(second.substr(6, 3))) {
        record.altitudeFeet = *level * 100;
    }
    if (const std::string_view next = text::stripBlanks(second.substr(9)); !next.empty()) {
        Waypoint fix;
        fix.name = next;
        record.nextFix = fix;
    }
    return true;
}

bool decodeLabel1lLines(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    const auto firstSlash = body.find('/');
    if (firstSlash == std::string_view::npos || firstSlash == 0 ||
        !allOf(body.substr(0, firstSlash), isDigit)) {
        return false;
    }
    std::string joined(body.substr(firstSlash + 1));
    for (char& c : joined) {
        if (c == '\r') {
            c = ' ';
        } else if (c == '\n') {
            c = '/';
        }
    }
    start(record, DecodedKind::PositionReport, "Position report");
    std::string_view latitude;
    std::string_view longitude;
    bool allRead = true;
    Tokens elements(joined, '/');
    std::string_view element;
    while (elements.next(element)) {
        const TaggedValue tagged = taggedValue(element);
        const std::string_view value = tagged.value;
        if (tagged.tag == "DEP" || tagged.tag == "DES") {
            if (!isIcao(value)) {
                allRead = false;
                continue;
            }
            (tagged.tag == "DEP" ? record.origin : record.destination) = airportRef(input.tables, value);
        } else if (tagged.tag == "ETA") {
            record.eta = hhmm(value);
            allRead = allRead && record.eta;
        } else if (tagged.tag == "ALT") {
            record.altitudeFeet = altitudeFeet(value);
            allRead = allRead && record.altitudeFeet;
        } else if (tagged.tag == "FN") {
            if (isFlight(value)) {
                record.flight = value;
            }
        } else if (tagged.tag == "UTC") {
            record.reportTime = hhmmss(value);
            allRead = allRead && record.reportTime;
        } else if (tagged.tag == "DAY") {
            record.day = value.size() == 7 ? dayOfMonth(value.substr(0, 2)) : std::nullopt;
        } else if (tagged.tag == "LAT") {
            latitude = value;
        } else if (tagged.tag == "LON") {
            longitude = value;
        } else if (tagged.tag == "WD") {
            record.windDirection = boundedNumber(value, 360);
        } else if (tagged.tag == "WS") {
            record.windSpeedKnots = boundedNumber(value, 400);
        }
    }
    if (!record.origin && !record.destination && latitude.empty()) {
        return false; // none of the report's own elements
    }
    // "N 39.556", "W 78.289"; "MMMM.MMM" when the position is not known.
    record.position = decimalPosition(latitude, longitude);
    if (!record.position) {
        allRead = false;
    }
    if (!allRead) {
        record.partialReason = "a value not given or out of range is left out";
    }
    return true;
}

bool decodeLabel1lSigned(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body, '/');
    const auto latitude = signedDecimalAngle(fields[0], true);
    const auto longitude = signedDecimalAngle(fields[1], false);
    if (fields.size() < 3 || !latitude || !longitude) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = GeoPosition{*latitude, *longitude};
    bool allRead = true;
    for (std::size_t i = 2; i < fields.size(); ++i) {
        const TaggedValue tagged = taggedValue(fields[i]);
        if (tagged.tag == "UTC") {
            record.reportTime = hhmmss(tagged.value);
            allRead = allRead && record.reportTime;
        } else if (tagged.tag == "FOB") {
            allRead = readFuel(record, tagged.value) && allRead;
        } else if (tagged.tag == "ALT") {
            record.altitudeFeet = altitudeFeet(tagged.value);
            allRead = allRead && record.altitudeFeet;
        } else if (tagged.tag == "ETA") {
            record.eta = hhmm(tagged.value);
            allRead = allRead && record.eta;
        }
    }
    if (!allRead) {
        record.partialReason = "a value out of range is left out";
    }
    return true;
}

} // namespace acars::decoders
