#pragma once
// The elements of an "H1" text of the flight management computer (ARINC 702A): after the message
// identifier (IMI: "POS", "PRG", "FPN" ...), elements separated by "/", each a two-letter
// identifier and its value. fmc_elements.cpp holds the table of the identifiers this station
// reads; the others are passed over.

#include "acars/decoders/decoder_registry.h"

#include <string_view>

namespace acars::decoders {

// Reads every element of elements ("FNAAL1956/DTEGPF,23O,67,214405/TS..."); returns how many were
// recognised and gave a field.
int readFmcElements(const DecodeInput& input, DecodedRecord& record, std::string_view elements);

// The fields of a position report after "POS" or in a "/PS" element, by what each field is rather
// than by its place, as avionics leave fields out:
//
//   position      N43312W123174      degrees, minutes and tenths (required)
//   fix passed    EASON              a name, a position, or place/bearing/distance "BLH176-0093"
//   its time      215754             hhmmss or hhmm
//   flight level  370                one to three digits
//   next fix      EBINY
//   its time      220601
//   fix after     ELENN
//   temperature   M48                static air temperature, M minus, P plus
//   wind          02216              direction (3 digits), speed (2 or 3)
//
// An empty field, and one that fits no slot left, stands for the next slot. False when the position does not check out.
bool readPositionFields(DecodedRecord& record, std::string_view fields);

// A fix of a route or a report, as above; nullopt when value is none of those.
std::optional<Waypoint> readFix(std::string_view value);

// "/TS" time of a report, "hhmmss,date" (the date is left out: the order of day and month differs
// between sources); a position report may follow the date directly.
void readTimestamp(DecodedRecord& record, std::string_view value);

} // namespace acars::decoders
