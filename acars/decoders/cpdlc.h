#pragma once
// FANS-1/A CPDLC: the bytes of an ARINC 622 ".AT1", ".CR1", ".CC1" or ".DR1" text, one ATC
// message in the unaligned packed encoding rules (PER) of its ASN.1 module. An uplink or downlink
// message is a header (message number, optional reference number, optional time stamp) and one to
// five message elements; an element is a number (0..182 up, 0..128 down) and the parameters its
// number implies. PER writes no lengths or tags for fixed parts, so the elements after the first
// can only be found by reading every parameter before them: each element is read whole, down to
// a predeparture clearance and a route clearance's additional information (along-track
// waypoints, reporting points, intercept courses, holds, speeds and altitudes at waypoints,
// required times of arrival), and the first fault ends the decoding with its reason.

#include "acars/decoders/arinc622_record.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace acars::decoders {

struct CpdlcElementLayout {
    std::string_view parameters; // one letter a parameter, see cpdlc_elements.cpp
    std::string_view text;       // "CLIMB TO AND MAINTAIN [altitude]"; empty when reserved
};

extern const std::array<CpdlcElementLayout, 183> kCpdlcUplinkElements;
extern const std::array<CpdlcElementLayout, 129> kCpdlcDownlinkElements;

// Decodes a CPDLC payload into message's groups (the header, then one group an element), its
// element texts and, for a position report, its position and altitude.
void decodeCpdlc(std::span<const std::uint8_t> bytes, LinkDirection direction, Arinc622Message& message);

} // namespace acars::decoders
