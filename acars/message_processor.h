#pragma once
// Handling of one decoded text from the card. The text is parsed once into a MessageRecord: the
// message with its label text, the summary the label decoders wrote, the log block and the output
// text, or the reason it was rejected. Every output then takes what it needs from that record:
// the aircraft list and the store, the header fields, the status bar, the log, the published
// items, and whatever a host adds (the JSON feed). No output parses the text again.
//
// The design's handlers keep their names and their effect: OnCardDataText and ProcessAcarsText
// build the record and hand it to the outputs of the context in the design's order. Also the two
// small status bar handlers for the card's mode and indicator.

#include "acars/acars_context.h"
#include "acars/acars_message.h"
#include "acars/extended_decoding.h"
#include "acars/shared_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace acars {

// One decoded text, parsed once.
struct MessageRecord {
    ReceptionTime time;
    // None when the text was accepted; the other fields below are then complete.
    Rejection rejection = Rejection::None;
    // LabelText is filled (with the code's description for label "H1").
    AcarsMessage message;
    // The label decoders' summary (DecodedText), each piece ending with CR LF.
    std::string decodedText;
    // The second decoding stage's record, for a content the label decoders left undecoded (and
    // only while ExtendedDecoding is on); its summary stands in the log block where the label
    // decoders' summary would, and above the raw content in fMSG.
    std::optional<DecodedRecord> extended;
    // The design's own decode of the content (ATIS request, squitter, tagged lines) as a record,
    // for the outputs that render records (the feed); nullopt when its decoders left it undecoded.
    std::optional<DecodedRecord> design;
    // The log block, shared with the window state's LogBlock; its content is the message's.
    HeadedText logBlock;
    // The formatted output text (FormatLiveText), which LiveData carries; its content is the
    // message's.
    HeadedText liveText;
    // The message passes the window's label and aircraft filters.
    bool shown = false;
    // The log mode asks for this message to be written.
    bool logged = false;
    // A store is in use (DBType not 0): the message goes to the aircraft list and the store.
    bool stored = false;

    [[nodiscard]] bool accepted() const { return rejection == Rejection::None; }
    // The record of whichever decoder decoded the content; nullptr when none did.
    [[nodiscard]] const DecodedRecord* decoded() const {
        return extended ? &*extended : (design ? &*design : nullptr);
    }
};

// A content with the second decoding stage's summary above it, set off by the log block's line of
// 56 "-" (as fMSG and the history window show it).
void appendSummaryAboveContent(std::string& out, std::string_view summary, std::string_view Data);

// A short English reason for a rejection ("no \"B=\" item"), for diagnostics.
std::string_view rejectionText(Rejection rejection);

// Parses `Text` received at `time` and, when it is accepted, names its label, applies the filters,
// runs the label content decoders (which fill the decode panes when the message is shown), then the
// second decoding stage for a content they leave undecoded (when state.ExtendedDecoding is on), and
// builds the log block and the output text. Sets CurrentLabel, DecodedText and LogBlock of the
// state as the design does. Touches no other output.
MessageRecord BuildMessageRecord(const ReferenceTables& tables, WindowState& state, DecodeView& panes,
                                 std::string_view Text, const ReceptionTime& time);

// Hands an accepted record to the context's outputs in the design's order: aircraft list and store
// (when a store is in use), header fields (when shown), status bar panel 2, log (when the mode asks
// for it). A rejected record reaches none of them.
void DeliverMessageRecord(AcarsContext& context, const MessageRecord& record);

// The decoded-text event as a whole: counts it (status bar panel 3), shows the text as received in
// LiveItem, builds and delivers the record, and shows an accepted message's output text in
// LiveData. The clock is read once. Returns the record for the host's own outputs.
MessageRecord HandleCardText(AcarsContext& context, std::string_view Text);
// The same for a text whose buffer the record may share (a host's own buffer, see SharedText):
// the message's content, its log block and output text and the outputs that keep them hold that
// buffer rather than copies of it.
MessageRecord HandleSharedCardText(AcarsContext& context, const SharedText& Text);

// Processes one decoded text. OutputKind 0 gives Text unchanged, 1 the formatted output text,
// anything else the empty text; a rejected text always gives the empty text.
std::string ProcessAcarsText(AcarsContext& context, std::string_view Text, std::int16_t OutputKind);

// The main window's handler of a decoded-text event (HandleCardText), replacing Text with the
// output text of an accepted message and with the empty text otherwise.
void OnCardDataText(AcarsContext& context, std::string& Text);

// Status bar panel 1: the card's code in upper case.
void OnCardGetMode(StatusBarView& statusBar, std::string_view Code);

// Status bar panel 4: the card's indicator status in upper case, followed by one blank.
void OnCardIndicator(StatusBarView& statusBar, std::string_view Status);

} // namespace acars
