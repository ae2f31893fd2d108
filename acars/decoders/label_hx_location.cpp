// Label "HX": the aircraft's location in answer to the ground.
//
//   RA FMT LOCATION N4009.6 W07540.8
//   position in degrees and decimal minutes. Other "RA FMT" forms are left undecoded: their
//   fields are not known.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"
#include "acars/text_utils.h"

namespace acars::decoders {

bool decodeLabelHxLocation(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view rest = text::stripBlanks(input.body.substr(16));
    const auto blank = rest.find(' ');
    if (blank == std::string_view::npos) {
        return false;
    }
    const auto latitude = decimalMinutesAngle(rest.substr(0, blank), true);
    const auto longitude = decimalMinutesAngle(text::stripBlanks(rest.substr(blank + 1)), false);
    if (!latitude || !longitude) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Location report");
    record.position = GeoPosition{*latitude, *longitude};
    return true;
}

} // namespace acars::decoders
