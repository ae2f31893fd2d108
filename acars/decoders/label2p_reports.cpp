// Label "2P": flight reports, comma-separated, with an "FMn" form number (some avionics leave it
// out; the fields are the same).
//
// "FM3": time, estimate, position, altitude:
//   FM3 1217,1312,+ 43.77,- 70.18, 39981, 426, 25
//   FM3 133818,1607,N 45.206,E 17.726,34030, 440,98
//   time of the report (hhmm or hhmmss), estimated time of arrival (hhmm), latitude and longitude
//   in decimal degrees (a sign, minus for south and west, or a hemisphere letter), altitude in
//   feet; the last two fields are left out.
//
// "FM4": airports, day and time, estimate, position, altitude:
//   FM4KIAD,OMAA,140256,1448, 39.43,- 75.62,23228,328,  43.5, 72500
//   origin, destination, day and time (ddhhmm), estimated time of arrival, latitude, longitude
//   (signed decimal degrees), altitude in feet; the last three fields are left out.
//
// "FM5": airports, time, estimate, position, altitude, flight:
//   FM5 EIDW,OMAA,113522,1540,+45.147, +23.384,35002,116.24,502 ,36900,ETD23N ,
//   origin, destination, time (hhmmss), estimated time of arrival, latitude, longitude, altitude
//   in feet, three fields left out, the flight, and an empty last field.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"
#include "acars/text_utils.h"

namespace acars::decoders {

namespace {

// The form number and the rest of the first field: "FM3 1217" -> 3, "1217".
std::string_view formNumber(std::string_view first, char& form) {
    if (startsWith(first, "FM") && first.size() > 3 && isDigit(first[2])) {
        form = first[2];
        return text::stripBlanks(first.substr(3));
    }
    form = 0;
    return first;
}

std::optional<GeoPosition> signedOrLetteredPosition(std::string_view latitude, std::string_view longitude) {
    if (const auto lettered = decimalPosition(latitude, longitude)) {
        return lettered;
    }
    const auto lat = signedDecimalAngle(latitude, true);
    const auto lon = signedDecimalAngle(longitude, false);
    if (!lat || !lon) {
        return std::nullopt;
    }
    return GeoPosition{*lat, *lon};
}

// Fields every form reads the same way: estimate, position, altitude.
bool readCommon(DecodedRecord& record, std::string_view eta, std::string_view latitude,
                std::string_view longitude, std::string_view altitude) {
    const auto position = signedOrLetteredPosition(latitude, longitude);
    if (!position) {
        return false;
    }
    record.position = position;
    record.eta = eta.size() == 4 ? timeOfDay(eta) : std::nullopt;
    record.altitudeFeet = altitudeFeet(altitude);
    if (!record.eta || !record.altitudeFeet) {
        record.partialReason = "a time or an altitude out of range is left out";
    }
    return true;
}

bool readAirports(const DecodeInput& input, DecodedRecord& record, std::string_view origin,
                  std::string_view destination) {
    if (!isIcao(origin) || !isIcao(destination)) {
        return false;
    }
    record.origin = airportRef(input.tables, origin);
    record.destination = airportRef(input.tables, destination);
    return true;
}

} // namespace

bool decodeLabel2pReport(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body, ',');
    char form = 0;
    const std::string_view first = formNumber(fields[0], form);
    start(record, DecodedKind::PositionReport, "Flight report");
    if ((form == 0 || form == '3') && fields.size() == 7) {
        const auto time = first.size() == 4 || first.size() == 6 ? timeOfDay(first) : std::nullopt;
        if (!time || !readCommon(record, fields[1], fields[2], fields[3], fields[4])) {
            return false;
        }
        record.reportTime = time;
        return true;
    }
    if ((form == 0 || form == '4') && fields.size() == 10) {
        const std::string_view dayTime = fields[2];
        const auto day = dayTime.size() == 6 ? dayOfMonth(dayTime.substr(0, 2)) : std::nullopt;
        const auto time = day ? timeOfDay(dayTime.substr(2)) : std::nullopt;
        if (!time || !readAirports(input, record, first, fields[1]) ||
            !readCommon(record, fields[3], fields[4], fields[5], fields[6])) {
            return false;
        }
        record.day = day;
        record.reportTime = time;
        return true;
    }
    if ((form == 0 || form == '5') && fields.size() == 12) {
        const auto time = fields[2].size() == 6 ? timeOfDay(fields[2]) : std::nullopt;
        if (!time || !readAirports(input, record, first, fields[1]) ||
            !readCommon(record, fields[3], fields[4], fields[5], fields[6])) {
            return false;
        }
        record.reportTime = time;
        if (const std::string_view flight = text::stripBlanks(fields[10]); isFlight(flight)) {
            record.flight = flight;
        }
        return true;
    }
    return false;
}

} // namespace acars::decoders
