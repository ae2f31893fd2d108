// Label ":;": the frequency the aircraft's radio changes to, in kHz ("131550" is 131.550 MHz),
// within the VHF air band (118.000 to 137.000 MHz).

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

namespace acars::decoders {

bool decodeFrequencyChange(const DecodeInput& input, DecodedRecord& record) {
    const auto khz = input.body.size() == 6 ? number(input.body) : std::nullopt;
    if (!khz || *khz < 118000 || *khz > 137000) {
        return false;
    }
    start(record, DecodedKind::FrequencyChange, "Frequency change");
    record.frequencyKhz = khz;
    return true;
}

} // namespace acars::decoders
