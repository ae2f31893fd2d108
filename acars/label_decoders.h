#pragma once
// Decoders for the contents of labels with a known layout: ATIS requests ("B9"), ground station
// squitters ("SQ"), and lines tagged "VER", "SCH", "ETA", "REL", "MTR", "WXR" (sixteen labels).
// A decoder picks fields out of the content, fills the decode panes when the message is shown,
// and always appends a readable summary to DecodedText, each piece ending with CR LF. Decoders
// never reject a message: short or malformed content gives shorter or empty values.

#include "acars/message_outputs.h"
#include "acars/reference_tables.h"

#include <string>
#include <string_view>

namespace acars {

struct DecoderContext {
    const ReferenceTables& tables; // airport names
    DecodeView& panes;
    std::string& DecodedText; // summary of the current message
};

// Hides all decode panes when Show, empties DecodedText, runs the label's decoder, and shows the
// raw content in fMSG when nothing decoded it.
void DecodeLabelContent(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show);

// Each returns Handled: the content was recognised and decoded.
bool DecodeAtis(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show);
bool DecodeSquitter(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show);
bool DecodeTaggedLines(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show);

} // namespace acars
