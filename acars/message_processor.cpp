#include "acars/message_processor.h"

#include "acars/acars_message.h"
#include "acars/label_decoders.h"
#include "acars/reference_lookup.h"
#include "acars/text_utils.h"

namespace acars {

namespace {

// Keeps the aircraft in the list (exact comparison with every entry) and stores the message.
void keepAndStore(AcarsContext& context, const AcarsMessage& message) {
    AircraftList& planes = context.planes;
    bool known = false;
    const std::size_t count = planes.entryCount();
    for (std::size_t i = 0; i < count && !known; ++i) {
        known = planes.entryAt(i) == message.Address;
    }
    if (!known) {
        planes.addEntry(message.Address);
    }
    context.store.DBInsert(context.state.DBType, context.state.DBName, message.Date, message.Hour,
                           message.Mode, message.Address, message.Flight, message.Label, message.Bloc,
                           message.Msn, message.Data);
}

// Label "H1" carries a code in characters 2 and 3 of its content; a content starting with "#"
// gets the code's description after the label's.
void describeTerminalCode(const ReferenceTables& tables, AcarsMessage& message) {
    if (message.Label != "H1" || message.Data.empty() || message.Data.front() != '#') {
        return;
    }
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
    std::string panel(text::piece(message.Stamp, 0, 5));
    panel += ' ';
    panel += message.Clock;
    return panel;
}

bool isLogged(const WindowState& state, std::string_view label) {
    if (!state.LogOn) {
        return false;
    }
    // In the mode "log some data" the link test and the uplink acknowledgement are left out.
    return state.LogAll || (label != "Q0" && label != "_ ");
}

} // namespace

std::string ProcessAcarsText(AcarsContext& context, std::string_view Text, std::int16_t OutputKind) {
    WindowState& state = context.state;
    ParseResult parsed = ParseAcarsText(Text, context.clock.nowUtc());
    if (parsed.labelRead()) {
        state.CurrentLabel = parsed.message.Label;
    }
    if (!parsed.accepted()) {
        return {};
    }
    AcarsMessage& message = parsed.message;
    message.LabelText = LabelDescription(context.tables, message.Label);

    if (state.DBType != 0) {
        keepAndStore(context, message);
    }
    describeTerminalCode(context.tables, message);

    const bool show = (state.labelFilter.empty() || state.labelFilter == message.Label) &&
                      (state.aircraftFilter.empty() || state.aircraftFilter == message.Registration);
    if (show) {
        showHeaderFields(context.view, message);
    }

    DecoderContext decoders{context.tables, context.panes, state.DecodedText};
    DecodeLabelContent(decoders, message.Label, message.Data, show);

    context.statusBar.setPanelText(2, dayMonthAndClock(message));

    state.LogBlock.clear();
    appendLogBlock(state.LogBlock, message, state.DecodedText);
    if (isLogged(state, message.Label)) {
        context.log.writeRecord(state.LogBlock);
    }

    switch (OutputKind) {
    case 0:
        return std::string(Text);
    case 1:
        return FormatLiveText(message);
    default:
        return {};
    }
}

void OnCardDataText(AcarsContext& context, std::string& Text) {
    WindowState& state = context.state;
    ++state.MessageCount;
    std::string count;
    text::appendDecimal(count, state.MessageCount);
    context.statusBar.setPanelText(3, count);
    if (!Text.empty()) {
        context.view.setText(MessageText::LiveItem, Text);
    }
    Text = ProcessAcarsText(context, Text, 1);
    if (!Text.empty()) {
        context.view.setText(MessageText::LiveData, Text);
    }
}

void OnCardGetMode(StatusBarView& statusBar, std::string_view Code) {
    statusBar.setPanelText(1, text::upperAscii(Code));
}

void OnCardIndicator(StatusBarView& statusBar, std::string_view Status) {
    std::string panel = text::upperAscii(Status);
    panel += ' ';
    statusBar.setPanelText(4, panel);
}

} // namespace acars
