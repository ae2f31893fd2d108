// Label "44": position, out/off/on/in and arrival estimate reports, comma-separated.
//
//   POS02,N38338W121179,GRD,KMHR,KPDX,0807,0003,0112,005.1
//   OFF02,N38334W121176,KMHR,KPDX,0807,0014,0123,004.9
//   ON02,N38333W121178,KRNO,KMHR,0806,2350,005.2
//   ON01,N33522W084181,KCLT,KPDK,1106,004023,---.-,
//   IN01,...   IN02,...   00ETA02,...
//   00ETA03,N38241W081357,330,KBNA,KBWI,1107,0123,0208,008.1
//
//   preamble, position (degrees, minutes and tenths; "N51112 E000516" with a blank; some avionics
//   write the latitude's degrees with three digits, "N033522W084181"), flight level or GRD on
//   the ground (the forms marked below), origin, destination, month and day, the time of the
//   event (hhmm or hhmmss), then (the forms marked below) the estimated time of arrival, and the
//   fuel on board ("---.-" when not known).
//
// Arrival information after the fuel and the destination as "/TAG value" elements:
//    /FB 0160/AD KORH/N 38.655,W 75.325,JBU2834,INA03,KORH,2043
//    /FB ----/AD KTPA/N 27.971,W 82.558,JBU91,FLS03,KTPA,53988,53988,----,1943,1943,1,1L,VIS1L,0,2,0,,
//   FB fuel on board ("----" when not known), AD destination; then position in decimal degrees,
//   flight, the report's name, destination, and in the short form (6 fields) the estimated time
//   of arrival (hhmm). The long form (18 fields) gives the arrival runway (12th) and approach
//   (13th); which of its times is the estimate is not known, so none is read.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

#include <algorithm>
#include <array>

namespace acars::decoders {

namespace {

struct Label44Form {
    std::string_view preamble;
    DecodedKind kind;
    std::string_view title;
    bool level; // a flight level follows the position
    bool eta;   // an estimated time of arrival follows the event's time
};

// "00ETA02" gives the estimate as its only time; "00ETA03" the time of the report, then the
// estimate.
constexpr std::array<Label44Form, 10> kForms{{
    {"POS02", DecodedKind::PositionReport, "Position report", true, true},
    {"POS03", DecodedKind::PositionReport, "Position report", true, true},
    {"OFF01", DecodedKind::OffReport, "Takeoff report", false, true},
    {"OFF02", DecodedKind::OffReport, "Takeoff report", false, true},
    {"ON01", DecodedKind::OnReport, "Landing report", false, false},
    {"ON02", DecodedKind::OnReport, "Landing report", false, false},
    {"IN01", DecodedKind::InReport, "In gate report", false, false},
    {"IN02", DecodedKind::InReport, "In gate report", false, false},
    {"00ETA02", DecodedKind::ArrivalReport, "Arrival estimate", false, false},
    {"00ETA03", DecodedKind::ArrivalReport, "Arrival estimate", true, true},
}};

std::optional<TimeOfDay>& eventTime(DecodedRecord& record, const Label44Form& form) {
    switch (record.kind) {
    case DecodedKind::OffReport:
        return record.offTime;
    case DecodedKind::OnReport:
        return record.onTime;
    case DecodedKind::InReport:
        return record.inTime;
    case DecodedKind::ArrivalReport:
        return form.eta ? record.reportTime : record.eta;
    default:
        return record.reportTime;
    }
}

std::optional<GeoPosition> reportPosition(std::string_view value) {
    std::string position(value);
    if (position.size() == 14 && position[6] == ' ') {
        position.erase(6, 1); // "N51112 E000516"
    }
    if (position.size() == 14 && position[1] == '0') {
        position.erase(1, 1); // "N033522W084181": three digits of latitude degrees
    }
    return minutesPosition(position);
}

} // namespace

bool decodeLabel44Report(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body, ',');
    const Label44Form* form = nullptr;
    for (const Label44Form& candidate : kForms) {
        if (fields[0] == candidate.preamble) {
            form = &candidate;
        }
    }
    if (form == nullptr) {
        return false;
    }
    start(record, form->kind, form->title);
    record.position = reportPosition(fields[1]);
    if (!record.position) {
        return false;
    }
    std::size_t next = 2;
    if (form->level) {
        const std::string_view level = fields[2];
        // "GRD" (on the ground) gives no altitude: the airport's elevation is not known here.
        if (const auto value = level.size() == 3 ? number(level) : std::nullopt) {
            record.altitudeFeet = *value * 100;
        }
        next = 3;
    }
    if (!isIcao(fields[next]) || !isIcao(fields[next + 1])) {
        return false;
    }
    record.origin = airportRef(input.tables, fields[next]);
    record.destination = airportRef(input.tables, fields[next + 1]);
    eventTime(record, *form) = timeOfDay(fields[next + 3]);
    if (form->eta) {
        record.eta = timeOfDay(fields[next + 4]);
    }
    if ((!fields[next + 3].empty() && !eventTime(record, *form)) ||
        (form->eta && !fields[next + 4].empty() && !record.eta)) {
        record.partialReason = "a time out of range is left out";
    }
    const std::string_view fuel = fields[next + (form->eta ? 5 : 4)];
    const auto fuelCharacter = [](char c) { return isDigit(c) || c == '.'; };
    if (!fuel.empty() && fuel.size() <= 7 && isDigit(fuel.front()) &&
        std::all_of(fuel.begin(), fuel.end(), fuelCharacter)) {
        record.fuel = fuel;
    }
    return true;
}

bool decodeLabel44Arrival(const DecodeInput& input, DecodedRecord& record) {
    const Pieces parts(input.body, '/');
    const Pieces fields(parts[3], ',');
    const auto position = decimalPosition(fields[0], fields[1]);
    if (parts.size() != 4 || !text::stripBlanks(parts[0]).empty() || !startsWith(parts[1], "FB ") ||
        !startsWith(parts[2], "AD ") || (fields.size() != 6 && fields.size() != 18) || !position ||
        !isIcao(fields[4])) {
        return false;
    }
    start(record, DecodedKind::ArrivalReport, "Arrival information");
    record.position = position;
    if (const std::string_view flight = fields[2];
        !flight.empty() && flight.size() <= 8 && allOf(flight, isAlnum)) {
        record.flight = flight;
    }
    if (const std::string_view name = fields[3]; !name.empty() && name.size() <= 6 && allOf(name, isAlnum)) {
        record.messageType = name;
    }
    record.destination = airportRef(input.tables, fields[4]);
    if (const std::string_view fuel = text::stripBlanks(parts[1].substr(3));
        !fuel.empty() && fuel.size() <= 6 && allOf(fuel, isDigit)) {
        record.fuel = fuel;
    }
    if (fields.size() == 6) {
        record.eta = fields[5].size() == 4 ? timeOfDay(fields[5]) : std::nullopt;
        if (!record.eta) {
            record.partialReason = "a time out of range is left out";
        }
        return true;
    }
    const std::string_view runway = fields[11];
    if (!runway.empty() && runway.size() <= 3 && isDigit(runway[0]) && allOf(runway, isAlnum)) {
        record.arrivalRunway = runway;
    }
    if (const std::string_view approach = fields[12];
        !approach.empty() && approach.size() <= 8 && allOf(approach, isAlnum)) {
        record.approachProcedure = approach;
    }
    return true;
}

} // namespace acars::decoders
