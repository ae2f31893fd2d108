#include "acars/extended_decoding.h"

#include "acars/decoders/decoder_registry.h"

namespace acars {

std::optional<DecodedRecord> DecodeExtended(const ReferenceTables& tables, std::string_view Label,
                                            std::string_view Data) {
    // One record, filled in place and returned without a copy.
    std::optional<DecodedRecord> result;
    if (!Data.empty() && decoders::registryHasLabel(Label)) {
        result.emplace();
        if (!decoders::decodeByRegistry(tables, Label, Data, *result)) {
            result.reset();
        }
    }
    return result;
}

std::optional<DecodedRecord> DecodeExtended(const ReferenceTables& tables, const AcarsMessage& message) {
    return DecodeExtended(tables, message.Label, message.Data);
}

std::optional<DecodedRecord> DecodeAfterDesign(const ReferenceTables& tables, const AcarsMessage& message,
                                               bool designHandled, bool ExtendedDecoding) {
    if (!ExtendedDecoding || designHandled) {
        return std::nullopt;
    }
    return DecodeExtended(tables, message.Label, message.Data);
}

} // namespace acars
