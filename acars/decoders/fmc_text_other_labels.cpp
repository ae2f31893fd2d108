// Texts of the flight management computer's form (fmc_text.h) sent under labels other than "H1":
// military and some airline avionics use "1J", "2A", "2P", "4J" and "80" for the same IMIs.
//
//   FTX/ID50007B,RCH4086,ABB02R70E037/MR6,/FX4 QTR PHILLY UP 37-6307A        (label 1J)
//   POS/ID91459S,BANKR31,/DC03032024,142813/MR64,0/ET31539/PSN39277W077359,... (label 4J)
//
// Under these labels four hexadecimal digits at the end are as likely a field of an airline's own
// form as a checksum: a text is taken for an FMC text only when its CRC checks out, and is then
// read by the "H1" families.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/fmc_text.h"

#include <string>

namespace acars::decoders {

bool decodeFmcTextOfOtherLabel(const DecodeInput& input, DecodedRecord& record) {
    std::string storage;
    if (unwrapFmcText(input.data, storage).checksum != ChecksumState::Verified) {
        return false;
    }
    return decodeByRegistry(input.tables, "H1", input.data, record);
}

} // namespace acars::decoders
