// Label "H1": the short requests of the flight management computer, a preamble alone.
//
//   REQPOS   the ground asks for a position report

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

namespace acars::decoders {

bool decodeFmcPositionRequest(const DecodeInput& input, DecodedRecord& record) {
    if (input.body != "REQPOS") {
        return false;
    }
    start(record, DecodedKind::PositionRequest, "Position report request");
    return true;
}

} // namespace acars::decoders
