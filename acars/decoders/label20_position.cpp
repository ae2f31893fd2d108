// Label "20", "POS": the position report of the flight management computer as label "H1" carries
// it (fmc_elements.h readPositionFields), without a checksum:
//
//   POSN38160W077075,,211733,360,OTT,212041,,N42,19689,40,544
//
// "N42" in the temperature's place is no temperature of the M/P form and is left out.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/fmc_elements.h"

namespace acars::decoders {

bool decodeLabel20Position(const DecodeInput& input, DecodedRecord& record) {
    start(record, DecodedKind::PositionReport, "Position report");
    const std::string_view body = input.body.substr(3);
    return readPositionFields(record, body.substr(0, body.find('/')));
}

} // namespace acars::decoders
