#pragma once
// Every family's decoder, one file each in this folder (named after the family), listed in the
// registry's table (decoder_registry.cpp). See DecodeFunction for the contract.

#include "acars/decoders/decoder_registry.h"

namespace acars::decoders {

// Label "H1": the flight management computer.
bool decodeFmcPosition(const DecodeInput& input, DecodedRecord& record);
bool decodeFmcProgress(const DecodeInput& input, DecodedRecord& record);
bool decodeFmcPerformance(const DecodeInput& input, DecodedRecord& record);
bool decodeFmcFlightPlan(const DecodeInput& input, DecodedRecord& record);
bool decodeFmcPositionRequest(const DecodeInput& input, DecodedRecord& record);

// Out/off/on/in reports.
bool decodeOooiReport(const DecodeInput& input, DecodedRecord& record);
bool decodeOffList(const DecodeInput& input, DecodedRecord& record);
bool decodeQLabel(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel44Report(const DecodeInput& input, DecodedRecord& record);

// Position reports of other labels.
bool decodeLabel10Position(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel15Paren(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel15Fst(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel16Position(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel21Position(const DecodeInput& input, DecodedRecord& record);

// ARINC 622 applications: ADS-C and FANS-1/A CPDLC (labels "A6", "AA", "B6", "BA", "H1").
bool decodeArinc622Text(const DecodeInput& input, DecodedRecord& record);

// Airline messages, frequency changes, media advisories.
bool decode5zText(const DecodeInput& input, DecodedRecord& record);
bool decode5zMessage(const DecodeInput& input, DecodedRecord& record);
bool decodeFrequencyChange(const DecodeInput& input, DecodedRecord& record);
bool decodeMediaAdvisory(const DecodeInput& input, DecodedRecord& record);

// Shared by the FMC families: "/TS" time of a report, "hhmmss,date" (the date is left out: the
// order of day and month differs between sources).
void readTimestamp(DecodedRecord& record, std::string_view value);

} // namespace acars::decoders
