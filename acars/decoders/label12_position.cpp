// Label "12": position reports.
//
// Decimal degrees first:
//   N 42.150,W121.187,39000,161859, 109,.C-GWSO,1742
//   latitude, longitude, altitude in feet, time (hhmmss); the rest (registration among them)
//   left out.
//
// "POS" and degrees, minutes and seconds:
//   POSN 390104W 754601,-------,1244,1446,,-  4,23249  12,FOB   73,ETA 1303,KATL,KPHL,
//   position, a field left out, time (hhmm), two fields left out (the fourth is an altitude in
//   units that differ by airline), temperature, a field left out, "FOB" fuel on board, "ETA"
//   estimated time of arrival, origin, destination.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/dms_positions.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

namespace acars::decoders {

bool decodeLabel12Decimal(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body, ',');
    const auto position = decimalPosition(fields[0], fields[1]);
    if (!position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    if (const auto altitude = number(text::stripBlanks(fields[2])); altitude && *altitude <= 60000) {
        record.altitudeFeet = altitude;
    }
    record.reportTime = timeOfDay(fields[3]);
    return true;
}

bool decodeLabel12Pos(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body.substr(3), ',');
    const auto position = dmsPosition(fields[0]);
    if (!position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    record.reportTime = timeOfDay(fields[2]);
    record.temperatureCelsius = blankSignedTemperature(fields[5]);
    for (std::size_t i = 6; i < fields.size(); ++i) {
        const std::string_view field = text::stripBlanks(fields[i]);
        if (startsWith(field, "FOB")) {
            const std::string_view fuel = text::stripBlanks(field.substr(3));
            if (!fuel.empty() && fuel.size() <= 6 && allOf(fuel, isDigit)) {
                record.fuel = fuel;
            }
        } else if (startsWith(field, "ETA")) {
            record.eta = timeOfDay(text::stripBlanks(field.substr(3)));
        } else if (isIcao(field) && !record.origin) {
            record.origin = airportRef(input.tables, field);
        } else if (isIcao(field) && !record.destination) {
            record.destination = airportRef(input.tables, field);
        }
    }
    return true;
}

} // namespace acars::decoders
