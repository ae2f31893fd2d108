#pragma once
// Decoders for the contents of labels with a known layout: ATIS requests ("B9"), ground station
// squitters ("SQ"), and lines tagged "VER", "SCH", "ETA", "REL", "MTR", "WXR" (sixteen labels).
//
// Each works in three steps: extract picks the fields out of the content into a small record
// (views into the content and the reference tables, nothing drawn, nothing written); the summary
// step appends the readable text to DecodedText, each piece ending with CR LF; the pane step fills
// the decode panes of a shown message. Decoders never reject a message: short or malformed content
// gives shorter or empty values. A record holds views into the content and the tables it was
// extracted from, so it lives no longer than they do.

#include "acars/message_outputs.h"
#include "acars/reference_lookup.h"
#include "acars/reference_tables.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace acars {

struct DecoderContext {
    const ReferenceTables& tables; // airport names
    DecodeView& panes;
    std::string& DecodedText; // summary of the current message
};

// A field that names an airport: shown as the code, one blank and the airport's name and country
// ("code and name"); a code that is not found still gives the code and the blank. A field that the
// line does not have is absent and shows as nothing at all.
struct AirportField {
    bool present = false;
    std::string_view code;
    std::optional<AirportName> airport;

    // Code and name are not blank (the pane and the summary leave out a blank airport).
    [[nodiscard]] bool shown() const;
};

// A time and a day written as time + "Z/" + day (e.g. 1230Z/15); absent when either field is.
struct DayTime {
    bool present = false;
    std::string_view time;
    std::string_view day;
};

// Label "B9": the airport an ATIS is asked for.
struct AtisRecord {
    AirportField airport;
};

// Label "SQ": the fixed columns of a ground station squitter.
struct SquitterRecord {
    std::string_view mode;         // characters 1-4
    std::string_view station;      // characters 5-7
    AirportField airport;          // characters 8-11, always present
    std::string_view latitude;     // characters 12-17
    std::string_view longitude;    // characters 18-23
    bool hasFrequency = false;     // the content is longer than 26 characters
    std::string_view frequencyMhz; // characters 25-27, MHz
    std::string_view frequencyKhz; // characters 28-30, the three decimals
};

// Tagged lines: what each of the lines "VER", "SCH" and one of "ETA", "REL", "MTR", "WXR" gave,
// and the last free line after them.
struct TaggedLinesRecord {
    enum class Third { None, ETA, REL, MTR, WXR };

    bool handled = false; // at least one tagged line was decoded
    bool hasVersion = false;
    std::string_view plane;
    bool hasSchedule = false;
    std::string_view flight; // empty in layout B
    DayTime scheduleAt;
    AirportField departure;
    AirportField arrival;
    Third third = Third::None;
    DayTime thirdAt;                        // ETA, REL, MTR
    std::string_view runway;                // ETA
    std::string_view mode;                  // WXR
    std::array<AirportField, 3> airports{}; // REL: departure, arrival; MTR: 1, 2; WXR: 1, 2, 3
    bool hasInfo = false;                   // a free line came after a decoded line
    std::string_view infoLine;
};

// What the design's decoders made of one message; monostate when the label has no decoder.
using LabelRecord = std::variant<std::monostate, AtisRecord, SquitterRecord, TaggedLinesRecord>;

AtisRecord extractAtis(const ReferenceTables& tables, std::string_view Data);
SquitterRecord extractSquitter(const ReferenceTables& tables, std::string_view Data);
TaggedLinesRecord extractTaggedLines(const ReferenceTables& tables, std::string_view Label,
                                     std::string_view Data);

// The record of the label's decoder, or monostate for a label without one.
LabelRecord extractLabelContent(const ReferenceTables& tables, std::string_view Label, std::string_view Data);

// The content was recognised: always for ATIS and squitters, for tagged lines when one decoded.
bool isHandled(const LabelRecord& record);

// Appends the summary of a record to out (nothing for monostate or unhandled tagged lines).
void appendLabelSummary(std::string& out, const LabelRecord& record);

// Fills the panes of one record of a shown message (the dispatcher has hidden them all before).
void showLabelPanes(DecodeView& panes, const LabelRecord& record);

// Hides all decode panes when Show, empties DecodedText, runs the label's decoder, and shows the
// raw content in fMSG when nothing decoded it.
void DecodeLabelContent(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show);

// The same, returning Handled: whether a decoder recognised the content (the design's step that
// shows an undecoded content raw, and the extended decoding stage, go by it). With extracted, the
// record is also handed back (its views are into Data and the tables).
bool decodeLabelContent(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show,
                        LabelRecord* extracted = nullptr);

// Each returns Handled: the content was recognised and decoded.
bool DecodeAtis(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show);
bool DecodeSquitter(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show);
bool DecodeTaggedLines(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show);

} // namespace acars
