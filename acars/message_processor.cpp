/*
 * Turns one decoded card text into a MessageRecord and hands that record to the context's outputs.
 * buildRecord parses the text, and completeRecord then names the label, applies the filters, runs
 * the label decoders and the second decoding stage, and fills the log block and the output text.
 * Along the way it writes CurrentLabel, DecodedText and LogBlock into the shared WindowState.
 * DeliverMessageRecord feeds the aircraft list, the store, the header fields, the status bar and
 * the log from the record and the state's store settings. handleCardText adds the message counter
 * and the live items around both steps, while ProcessAcarsText builds and delivers without
 * counting and returns a text chosen by OutputKind.
 */
#include "acars/message_processor.h"

#include "acars/decoders/design_decodes.h"
#include "acars/label_decoders.h"
#include "acars/reference_lookup.h"
#include "acars/text_utils.h"

namespace acars {

namespace {

// Label "H1" carries a code in characters 2 and 3 of its content; a content starting with "#"
// gets the code's description after the label's.
void describeTerminalCode(const ReferenceTables& tables, AcarsMessage& message) {
    // Any other label, an empty content or a content not starting with "#" leaves LabelText as
    // LabelDescription set it.
    if (message.Label != "H1" || message.Data.empty() || message.Data.front() != '#') {
        return;
    }
    // A code that is not in the table still yields "#" + code + " (not in list)", so the label
    // text is extended whenever the code piece is non-empty.
    const std::string description = CodeDescription(tables, text::piece(message.Data, 1, 2));
    if (!description.empty()) {
        message.LabelText += " - ";
        message.LabelText += description;
    }
}

void showHeaderFields(MessageView& view, const AcarsMessage& message) {
    view.setVisible(MessageField::lFId, !message.Flight.empty());
    view.setVisible(MessageField::vFId, !message.Flight.empty());
    view.setVisible(MessageField::lMsn, !message.Msn.empty());
    view.setVisible(MessageField::vMsn, !message.Msn.empty());
    view.setCaption(MessageField::vMde, message.Mode);
    view.setCaption(MessageField::vREG, message.Registration);
    view.setCaption(MessageField::vFId, message.Flight);
    view.setCaption(MessageField::vMsn, message.Msn);
    view.setCaption(MessageField::vLbl, message.LabelText);
}

// Panel 2: day "/" month " " hh:mm:ss, taken from the message's stamp (dd/mm/yyyy hh:mm:ss).
std::string dayMonthAndClock(const AcarsMessage& message) {
    // For a stamp "05/03/2024 12:00:00", the first five characters give "05/03".
    std::string panel(text::piece(message.Stamp, 0, 5));
    panel += ' ';
    panel += message.Clock;
    return panel;
}

// fMSG of a shown message the label decoders left undecoded holds its raw content; the second
// stage's summary goes above it.
void showExtendedSummary(DecodeView& panes, std::string_view summary, std::string_view Data) {
    std::string text;
    // The pane text is built fresh here, so fMSG holds only the summary, the dash line and the
    // content.
    appendSummaryAboveContent(text, summary, Data);
    panes.setPaneText(PaneText::fMSG, text);
    panes.setPaneVisible(DecodePane::fMSG, true);
}

bool isLogged(const WindowState& state, std::string_view label) {
    // With logging off, no message is logged, whatever LogAll says.
    if (!state.LogOn) {
        return false;
    }
    // In the mode "log some data" the link test and the uplink acknowledgement are left out.
    return state.LogAll || (label != "Q0" && label != "_ ");
}

} // namespace

void appendSummaryAboveContent(std::string& out, std::string_view summary, std::string_view Data) {
    // The 58 extra characters are the 56 dashes plus CR LF, so the appends below need at most one
    // allocation.
    out.reserve(out.size() + summary.size() + 58 + Data.size());
    out += summary;
    out.append(56, '-');
    out += "\r\n";
    out += Data;
}

std::string_view rejectionText(Rejection rejection) {
    switch (rejection) {
    case Rejection::None:
        return "accepted";
    case Rejection::MissingMode:
        return "no \"M=\" item";
    case Rejection::MissingAddress:
        return "no \"ADDR=\" item";
    case Rejection::UnderscoreAddress:
        return "address \"_______\"";
    case Rejection::InvalidAddress:
        return "a character outside A-Z, 0-9, \"-\" and \".\" in the address";
    case Rejection::MissingAck:
        return "no \"TA=\" item";
    case Rejection::MissingLabel:
        return "no \"ML=\" item";
    case Rejection::MissingBlock:
        return "no \"B=\" item";
    }
    // Reached only for a value outside the listed enumerators.
    return "rejected";
}

namespace {

// Names, filters and decodes a parsed record and builds its log block and output text.
void completeRecord(const ReferenceTables& tables, WindowState& state, DecodeView& panes,
                    MessageRecord& record) {
    // CurrentLabel is updated even for a rejected record, as long as parsing got far enough to
    // read the label.
    if (labelWasRead(record.rejection)) {
        state.CurrentLabel = record.message.Label;
    }
    // A rejected record gets no label text, no flags and no decode, so every flag stays false and
    // DeliverMessageRecord ignores it.
    if (!record.accepted()) {
        return;
    }
    AcarsMessage& message = record.message;
    message.LabelText = LabelDescription(tables, message.Label);
    describeTerminalCode(tables, message);
    // A non-zero DBType means a store is in use; the filters below do not affect storing.
    record.stored = state.DBType != 0;
    // An empty filter passes everything, and a set filter must match exactly, so labelFilter "H1"
    // hides a "5Z" message.
    record.shown = (state.labelFilter.empty() || state.labelFilter == message.Label) &&
                   (state.aircraftFilter.empty() || state.aircraftFilter == message.Registration);

    DecoderContext decoders{tables, panes, state.DecodedText};
    LabelRecord designRecord;
    // Only a shown message lets the decoders fill the panes; a hidden one is still decoded into
    // DecodedText and designRecord.
    const bool handled = decodeLabelContent(decoders, message.Label, message.Data, record.shown, &designRecord);
    if (handled) {
        record.design = recordOfDesignDecode(designRecord);
    }
    // The copy is taken after the label decoders have written the state's DecodedText.
    record.decodedText = state.DecodedText;
    // The handled flag tells the second stage whether the label decoders already decoded the
    // content.
    record.extended = DecodeAfterDesign(tables, message, handled, state.ExtendedDecoding);
    std::string extendedSummary;
    if (record.extended) {
        appendDecodedSummary(extendedSummary, *record.extended);
        if (record.shown) {
            showExtendedSummary(panes, extendedSummary, message.Data);
        }
    }

    // The log block and the output text are a few lines each over the message's own content.
    state.LogBlock = logBlockOf(message, state.DecodedText.empty() ? extendedSummary : state.DecodedText);
    record.logBlock = state.LogBlock;
    // For example, with LogOn set, LogAll clear and label "Q0", logged is false.
    record.logged = isLogged(state, message.Label);
    record.liveText = liveTextOf(message);
}

template <typename CardText>
MessageRecord buildRecord(const ReferenceTables& tables, WindowState& state, DecodeView& panes,
                          const CardText& Text, const ReceptionTime& time) {
    MessageRecord record;
    record.time = time;
    record.rejection = parseAcarsTextInto(record.message, Text, time);
    completeRecord(tables, state, panes, record);
    return record;
}

} // namespace

MessageRecord BuildMessageRecord(const ReferenceTables& tables, WindowState& state, DecodeView& panes,
                                 std::string_view Text, const ReceptionTime& time) {
    return buildRecord(tables, state, panes, Text, time);
}

void DeliverMessageRecord(AcarsContext& context, const MessageRecord& record) {
    if (!record.accepted()) {
        return;
    }
    const AcarsMessage& message = record.message;
    // Stored messages reach the aircraft list and the store even when the filters hide them.
    if (record.stored) {
        // Both happen before and independently of the filters.
        if (!context.planes.containsEntry(message.Address)) {
            // The containment check keeps each address in the list only once.
            context.planes.addEntry(message.Address);
        }
        context.store.DBInsert(context.state.DBType, context.state.DBName, message.Date, message.Hour,
                               message.Mode, message.Address, message.Flight, message.Label, message.Bloc,
                               message.Msn, message.Data);
    }
    if (record.shown) {
        showHeaderFields(context.view, message);
    }
    // Panel 2 is refreshed for every accepted message, shown or not.
    context.statusBar.setPanelText(2, dayMonthAndClock(message));
    if (record.logged) {
        context.log.writeRecord(record.logBlock.head, record.logBlock.content);
    }
}

// Unlike HandleCardText, this path neither bumps MessageCount nor touches LiveItem or LiveData.
std::string ProcessAcarsText(AcarsContext& context, std::string_view Text, std::int16_t OutputKind) {
    MessageRecord record =
        BuildMessageRecord(context.tables, context.state, context.panes, Text, context.clock.nowUtc());
    if (!record.accepted()) {
        return {};
    }
    DeliverMessageRecord(context, record);
    // OutputKind is consulted only after delivery, so even an OutputKind that returns the empty
    // text still reaches every output.
    switch (OutputKind) {
    case 0:
        return std::string(Text);
    case 1:
        return record.liveText.joined();
    default:
        return {};
    }
}

namespace {

void showLiveItem(MessageView& view, std::string_view Text) {
    view.setText(MessageText::LiveItem, Text);
}

void showLiveItem(MessageView& view, const SharedText& Text) {
    view.setSharedText(MessageText::LiveItem, HeadedText{{}, Text});
}

template <typename CardText> MessageRecord handleCardText(AcarsContext& context, const CardText& Text) {
    WindowState& state = context.state;
    // Every text is counted before parsing, including empty and rejected ones.
    ++state.MessageCount;
    std::string count;
    text::appendDecimal(count, state.MessageCount);
    context.statusBar.setPanelText(3, count);
    // An empty text leaves the previous LiveItem in place.
    if (!Text.empty()) {
        showLiveItem(context.view, Text);
    }
    MessageRecord record =
        buildRecord(context.tables, context.state, context.panes, Text, context.clock.nowUtc());
    // A rejected record passes through here harmlessly, because DeliverMessageRecord returns at
    // once for it.
    DeliverMessageRecord(context, record);
    // An accepted message with an empty output text leaves LiveData unchanged.
    if (record.accepted() && !record.liveText.empty()) {
        context.view.setSharedText(MessageText::LiveData, record.liveText);
    }
    return record;
}

} // namespace

MessageRecord HandleCardText(AcarsContext& context, std::string_view Text) {
    return handleCardText(context, Text);
}

MessageRecord HandleSharedCardText(AcarsContext& context, const SharedText& Text) {
    return handleCardText(context, Text);
}

void OnCardDataText(AcarsContext& context, std::string& Text) {
    const MessageRecord record = HandleCardText(context, Text);
    // Text is replaced only after HandleCardText has finished reading it through the view.
    Text = record.accepted() ? record.liveText.joined() : std::string();
}

void OnCardGetMode(StatusBarView& statusBar, std::string_view Code) {
    statusBar.setPanelText(1, text::upperAscii(Code));
}

void OnCardIndicator(StatusBarView& statusBar, std::string_view Status) {
    std::string panel = text::upperAscii(Status);
    panel += ' ';
    // The trailing blank is part of panel 4's text.
    statusBar.setPanelText(4, panel);
}

} // namespace acars
