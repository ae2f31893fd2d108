// Label "4N": airline-defined reports (one of them also under "4A").
//
// Flight status, 33 comma-separated fields with a CRC:
//   285,B,69005074-507,10/12,+36.081,-094.810,35014,002.3,ELP,SDF,SDF,17R/,17L/,0,0,,,,,,0,0,0,0,1,,,,,247.0,014.2,261.2,421A
//   285,C,,09/24,,,,,EWR,PHL,PHL,09R/,/,0,0,,,,,,1,0,0,0,1,0,,0,0,198.5,014.5,213.0,9BCD
//   a number of the airline's (left out), the form ("B" with a position, "C" without), latitude and longitude
//   in signed decimal degrees, altitude in feet, origin, destination and alternate (IATA codes), arrival and
//   alternate runways (before their "/"); the last field is a CRC-16/GENIBUS of everything before it (the
//   comma included), most significant digit first. The other fields are left out.
//
// Position in fixed columns, 51 characters over two lines:
//   22024N  MCI  JFK1\r\n0013  0072 N040586 W074421   230
//   day (2), origin (columns 8-10) and destination (13-15), IATA codes; the position (30-44) in
//   degrees, minutes and tenths with a latitude of three degree digits; the flight level (48-50).

#include "acars/decoders/crc16.h"
#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"
#include "acars/text_utils.h"

namespace acars::decoders {

namespace {

constexpr std::size_t kStatusFields = 33;
constexpr std::size_t kFixedLength = 51;

std::string_view beforeSlash(std::string_view value) {
    return value.substr(0, value.find('/'));
}

bool isRunway(std::string_view value) {
    return value.size() >= 2 && value.size() <= 3 && isDigit(value[0]) && isDigit(value[1]) &&
           (value.size() == 2 || value[2] == 'L' || value[2] == 'R' || value[2] == 'C');
}

} // namespace

bool decodeLabel4nStatus(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body, ',');
    const auto lastComma = input.body.rfind(',');
    const std::string_view crcDigits =
        lastComma == std::string_view::npos ? std::string_view{} : input.body.substr(lastComma + 1);
    if (fields.size() != kStatusFields || fields[0].empty() || fields[0].size() > 4 ||
        !allOf(fields[0], isDigit) || (fields[1] != "B" && fields[1] != "C") || !isIata(fields[8]) ||
        !isIata(fields[9]) || !checksumDigits(crcDigits)) {
        return false;
    }
    const bool withPosition = fields[1] == "B";
    start(record, withPosition ? DecodedKind::PositionReport : DecodedKind::AirlineMessage, "Flight status");
    const std::string_view covered = input.body.substr(0, input.body.size() - crcDigits.size());
    if (crc16Genibus(covered) != *checksumDigits(crcDigits)) {
        record.checksum = ChecksumState::Failed;
        record.partialReason = "checksum does not match: the text may be damaged";
        return true; // nothing of a damaged text is read
    }
    record.checksum = ChecksumState::Verified;
    record.checksumAlgorithm = "CRC-16/GENIBUS";
    if (withPosition) {
        const auto latitude = signedDecimalAngle(fields[4], true);
        const auto longitude = signedDecimalAngle(fields[5], false);
        if (latitude && longitude) {
            record.position = GeoPosition{*latitude, *longitude};
        }
        record.altitudeFeet = altitudeFeet(fields[6]);
        if (!record.position || !record.altitudeFeet) {
            record.partialReason = "a position or an altitude out of range is left out";
        }
    }
    record.origin = airportRef(input.tables, fields[8]);
    record.destination = airportRef(input.tables, fields[9]);
    if (isIata(fields[10])) {
        addItem(record, "alternate", "Alternate", std::string(fields[10]));
    }
    if (const std::string_view runway = beforeSlash(fields[11]); isRunway(runway)) {
        record.arrivalRunway = runway;
    }
    if (const std::string_view runway = beforeSlash(fields[12]); isRunway(runway)) {
        addItem(record, "alternate_runway", "Alt. runway", std::string(runway));
    }
    return true;
}

bool decodeLabel4nPosition(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    if (body.size() != kFixedLength) {
        return false;
    }
    const auto day = dayOfMonth(body.substr(0, 2));
    const std::string_view origin = body.substr(8, 3);
    const std::string_view destination = body.substr(13, 3);
    const std::string_view position = body.substr(30, 15);
    // "N040586": three digits of latitude degrees, the first of them a zero.
    if (!day || !isIata(origin) || !isIata(destination) || position[1] != '0' || position[7] != ' ') {
        return false;
    }
    std::string latitude(1, position[0]);
    latitude += position.substr(2, 5);
    const auto lat = minutesAngle(latitude, true);
    const auto lon = minutesAngle(position.substr(8, 7), false);
    if (!lat || !lon) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.day = day;
    record.origin = airportRef(input.tables, origin);
    record.destination = airportRef(input.tables, destination);
    record.position = GeoPosition{*lat, *lon};
    if (const auto level = boundedNumber(body.substr(48, 3), 600)) {
        record.altitudeFeet = *level * 100;
    } else {
        record.partialReason = "a flight level out of range is left out";
    }
    return true;
}

} // namespace acars::decoders
