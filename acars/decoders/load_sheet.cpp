// Labels "H1" and "1M", "EZF": a load sheet, lines of "-KEY/value" after the flight's line:
//
//   EZF
//   NO0246/10/EI-NEO         flight, day of the month, registration
//   /C28Y331/3/9             cabin configuration (left out)
//   -SCT/MXP-ZNZ             sector: origin and destination, IATA codes
//   -STD/2200                scheduled time of departure
//   -FLT STATUS/CLOSED       state of the load sheet
//   -UOM/KG                  unit of the weights below
//   -ZFW/162075              zero fuel weight; TOW takeoff, DOW dry operating, FWT fuel,
//                            TTL total traffic load, CGO cargo, BAG baggage, OTH other
//   -PAX/305                 passengers; PXT per class (left out), PXW their weight
//
// Lines are kept as they come (no checksum is carried). Keys this station does not know are left
// out; a weight or count that is not a number is left out and the record marked partial.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

#include <array>

namespace acars::decoders {

namespace {

struct SheetField {
    std::string_view key;
    std::string_view jsonKey;
    std::string_view caption;
    bool number; // a weight or a count
};

constexpr std::array kSheetFields{
    SheetField{"FLT STATUS", "load_sheet_status", "Status", false},
    SheetField{"UOM", "weight_unit", "Unit", false},
    SheetField{"PAX", "passengers", "Passengers", true},
    SheetField{"ZFW", "zero_fuel_weight", "ZFW", true},
    SheetField{"TOW", "takeoff_weight", "TOW", true},
    SheetField{"DOW", "dry_operating_weight", "DOW", true},
    SheetField{"FWT", "fuel_weight", "Fuel wt", true},
    SheetField{"TTL", "total_traffic_load", "Traffic", true},
    SheetField{"CGO", "cargo_weight", "Cargo", true},
    SheetField{"BAG", "baggage_weight", "Baggage", true},
    SheetField{"OTH", "other_weight", "Other", true},
    SheetField{"PXW", "passenger_weight", "Pax wt", true},
};

void readSector(const DecodeInput& input, DecodedRecord& record, std::string_view value) {
    const Pieces airports(value, '-');
    if (airports.size() == 2 && isIata(airports[0]) && isIata(airports[1])) {
        record.origin = airportRef(input.tables, airports[0]);
        record.destination = airportRef(input.tables, airports[1]);
    } else {
        record.partialReason = "the sector is not two airport codes: left out";
    }
}

void readSheetLine(const DecodeInput& input, DecodedRecord& record, std::string_view line) {
    const auto slash = line.find('/');
    if (line.size() < 2 || line[0] != '-' || slash == std::string_view::npos) {
        return;
    }
    const std::string_view key = line.substr(1, slash - 1);
    const std::string_view value = line.substr(slash + 1);
    if (key == "SCT") {
        readSector(input, record, value);
        return;
    }
    if (key == "STD") {
        if (const auto time = value.size() == 4 ? timeOfDay(value) : std::nullopt) {
            record.items.push_back({"scheduled_departure", "STD",
                                    std::string(value.substr(0, 2)) + ":" + std::string(value.substr(2)),
                                    false});
        } else {
            record.partialReason = "the scheduled time of departure is out of range: left out";
        }
        return;
    }
    for (const SheetField& field : kSheetFields) {
        if (field.key == key) {
            const auto count = field.number ? number(value) : std::nullopt;
            if (field.number && !count) {
                record.partialReason = "a weight or count is not a number: left out";
                return;
            }
            record.items.push_back({std::string(field.jsonKey), std::string(field.caption),
                                    count ? std::to_string(*count) : std::string(value), field.number});
            return;
        }
    }
}

// A line without its blanks and the carriage return of a CR LF line end.
std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    return text::stripBlanks(line);
}

} // namespace

bool decodeLoadSheet(const DecodeInput& input, DecodedRecord& record) {
    Tokens lines(input.data, '\n');
    std::string_view line;
    if (!lines.next(line) || trimmed(line) != "EZF") {
        return false;
    }
    // The flight's line: "NO0246/10/EI-NEO".
    if (!lines.next(line)) {
        return false;
    }
    line = trimmed(line);
    const Pieces ident(line, '/');
    const std::string_view flight = ident[0];
    if (flight.empty() || flight.size() > 8 || !allOf(flight, isAlnum)) {
        return false;
    }
    start(record, DecodedKind::AirlineMessage, "Load sheet");
    record.flight = flight;
    if (const auto day = dayOfMonth(ident[1])) {
        record.day = day;
    }
    const std::string_view registration = ident[2];
    if (!registration.empty() && registration.size() <= 8) {
        record.items.push_back({"tail", "Reg", std::string(registration), false});
    }
    while (lines.next(line)) {
        readSheetLine(input, record, trimmed(line));
    }
    return true;
}

} // namespace acars::decoders
