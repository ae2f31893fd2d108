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
bool decodeFmcReport(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel20Position(const DecodeInput& input, DecodedRecord& record);
bool decodeFmcExchange(const DecodeInput& input, DecodedRecord& record);
bool decodeFmcFaultReport(const DecodeInput& input, DecodedRecord& record);
bool decodeFmcLoadInformation(const DecodeInput& input, DecodedRecord& record);
bool decodeFmcPilotWeather(const DecodeInput& input, DecodedRecord& record);
bool decodeFmcEmptyFlightPlan(const DecodeInput& input, DecodedRecord& record);
bool decodeFmcSeriesPosition(const DecodeInput& input, DecodedRecord& record);
bool decodeFmcStarPosition(const DecodeInput& input, DecodedRecord& record);
bool decodeAtisRequest(const DecodeInput& input, DecodedRecord& record);
bool decodeLoadSheet(const DecodeInput& input, DecodedRecord& record);
bool decodeOhmaReport(const DecodeInput& input, DecodedRecord& record);
// ICAO ATS messages in parentheses ("(FPL-...)", "(POS-...)").
bool decodeIcaoFlightPlan(const DecodeInput& input, DecodedRecord& record);
bool decodeIcaoPosition(const DecodeInput& input, DecodedRecord& record);
// A route element ("RP:DA:KPHL:...") of kind 'P', 'I', 'A', 'F', 'M' or 'S' (fmc_flight_plan.cpp).
bool readRouteElement(const DecodeInput& input, DecodedRecord& record, std::string_view value, char routeKind);

// Out/off/on/in reports.
bool decodeOooiReport(const DecodeInput& input, DecodedRecord& record);
bool decodeOffList(const DecodeInput& input, DecodedRecord& record);
bool decodeQLabel(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel44Report(const DecodeInput& input, DecodedRecord& record);

// Position reports of other labels.
bool decodeLabel10Position(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel10Ldr(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel10Slash(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel12Decimal(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel12Pos(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel16TimeFirst(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel16Autpos(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel22Position(const DecodeInput& input, DecodedRecord& record);
bool decodeEventText(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel15Paren(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel15Fst(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel16Position(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel21Position(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel16Posa1(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel16Paren(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel44Arrival(const DecodeInput& input, DecodedRecord& record);

// Airline-defined reports of other labels, one file per label or form.
bool decodeLabel1l070(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel1l660(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel1lSigned(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel1lLines(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel1mEta(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel30Eta(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel8eEta(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel24Position(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel58Position(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel2pReport(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel4aReport(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel4aStateChange(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel4aDispatch(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel4aDoor(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel4nStatus(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel4nPosition(const DecodeInput& input, DecodedRecord& record);
bool decodeAirportPairPosition(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel83Estimate(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel83Position(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel4tPosition(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel4tEta(const DecodeInput& input, DecodedRecord& record);
bool decodeLabel80Report(const DecodeInput& input, DecodedRecord& record);
bool decodeWindReport(const DecodeInput& input, DecodedRecord& record);
bool decodeLabelHxLocation(const DecodeInput& input, DecodedRecord& record);

// "M 42", "P  5", "- 4": Celsius after a sign and blanks (label22_position.cpp).
std::optional<int> blankSignedTemperature(std::string_view value);

// ARINC 622 applications: ADS-C and FANS-1/A CPDLC (labels "A6", "AA", "B6", "BA", "H1").
// Condition monitoring reports of label "H1" with the flight's header in plain fields.
bool decodeAcmsCommaReport(const DecodeInput& input, DecodedRecord& record);
bool decodeAcmsSlashReport(const DecodeInput& input, DecodedRecord& record);
bool decodeArinc622Text(const DecodeInput& input, DecodedRecord& record);

// Airline messages, frequency changes, media advisories.
bool decode5zText(const DecodeInput& input, DecodedRecord& record);
bool decode5zMessage(const DecodeInput& input, DecodedRecord& record);
bool decodeFrequencyChange(const DecodeInput& input, DecodedRecord& record);
bool decodeMediaAdvisory(const DecodeInput& input, DecodedRecord& record);

} // namespace acars::decoders
