#pragma once
// The CRC-16 variants of the texts of the flight management computer, over the 8-bit text.

#include <cstdint>
#include <optional>
#include <string_view>

namespace acars::decoders {

// CRC-16/X-25 (also IBM-SDLC): polynomial 0x1021 reflected (0x8408), initial 0xFFFF, reflected
// in and out, final XOR 0xFFFF. The FMC of VHF, VDL2 and HFDL texts writes it as four hexadecimal
// digits least significant digit first.
std::uint16_t crc16X25(std::string_view text);

// CRC-16/GENIBUS: polynomial 0x1021, initial 0xFFFF, not reflected, final XOR 0xFFFF. Texts by
// satellite (Inmarsat) carry it, written most significant digit first.
std::uint16_t crc16Genibus(std::string_view text);

// A checksum as the texts write it: exactly four hexadecimal digits (either case), read most
// significant first; nullopt for anything else.
std::optional<std::uint16_t> checksumDigits(std::string_view digits);

} // namespace acars::decoders
