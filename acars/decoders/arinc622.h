#pragma once
// ARINC 622 texts: ATS applications carried in ACARS. Labels "A6" (ADS-C up), "B6" (ADS-C
// down), "AA" (CPDLC up), "BA" (CPDLC down), and "H1" behind an FMC prefix ("#M1B" down,
// "- #M1" up) with an optional message function identifier ("/B6 "). The text is
//
//   [/]GGGGGGG.IMIRRRRRRRHHHH...HHHHCCCC
//
// a ground address of 7 (or 4) letters and digits, ".", the 3-letter IMI, the aircraft's address
// in 7 characters (".VT-ANB", ".N856DN"), the application's bytes in hex and a CRC-16 in 4 hex
// digits. The CRC covers the IMI, the address and the bytes: polynomial 0x1021, register preset to
// 0xFFFF, bits most significant first, the remainder complemented and sent high byte first (the
// parameters known as CRC-16/GENIBUS).
//
// Recognition costs a label compare and a few fixed-position compares, so texts of other labels or
// shapes pay next to nothing.

#include "acars/decoders/arinc622_record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace acars::decoders {

// The direction the ACARS block itself shows when the caller knows it: a block identifier is a
// digit on a downlink and a letter on an uplink. Labels "A6"/"AA"/"B6"/"BA", an H1 prefix or a
// message function identifier settle the direction without it.
std::optional<LinkDirection> directionOfBlock(char blockIdentifier);

// Whether Label and Data have the shape of an ARINC 622 text (label, prefix, ground address, IMI);
// no CRC or hex check.
bool looksLikeArinc622(std::string_view Label, std::string_view Data);

// Decodes an ARINC 622 text; nothing when Label and Data do not have its shape. A text that has
// the shape but cannot be read whole gives a record with partialReason set.
std::optional<Arinc622Message> DecodeArinc622(std::string_view Label, std::string_view Data,
                                              std::optional<LinkDirection> blockDirection = std::nullopt);

// The CRC-16 of the envelope over bytes; exposed for the tests' encoder.
std::uint16_t arinc622Crc(std::span<const std::uint8_t> bytes);

// Text forms of the IMI: "ADS", and the title of the message it announces.
std::string_view imiCode(Arinc622Imi imi);
std::string_view imiTitle(Arinc622Imi imi);
// The JSON name of the message type (libacars's "msg_type" values: "adsc_msg", ...).
std::string_view imiJsonKey(Arinc622Imi imi);

} // namespace acars::decoders
