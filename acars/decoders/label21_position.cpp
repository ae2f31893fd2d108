// Label "21", preamble "POS": a position report in decimal degrees.
//
//   POSN 39.841W 75.790, 220,184218,17222,22051,  34,- 4,204748,KTPA
//
//   field 0  position     N 39.841W 75.790
//   field 1               left out
//   field 2  time         184218
//   field 3  altitude     17222 feet
//   fields 4, 5           left out
//   field 6  temperature  - 4 (Celsius, sign apart from the digits)
//   field 7  ETA          204748
//   field 8  destination  KTPA

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

namespace acars::decoders {

bool decodeLabel21Position(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body.substr(3), ',');
    const std::string_view first = fields[0];
    const auto west = findEither(first, 'E', 'W');
    if (west == std::string_view::npos) {
        return false;
    }
    const auto position = decimalPosition(first.substr(0, west), first.substr(west));
    if (!position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    record.reportTime = timeOfDay(text::stripBlanks(fields[2]));
    if (const auto altitude = number(text::stripBlanks(fields[3])); altitude && *altitude <= 60000) {
        record.altitudeFeet = altitude;
    }
    const std::string_view temperature = text::stripBlanks(fields[6]);
    if (!temperature.empty()) {
        const bool negative = temperature[0] == '-';
        const auto degrees = number(text::stripBlanks(negative ? temperature.substr(1) : temperature));
        if (degrees && *degrees <= 99) {
            record.temperatureCelsius = negative ? -*degrees : *degrees;
        }
    }
    record.eta = timeOfDay(text::stripBlanks(fields[7]));
    if (isIcao(text::stripBlanks(fields[8]))) {
        record.destination = airportRef(input.tables, text::stripBlanks(fields[8]));
    }
    return true;
}

} // namespace acars::decoders
