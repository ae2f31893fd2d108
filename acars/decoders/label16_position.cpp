// Label "16": a position in decimal degrees, then the altitude in feet.
//
//   N 44.203,W 86.546,31965,6, 290
//   N 28.177/W 96.055

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

namespace acars::decoders {

// Reads a position report that opens with "N " or "S ": the text before the first comma or slash
// is the latitude, the next comma piece the longitude, and the one after that the altitude.
// Returns false, with the record not started, when the opening, the separator or the position
// fails.
bool decodeLabel16Position(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view data = input.body;
    if (data.size() < 4 || (data[0] != 'N' && data[0] != 'S') || data[1] != ' ') {
        return false;
    }
    const auto separator = findEither(data, ',', '/');
    if (separator == std::string_view::npos) {
        return false;
    }
    const Pieces rest(data.substr(separator + 1), ',');
    const auto position = decimalPosition(data.substr(0, separator), rest[0]);
    if (!position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    // An altitude such as 31965 is kept; one above 60000 feet is dropped, but the report still
    // stands.
    if (const auto altitude = number(text::stripBlanks(rest[1])); altitude && *altitude <= 60000) {
        record.altitudeFeet = altitude;
    }
    return true;
}

} // namespace acars::decoders
