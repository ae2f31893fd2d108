/*
 * Runs the decoder registry on a message's label and text and returns a record only when a
 * registered decoder accepts it. When a whole message is given, its reception time and block
 * identifier are also passed to the decoder. DecodeAfterDesign runs this stage only when the
 * setting is on and the design's decoders left the message undecoded.
 */
#include "acars/extended_decoding.h"

#include "acars/decoders/decoder_registry.h"

namespace acars {

namespace {

std::optional<DecodedRecord> decodeWithContext(const ReferenceTables& tables, std::string_view Label,
                                               std::string_view Data, const decoders::BlockContext& block) {
    // One record, filled in place and returned without a copy.
    std::optional<DecodedRecord> result;
    // An empty text, or a label the registry does not list, gives nullopt without calling any
    // decoder.
    if (!Data.empty() && decoders::registryHasLabel(Label)) {
        result.emplace();
        if (!decoders::decodeByRegistry(tables, Label, Data, *result, block)) {
            // A decoder that returns false may have filled part of the record; resetting it drops
            // that partial record.
            result.reset();
        }
    }
    return result;
}

int digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// The reception time ("hhmmss.mmm") as seconds of the day and the block identifier.
decoders::BlockContext blockContext(const AcarsMessage& message) {
    decoders::BlockContext block;
    const std::string& hour = message.Hour;
    // Only the first six characters are read: "142305.120" gives 14*3600 + 23*60 + 5 = 51785
    // seconds. Any non-digit or out-of-range field leaves receivedSecondOfDay as the default.
    if (hour.size() >= 6) {
        int fields[3] = {};
        bool digits = true;
        for (int i = 0; i < 3; ++i) {
            const int tens = digit(hour[2 * i]);
            const int units = digit(hour[2 * i + 1]);
            digits = digits && tens >= 0 && units >= 0;
            fields[i] = tens * 10 + units;
        }
        if (digits && fields[0] < 24 && fields[1] < 60 && fields[2] < 60) {
            block.receivedSecondOfDay = fields[0] * 3600 + fields[1] * 60 + fields[2];
        }
    }
    // A block identifier that is empty or longer than one character is not set.
    if (message.Bloc.size() == 1) {
        block.blockIdentifier = message.Bloc[0];
    }
    return block;
}

} // namespace

std::optional<DecodedRecord> DecodeExtended(const ReferenceTables& tables, std::string_view Label,
                                            std::string_view Data) {
    // Without a message, the decoders get a default BlockContext.
    return decodeWithContext(tables, Label, Data, {});
}

std::optional<DecodedRecord> DecodeExtended(const ReferenceTables& tables, const AcarsMessage& message) {
    return decodeWithContext(tables, message.Label, message.Data, blockContext(message));
}

std::optional<DecodedRecord> DecodeAfterDesign(const ReferenceTables& tables, const AcarsMessage& message,
                                               bool designHandled, bool ExtendedDecoding) {
    if (!ExtendedDecoding || designHandled) {
        return std::nullopt;
    }
    return DecodeExtended(tables, message);
}

} // namespace acars
