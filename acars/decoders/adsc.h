#pragma once
// ADS-C (automatic dependent surveillance, contract mode) in its FANS-1/A form: the bytes of an
// ARINC 622 ".ADS" or ".DIS" text. A message is a run of groups, each a tag byte and a layout of
// fixed width fields, most significant bit first, with their own scales:
//
//   latitude, longitude   21 bits, two's complement, 180/2^20 degree a unit
//   altitude              16 bits, two's complement, 4 ft a unit
//   report time           15 bits, 1/8 s a unit, seconds past the hour
//   track, heading        12 bits, two's complement, 180/2^11 degree a unit (negative: add 360)
//   ground speed          13 bits, 0.5 kt a unit; Mach 13 bits, 0.0005 a unit
//   vertical rate         12 bits, two's complement, 16 ft/min a unit
//   wind speed 9 bits 0.5 kt, wind direction 9 bits 180/2^8 degree, temperature 12 bits 0.25 C
//
// Downlinks carry reports (basic, event, emergency) and their optional groups (flight id,
// predicted route, earth and air reference, meteo, airframe id, projections), acknowledgements
// and noncompliance notices; uplinks carry contract requests and cancellations. Tags mean
// different things in each direction.

#include "acars/decoders/arinc622_record.h"

#include <cstdint>
#include <span>

namespace acars::decoders {

// Decodes an ".ADS" payload into message's groups and typed values; a group that is cut, unknown
// or out of range ends the decoding with message.partialReason set.
void decodeAdsc(std::span<const std::uint8_t> bytes, LinkDirection direction, Arinc622Message& message);

// Decodes a ".DIS" payload: one byte whose high nibble is the reason.
void decodeAdscDisconnect(std::span<const std::uint8_t> bytes, Arinc622Message& message);

} // namespace acars::decoders
