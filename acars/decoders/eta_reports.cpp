// Arrival estimates of labels "1M", "30" and "8E".
//
// Label "1M", "/"-separated over two lines:
//   /BA0843/ETA01/230822/LDSP/EGLL/EGSS/2JK0\n1940/EGLL27L/10
//   flight, "ETA01", date (yymmdd: the day is read), origin, destination, alternate, a field
//   left out, the estimated time of arrival (hhmm), destination and runway, a field left out.
//
// Label "30":
//   /EA1719/DSKSFO/SK23
//   "EA" and the estimated time of arrival (hhmm), "DS" and the destination; the rest is left
//   out.
//
// Label "8E":
//   EGSS,1618
//   destination, estimated time of arrival (hhmm).

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"

#include <string>

namespace acars::decoders {

bool decodeLabel1mEta(const DecodeInput& input, DecodedRecord& record) {
    std::string joined(input.body);
    for (char& c : joined) {
        if (c == '\n' || c == '\r') {
            c = '/';
        }
    }
    const Pieces fields(joined, '/');
    // fields[0] is the empty text before the first "/".
    const std::string_view date = fields[3];
    if (fields.size() < 10 || !fields[0].empty() || !isFlight(fields[1]) || !startsWith(fields[2], "ETA") ||
        date.size() != 6 || !allOf(date, isDigit) || !isIcao(fields[4]) || !isIcao(fields[5])) {
        return false;
    }
    start(record, DecodedKind::ArrivalReport, "Arrival estimate");
    record.flight = fields[1];
    record.day = dayOfMonth(date.substr(4, 2));
    record.origin = airportRef(input.tables, fields[4]);
    record.destination = airportRef(input.tables, fields[5]);
    if (isIcao(fields[6])) {
        addItem(record, "alternate", "Alternate", std::string(fields[6]));
    }
    // A blank line may sit before the time on the second line.
    std::size_t next = 8;
    while (next < fields.size() && fields[next].empty()) {
        ++next;
    }
    record.eta = fields[next].size() == 4 ? timeOfDay(fields[next]) : std::nullopt;
    const std::string_view runway = fields[next + 1];
    if (startsWith(runway, fields[5]) && runway.size() > 4 && runway.size() <= 7) {
        record.arrivalRunway = runway.substr(4);
    }
    if (!record.day || !record.eta) {
        record.partialReason = "a date or a time out of range is left out";
    }
    return true;
}

bool decodeLabel30Eta(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body, '/');
    const std::string_view eta = fields[1];
    const auto time = eta.size() == 6 ? timeOfDay(eta.substr(2)) : std::nullopt;
    if (!startsWith(eta, "EA") || !time) {
        return false;
    }
    start(record, DecodedKind::ArrivalReport, "Arrival estimate");
    record.eta = time;
    if (startsWith(fields[2], "DS") && isIcao(fields[2].substr(2))) {
        record.destination = airportRef(input.tables, fields[2].substr(2));
    }
    return true;
}

bool decodeLabel8eEta(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    const auto time = body.size() == 9 && body[4] == ',' ? timeOfDay(body.substr(5)) : std::nullopt;
    if (!time || !isIcao(body.substr(0, 4))) {
        return false;
    }
    start(record, DecodedKind::ArrivalReport, "Arrival estimate");
    record.destination = airportRef(input.tables, body.substr(0, 4));
    record.eta = time;
    return true;
}

} // namespace acars::decoders
