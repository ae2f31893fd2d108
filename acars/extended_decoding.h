#pragma once
// The second decoding stage: decoders for contents that the label decoders of the design leave
// undecoded, the ones that real traffic carries most. Among them: FMC reports of label "H1" and
// the labels that carry the same texts (position, progress and performance reports, flight
// plans, position requests, behind the "#M1B" and "- #M1B" prefixes and ground address headers,
// checksums checked), the ARINC 622 applications (CPDLC, ADS-C, predeparture and route
// clearances), out/off/on/in reports of labels "10" to "16", "22", "44" and the "Q" labels with
// their position reports, label "21" and "22" reports, flight summaries, landing and condition
// monitoring reports, load sheets, ICAO flight plans, winds aloft, ATIS requests, health reports,
// "5Z" airline messages, ":;" frequency changes and "SA" media advisories.
//
// The decoders live one family per file in acars/decoders/ (decoder_families.h declares them all),
// picked by one registry (acars/decoders/decoder_registry.h). Every decoder fills a DecodedRecord of typed fields (positions in degrees, times of day,
// airports, altitude, fuel ...), from which FormatDecodedSummary writes the summary in the style
// of the design's summaries and FormatDecodedJson the feed's "decoded" object. A decoder checks
// every field it reads (digits, ranges of times, latitudes and longitudes, ICAO codes) and gives
// no record at all when the fields that make a message what it is do not check out; an optional
// field that does not check out is left out. So unknown or malformed content gives no summary
// rather than a wrong value.
//
// Content is the card's 8-bit text; the record keeps its texts as they came (Latin-1), and only
// the JSON form converts them to UTF-8.

#include "acars/acars_message.h"
#include "acars/decoders/decoded_record.h"
#include "acars/reference_tables.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace acars {

// Decodes a message that the design's decoders leave undecoded; nullopt when no decoder of this
// stage recognises the content. Airport names come from the tables.
std::optional<DecodedRecord> DecodeExtended(const ReferenceTables& tables, std::string_view Label,
                                            std::string_view Data);
// The same with what the block adds: the reception time and the block identifier (an ADS-C
// report's time of day, the direction of an ARINC 622 text without prefix).
std::optional<DecodedRecord> DecodeExtended(const ReferenceTables& tables, const AcarsMessage& message);

// The stage as the station runs it, after DecodeLabelContent: nothing when the setting
// ExtendedDecoding is off or when the design's decoders handled the message.
std::optional<DecodedRecord> DecodeAfterDesign(const ReferenceTables& tables, const AcarsMessage& message,
                                               bool designHandled, bool ExtendedDecoding);

// The summary: a title line and one line per field, each ending with CR LF, captions as in the
// design's summaries (" Departure: ").
std::string FormatDecodedSummary(const DecodedRecord& record);
void appendDecodedSummary(std::string& out, const DecodedRecord& record);

// The record's fields as one JSON object (UTF-8), for the feed's "decoded" field.
std::string FormatDecodedJson(const DecodedRecord& record);

// The log block with the design's summary when its decoders wrote one (DecodedText not empty),
// else with the extended stage's summary in the same place and the same frame.
std::string FormatLogBlock(const AcarsMessage& message, std::string_view DecodedText,
                           const std::optional<DecodedRecord>& extended);

} // namespace acars
