// Label "H1", preambles "PRG" and "PER": progress and performance reports of the flight management
// computer, a list of elements after the preamble, each a two-letter name and its value:
//
//   PRG/FNEXS67TP/DTEGPF,23O,67,214405,298262
//
//   FN  flight number   EXS67TP
//   DT  destination     EGPF,23O,67,214405,...: airport, runway, fuel remaining at it, estimated
//                       time of arrival
//   TS  timestamp       215754,092122: time of the report, then its date (left out)

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

#include <algorithm>

namespace acars::decoders {

namespace {

void readDestination(const ReferenceTables& tables, DecodedRecord& record, std::string_view value) {
    const Pieces pieces(value, ',');
    if (isIcao(pieces[0])) {
        record.destination = airportRef(tables, pieces[0]);
    }
    const std::string_view runway = pieces[1];
    if (!runway.empty() && runway.size() <= 4 && allOf(runway, isAlnum) && isDigit(runway[0])) {
        record.arrivalRunway = runway;
    }
    const std::string_view fuel = pieces[2];
    if (!fuel.empty() && fuel.size() <= 6 && allOf(fuel, isDigit)) {
        record.fuel = fuel;
    }
    if (pieces.size() > 4) { // the time is followed by another field, so it is whole
        record.eta = timeOfDay(pieces[3]);
    }
}

bool fmcElements(const DecodeInput& input, DecodedRecord& record, DecodedKind kind, std::string_view title) {
    start(record, kind, title);
    bool recognised = false;
    Tokens elements(input.body, '/');
    std::string_view element;
    elements.next(element); // the preamble
    while (elements.next(element)) {
        const std::string_view value = element.substr(std::min<std::size_t>(2, element.size()));
        if (startsWith(element, "FN") && !value.empty() && value.size() <= 8 && allOf(value, isAlnum)) {
            record.flight = value;
            recognised = true;
        } else if (startsWith(element, "DT")) {
            readDestination(input.tables, record, value);
            recognised = recognised || record.destination.has_value();
        } else if (startsWith(element, "TS")) {
            readTimestamp(record, value);
            recognised = recognised || record.reportTime.has_value();
        }
    }
    return recognised;
}

} // namespace

bool decodeFmcProgress(const DecodeInput& input, DecodedRecord& record) {
    return fmcElements(input, record, DecodedKind::ProgressReport, "Progress report");
}

bool decodeFmcPerformance(const DecodeInput& input, DecodedRecord& record) {
    return fmcElements(input, record, DecodedKind::PerformanceReport, "Performance report");
}

} // namespace acars::decoders
