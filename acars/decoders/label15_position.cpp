// Label "15": position reports.
//
// "(2" form, fixed columns:
//   (2N39413W 73354--- 66349-43(Z
//   columns 2-7    latitude    N39413   degrees, minutes and tenths (blanks for leading zeros)
//   columns 8-14   longitude   W 73354
//   columns 21-23  flight level 349
//
// "FST01" form:
//   FST01EGKKKMCON373488W0756927380 156 495 M53C ...
//   origin EGKK, destination KMCO, latitude N373488 and longitude W0756927 in degrees with four
//   decimals; the rest is left out.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

namespace acars::decoders {

bool decodeLabel15Paren(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view data = input.body;
    if (data.size() < 24) {
        return false;
    }
    const auto lat = minutesAngle(data.substr(2, 6), true, true);
    const auto lon = minutesAngle(data.substr(8, 7), false, true);
    if (!lat || !lon) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = GeoPosition{*lat, *lon};
    if (const auto level = number(data.substr(21, 3))) {
        record.altitudeFeet = *level * 100;
    }
    return true;
}

bool decodeLabel15Fst(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view data = input.body;
    if (data.size() < 28) {
        return false;
    }
    const std::string_view origin = data.substr(5, 4);
    const std::string_view destination = data.substr(9, 4);
    const auto latDigits = number(data.substr(14, 6));
    const auto lonDigits = number(data.substr(21, 7));
    const int latSign = hemisphere(data[13], true);
    const int lonSign = hemisphere(data[20], false);
    if (!isIcao(origin) || !isIcao(destination) || !latDigits || !lonDigits || latSign == 0 || lonSign == 0 ||
        *latDigits > 900000 || *lonDigits > 1800000) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = GeoPosition{latSign * *latDigits / 10000.0, lonSign * *lonDigits / 10000.0};
    record.origin = airportRef(input.tables, origin);
    record.destination = airportRef(input.tables, destination);
    return true;
}

} // namespace acars::decoders
