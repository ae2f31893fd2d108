// Label "H1", IMI "LDI": load distribution information, the takeoff data of each runway.
//
//   LDI/RW27R,,,,,M160,1676,...,2.27L,,,...,2.35O,...,3:KPHL,H1007,1036,1036,1036/CG225/SN69
//
//   "/RW" the runways, each a runway designator and its values (left out: their meaning differs
//   by airline), the next runway after ".", then ":" and the departure airport with its values;
//   "/CG" the centre of gravity in tenths of a percent of the mean aerodynamic chord.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/fmc_elements.h"

namespace acars::decoders {

namespace {

bool isRunway(std::string_view value) {
    return value.size() >= 2 && value.size() <= 3 && isDigit(value[0]) && isDigit(value[1]) &&
           (value.size() == 2 || isUpper(value[2]));
}

} // namespace

bool decodeFmcLoadInformation(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    const auto runways = body.find("/RW");
    if (runways == std::string_view::npos) {
        return false;
    }
    std::string_view value = body.substr(runways + 3);
    value = value.substr(0, value.find('/'));
    const auto colon = value.find(':');
    std::string list;
    Tokens parts(value.substr(0, colon), '.');
    bool first = true;
    for (std::string_view part; parts.next(part); first = false) {
        // Each runway's part starts with its designator.
        const Pieces fields(part, ',');
        const std::string_view runway = fields[0];
        if (isRunway(runway)) {
            if (!list.empty()) {
                list += ' ';
            }
            list += runway;
        } else if (first) {
            return false;
        }
    }
    start(record, DecodedKind::LoadInformation, "Load distribution information");
    record.items.push_back({"runways", "Runways", std::move(list), false});
    if (colon != std::string_view::npos) {
        const Pieces airport(value.substr(colon + 1), ',');
        if (isIcao(airport[0])) {
            record.origin = airportRef(input.tables, airport[0]);
        }
    }
    readFmcElements(input, record, body.substr(runways + 3 + value.size()));
    return true;
}

} // namespace acars::decoders
