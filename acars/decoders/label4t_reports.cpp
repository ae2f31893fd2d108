// Label "4T": position reports and arrival estimates of an airline, "/"-separated, with IATA
// airport codes.
//
// "AGFSR", a position report of 20 fields:
//   AGFSR AC0620/07/08/YYZYHZ/0340Z/453/4435.1N07143.4W/350/ /0063/0035/ /281065/----/ /512/...
//   flight, day of departure, day of arrival, origin and destination run together, time (hhmm
//   and "Z"), a field left out, position in degrees and decimal minutes with the hemisphere
//   letter after them, flight level; the rest is left out.
//
// "ETA", an arrival estimate:
//   ETA AC7221/13/14 YYZ 0902Z
//   flight, day of departure, then day of arrival, destination and the estimated time of
//   arrival (hhmm and "Z").

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"
#include "acars/text_utils.h"

#include <string>

namespace acars::decoders {

namespace {

constexpr std::size_t kAgfsrFields = 20;

// "0340Z": hours and minutes, UTC.
std::optional<TimeOfDay> zuluTime(std::string_view value) {
    return value.size() == 5 && value[4] == 'Z' ? timeOfDay(value.substr(0, 4)) : std::nullopt;
}

void addDay(DecodedRecord& record, std::string_view key, std::string_view caption, std::string_view value) {
    if (const auto day = dayOfMonth(value)) {
        addItem(record, key, caption, std::to_string(*day), true);
    }
}

} // namespace

bool decodeLabel4tPosition(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body.substr(5), '/');
    const std::string_view flight = text::stripBlanks(fields[0]);
    const std::string_view airports = fields[3];
    const std::string_view position = fields[6];
    if (fields.size() != kAgfsrFields || !isFlight(flight) || airports.size() != 6 ||
        !isIata(airports.substr(0, 3)) || !isIata(airports.substr(3)) || position.size() != 15) {
        return false;
    }
    const auto latitude = decimalMinutesAngle(position.substr(0, 7), true);
    const auto longitude = decimalMinutesAngle(position.substr(7), false);
    if (!latitude || !longitude) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.flight = flight;
    addDay(record, "departure_day", "Dep. day", fields[1]);
    addDay(record, "arrival_day", "Arr. day", fields[2]);
    record.origin = airportRef(input.tables, airports.substr(0, 3));
    record.destination = airportRef(input.tables, airports.substr(3));
    record.position = GeoPosition{*latitude, *longitude};
    record.reportTime = zuluTime(fields[4]);
    if (const auto level = boundedNumber(fields[7], 600)) {
        record.altitudeFeet = *level * 100;
    }
    if (!record.reportTime || !record.altitudeFeet) {
        record.partialReason = "a time or a flight level out of range is left out";
    }
    return true;
}

bool decodeLabel4tEta(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body.substr(3), '/');
    const std::string_view flight = text::stripBlanks(fields[0]);
    const Pieces arrival(fields[2], ' ');
    const auto eta = zuluTime(arrival[2]);
    if (fields.size() != 3 || !isFlight(flight) || arrival.size() != 3 || !isIata(arrival[1]) || !eta) {
        return false;
    }
    start(record, DecodedKind::ArrivalReport, "Arrival estimate");
    record.flight = flight;
    addDay(record, "departure_day", "Dep. day", fields[1]);
    addDay(record, "arrival_day", "Arr. day", arrival[0]);
    record.destination = airportRef(input.tables, arrival[1]);
    record.eta = eta;
    return true;
}

} // namespace acars::decoders
