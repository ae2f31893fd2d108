#pragma once
// The history window's text: one aircraft's stored messages of the current UTC day as the store
// writes them (DBHistory: date, blank, time, ": ", flight, CR LF; text, "--", CR LF). With
// ExtendedDecoding on, a stored content that the label decoders leave undecoded and the second
// decoding stage recognises gets that stage's summary above it, as in the window's message pane;
// every other message reads exactly as the store writes it.

#include "acars/reference_tables.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace station {

std::string historyText(const acars::ReferenceTables& tables, std::int32_t DBType, const std::string& DBName,
                        const std::string& address, bool ExtendedDecoding,
                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace station
