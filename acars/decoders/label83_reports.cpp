// Label "83" (and "4N", whose avionics send the comma form too): airline-defined reports.
//
// Airports, day and time, position, altitude, ground speed, comma-separated:
//   KLAX,KEWR,220103, 40.53,- 74.47, 3836,212, 140.0, 19700
//   origin, destination, day and time (ddhhmm), latitude and longitude in signed decimal degrees
//   (minus for south and west), altitude in feet, ground speed in knots; the track (signed
//   degrees) and the last field are left out.
//
// "ETAT2", an arrival estimate:
//   4DH3 ETAT2  0907/22 ENGM/KEWR .LN-RKO\r\n/ETA 1641
//   flight number and day, origin and destination, the registration after its dot, then the
//   estimated time of arrival (hhmm).
//
// "001PR", a position report in fixed columns:
//   001PR22035539N4038.6W07427.80292500008
//   day (2), time (hhmmss), position in degrees and decimal minutes (15), altitude in feet (5);
//   the rest is left out.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"
#include "acars/text_utils.h"

namespace acars::decoders {

bool decodeAirportPairPosition(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body, ',');
    if (fields.size() != 9 || !isIcao(fields[0]) || !isIcao(fields[1]) || fields[2].size() != 6) {
        return false;
    }
    const auto day = dayOfMonth(fields[2].substr(0, 2));
    const auto time = timeOfDay(fields[2].substr(2));
    const auto latitude = signedDecimalAngle(fields[3], true);
    const auto longitude = signedDecimalAngle(fields[4], false);
    if (!day || !time || !latitude || !longitude) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.origin = airportRef(input.tables, fields[0]);
    record.destination = airportRef(input.tables, fields[1]);
    record.day = day;
    record.reportTime = time;
    record.position = GeoPosition{*latitude, *longitude};
    record.altitudeFeet = altitudeFeet(fields[5]);
    record.groundSpeedKnots = boundedNumber(fields[6], 999);
    if (!record.altitudeFeet || !record.groundSpeedKnots) {
        record.partialReason = "an altitude or a speed out of range is left out";
    }
    return true;
}

bool decodeLabel83Estimate(const DecodeInput& input, DecodedRecord& record) {
    // "4DH3 ETAT2  0907/22 ENGM/KEWR .LN-RKO" then "/ETA 1641" on the next line.
    const auto lineEnd = findEither(input.body, '\r', '\n');
    const std::string_view first = input.body.substr(0, lineEnd);
    std::string_view rest =
        lineEnd == std::string_view::npos ? std::string_view{} : input.body.substr(lineEnd);
    while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n')) {
        rest.remove_prefix(1);
    }
    Tokens words(first, ' ');
    std::string_view word;
    std::string_view parts[5];
    std::size_t count = 0;
    while (words.next(word)) {
        if (!word.empty()) {
            if (count == 5) {
                return false;
            }
            parts[count++] = word;
        }
    }
    const auto flightSlash = parts[2].find('/');
    const auto airportSlash = parts[3].find('/');
    if (count != 5 || parts[1] != "ETAT2" || flightSlash == std::string_view::npos || airportSlash != 4) {
        return false;
    }
    const std::string_view origin = parts[3].substr(0, 4);
    const std::string_view destination = parts[3].substr(5);
    const auto day = dayOfMonth(parts[2].substr(flightSlash + 1));
    if (!isIcao(origin) || !isIcao(destination) || !day) {
        return false;
    }
    start(record, DecodedKind::ArrivalReport, "Arrival estimate");
    if (const std::string_view flight = parts[2].substr(0, flightSlash); isFlight(flight)) {
        record.flight = flight;
    }
    record.day = day;
    record.origin = airportRef(input.tables, origin);
    record.destination = airportRef(input.tables, destination);
    if (parts[4].size() > 1 && parts[4][0] == '.' && isRegistration(parts[4].substr(1))) {
        addItem(record, "tail", "Registration", std::string(parts[4].substr(1)));
    }
    const TaggedValue eta = taggedValue(rest.substr(rest.empty() ? 0 : 1));
    if (startsWith(rest, "/") && eta.tag == "ETA") {
        record.eta = eta.value.size() == 4 ? timeOfDay(eta.value) : std::nullopt;
    }
    if (!record.eta) {
        record.partialReason = "estimated time of arrival not given";
    }
    return true;
}

bool decodeLabel83Position(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    if (body.size() < 33) {
        return false;
    }
    const auto day = dayOfMonth(body.substr(5, 2));
    const auto time = timeOfDay(body.substr(7, 6));
    const auto latitude = decimalMinutesAngle(body.substr(13, 7), true);
    const auto longitude = decimalMinutesAngle(body.substr(20, 8), false);
    if (!day || !time || !latitude || !longitude) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.day = day;
    record.reportTime = time;
    record.position = GeoPosition{*latitude, *longitude};
    record.altitudeFeet = altitudeFeet(body.substr(28, 5));
    if (!record.altitudeFeet) {
        record.partialReason = "an altitude out of range is left out";
    }
    return true;
}

} // namespace acars::decoders
