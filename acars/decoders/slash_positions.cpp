// Position reports of labels "24" and "58", "/"-separated, in decimal degrees.
//
// Label "24":
//   /241710/1021/04WM/34962/N53.13/E001.33/3374/1056/
//   a field left out, time (hhmm), flight, altitude in feet, latitude and longitude (a
//   hemisphere letter and decimal degrees), a field left out, estimated time of arrival (hhmm).
//
// Label "58":
//   OG0704/06/230942/N39.214/W76.106/22683/N/
//   flight, day, time (hhmmss), latitude, longitude, altitude in feet; the rest is left out.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"

namespace acars::decoders {

bool decodeLabel24Position(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body, '/');
    const auto position = decimalPosition(fields[5], fields[6]);
    if (fields.size() != 10 || !fields[0].empty() || !fields[9].empty() || !position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    if (isFlight(fields[3])) {
        record.flight = fields[3];
    }
    record.reportTime = fields[2].size() == 4 ? timeOfDay(fields[2]) : std::nullopt;
    record.altitudeFeet = altitudeFeet(fields[4]);
    record.eta = fields[8].size() == 4 ? timeOfDay(fields[8]) : std::nullopt;
    if (!record.reportTime || !record.altitudeFeet || !record.eta) {
        record.partialReason = "a time or an altitude out of range is left out";
    }
    return true;
}

bool decodeLabel58Position(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body, '/');
    const auto position = decimalPosition(fields[3], fields[4]);
    if (fields.size() != 8 || !isFlight(fields[0]) || !position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.flight = fields[0];
    record.position = position;
    record.day = dayOfMonth(fields[1]);
    record.reportTime = fields[2].size() == 6 ? timeOfDay(fields[2]) : std::nullopt;
    record.altitudeFeet = altitudeFeet(fields[5]);
    if (!record.day || !record.reportTime || !record.altitudeFeet) {
        record.partialReason = "a day, a time or an altitude out of range is left out";
    }
    return true;
}

} // namespace acars::decoders
