#pragma once
// The design's own label decodes (ATIS requests, ground station squitters, the tagged lines of
// schedules, arrival and release times, weather requests) as DecodedRecords, so that every output
// that renders records (the feed's "decoded" object and its top-level fields) carries them as it
// carries the extended stage's.

#include "acars/decoders/decoded_record.h"
#include "acars/label_decoders.h"

#include <optional>

namespace acars {

// The record of a handled label decode; nullopt for monostate or tagged lines not handled.
std::optional<DecodedRecord> recordOfDesignDecode(const LabelRecord& record);

} // namespace acars
