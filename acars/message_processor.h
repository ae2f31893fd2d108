#pragma once
// Handling of one decoded text from the card: count it, parse it, keep the aircraft and store the
// message, name its label, apply the window's filters, fill the header fields, run the label
// content decoders, update the status bar, build and log the log block, and give the output text.
// Also the two small status bar handlers for the card's mode and indicator.

#include "acars/acars_context.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace acars {

// Processes one decoded text. OutputKind 0 gives Text unchanged, 1 the formatted output text,
// anything else the empty text; a rejected text always gives the empty text.
std::string ProcessAcarsText(AcarsContext& context, std::string_view Text, std::int16_t OutputKind);

// The main window's handler of a decoded-text event: counts it (status bar panel 3), shows the
// text as received in LiveItem, processes it, shows a non-empty result in LiveData, and replaces
// Text with the result.
void OnCardDataText(AcarsContext& context, std::string& Text);

// Status bar panel 1: the card's code in upper case.
void OnCardGetMode(StatusBarView& statusBar, std::string_view Code);

// Status bar panel 4: the card's indicator status in upper case, followed by one blank.
void OnCardIndicator(StatusBarView& statusBar, std::string_view Status);

} // namespace acars
