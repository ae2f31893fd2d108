// Load sheets sent to the aircraft under label "1M" ("EZF"), one value a line:
//
//   EZF\nXY5678/12/G-TEST\n-SCT/LHR-CDG\n-PAX/90
//
// "EZF", then the flight, the day and the registration separated by "/", then "-KEY/value"
// lines: SCT the sector (origin and destination, IATA codes), and the values of the table
// below. Lines of other keys are left out.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"
#include "acars/text_utils.h"

#include <array>
#include <string>

namespace acars::decoders {

namespace {

struct LoadSheetValue {
    std::string_view key;
    std::string_view jsonKey;
    std::string_view caption;
};

constexpr std::array<LoadSheetValue, 8> kValues{{
    {"STD", "scheduled_departure", "STD"},
    {"FLT STATUS", "flight_status", "Status"},
    {"UOM", "unit_of_measure", "Unit"},
    {"ZFW", "zero_fuel_weight", "ZFW"},
    {"PAX", "passengers", "Passengers"},
    {"TOW", "takeoff_weight", "TOW"},
    {"DOW", "dry_operating_weight", "DOW"},
    {"FWT", "fuel_weight", "Fuel weight"},
}};

} // namespace

bool decodeLoadSheet(const DecodeInput& input, DecodedRecord& record) {
    Tokens lines(input.body, '\n');
    std::string_view line;
    if (!lines.next(line) || text::stripBlanks(line.substr(0, line.find('\r'))) != "EZF" ||
        !lines.next(line)) {
        return false;
    }
    const Pieces identity(text::stripBlanks(line.substr(0, line.find('\r'))), '/');
    if (!isFlight(identity[0])) {
        return false;
    }
    start(record, DecodedKind::LoadInformation, "Load sheet");
    record.flight = identity[0];
    record.day = dayOfMonth(identity[1]);
    if (isRegistration(identity[2])) {
        addItem(record, "tail", "Registration", std::string(identity[2]));
    }
    while (lines.next(line)) {
        line = text::stripBlanks(line.substr(0, line.find('\r')));
        const auto slash = line.find('/');
        if (line.empty() || line[0] != '-' || slash == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(1, slash - 1);
        const std::string_view value = text::stripBlanks(line.substr(slash + 1));
        if (key == "SCT") {
            const auto dash = value.find('-');
            if (dash == 3 && isIata(value.substr(0, 3)) && isIata(value.substr(4))) {
                record.origin = airportRef(input.tables, value.substr(0, 3));
                record.destination = airportRef(input.tables, value.substr(4));
            }
            continue;
        }
        for (const LoadSheetValue& known : kValues) {
            if (known.key == key && !value.empty() && value.size() <= 32) {
                addItem(record, known.jsonKey, known.caption, std::string(value));
            }
        }
    }
    return true;
}

} // namespace acars::decoders
