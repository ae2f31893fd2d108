#pragma once
// The one registry of the second decoding stage: a table that picks a family's decoder by the
// message's label and the start of its content. Each family lives in a file of its own in this
// folder and reads like its format's documentation; decoder_families.h declares them.

#include "acars/decoders/decoded_record.h"
#include "acars/reference_tables.h"

#include <optional>
#include <string_view>

namespace acars::decoders {

// What the ACARS block says besides its label and text, when the caller has the block: when it
// was received (seconds of the UTC day) and its block identifier (a digit on a downlink, a letter
// on an uplink; blank when unknown). Families whose texts leave the hour or the direction out
// (ADS-C report times, ARINC 622 texts without prefix) take them from here.
struct BlockContext {
    std::optional<int> receivedSecondOfDay;
    char blockIdentifier = ' ';
};

// What a decoder is handed. For label "H1" (texts of the flight management computer and of the
// ARINC 622 applications) the registry unwraps the text once: body is the content without its
// "- #M1B" or "/ADDRESS." prefix, without its line ends and without its checksum (see
// fmc_text.h); for every other label body is the content itself.
struct DecodeInput {
    const ReferenceTables& tables;
    std::string_view label;
    std::string_view data; // the content as received
    std::string_view body;
    std::string_view sublabel; // "M1" of "#M1B"; empty without one
    BlockContext block;
};

// Fills record and returns true when the content is the family's; false leaves the record to be
// discarded (the registry starts the next candidate with a fresh one).
using DecodeFunction = bool (*)(const DecodeInput& input, DecodedRecord& record);

struct DecoderEntry {
    std::string_view labels; // blank-separated labels; "?" stands for any character ("Q?")
    std::string_view prefix; // what the body starts with; empty for any body
    DecodeFunction decode;
    // The family reads an FMC text (fmc_text.h): the registry gives its record the text's
    // checksum state (and a failed one makes it partial). A family with a checksum of its own
    // leaves this off and sets the record's checksum itself.
    bool fmcChecksum = false;
};

// Runs the first entry whose label and prefix match and whose decoder accepts the content (then
// the next, in the table's order); false when none does.
bool decodeByRegistry(const ReferenceTables& tables, std::string_view label, std::string_view data,
                      DecodedRecord& record, const BlockContext& block = {});

// Some entry of the registry is for this label: a message of any other label costs no record.
bool registryHasLabel(std::string_view label);

} // namespace acars::decoders
