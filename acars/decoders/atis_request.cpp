// ATIS requests in the FMC's form under label "5Z" (the datalink ATIS of ARINC 623, IMI "TI2"):
//
//   L95AQF0073/KSFO.TI2/030KSFOAFF5C
//   the downlink's message number and flight, "/", the ground facility and ".", "TI2/", three
//   digits (left out), the airport whose ATIS is asked for, a letter of the request (left out),
//   then the CRC-16 of the text from the IMI on (fmc_text.h). The letter is not part of the CRC's
//   digits: "FF5C" is the CRC of "TI2/030KSFOA".
//
// Only a text whose CRC checks out is taken.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/fmc_text.h"
#include "acars/decoders/label_fields.h"

#include <string>

namespace acars::decoders {

bool decodeAtisRequestText(const DecodeInput& input, DecodedRecord& record) {
    std::string storage;
    const FmcText fmc = unwrapFmcText(input.data, storage);
    const std::string_view body = fmc.body;
    if (fmc.checksum != ChecksumState::Verified || !startsWith(body, "TI2/") || body.size() < 11 ||
        !allOf(body.substr(4, 3), isDigit) || !isIcao(body.substr(7, 4)) || body.size() > 12) {
        return false;
    }
    start(record, DecodedKind::AtisRequest, "ATIS request");
    record.checksum = fmc.checksum;
    record.checksumAlgorithm = fmc.algorithm;
    addItem(record, "atis_airport", "Airport", std::string(body.substr(7, 4)));
    return true;
}

} // namespace acars::decoders
