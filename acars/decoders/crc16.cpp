/*
 * Computes the two 16-bit CRCs of the texts and reads the checksum a text carries. Each variant
 * uses a 256-entry table built at compile time from its polynomial, so a byte costs one lookup.
 * Both CRCs start at 0xFFFF and XOR the result with 0xFFFF; the caller compares the result with
 * checksumDigits of the carried digits.
 */
#include "acars/decoders/crc16.h"

#include <array>

namespace acars::decoders {

namespace {

// One table entry per byte value, so that a byte costs one lookup instead of eight shifts (the
// FMC texts of an H1-heavy station are checked at every message).
constexpr std::array<std::uint16_t, 256> reflectedTable(std::uint16_t polynomial) {
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        // Reflected form: the byte sits in the low bits and is shifted right, and the polynomial
        // is folded in whenever bit 0 falls out.
        std::uint16_t crc = static_cast<std::uint16_t>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ polynomial)
                                  : static_cast<std::uint16_t>(crc >> 1);
        }
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> directTable(std::uint16_t polynomial) {
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        // Direct form: the byte sits in the high bits and is shifted left, and bit 15 decides the
        // fold.
        auto crc = static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000U) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ polynomial)
                                       : static_cast<std::uint16_t>(crc << 1);
        }
        table[byte] = crc;
    }
    return table;
}

constexpr auto kX25 = reflectedTable(0x8408); // 0x1021 reflected
constexpr auto kGenibus = directTable(0x1021);

} // namespace

std::uint16_t crc16X25(std::string_view text) {
    std::uint16_t crc = 0xffff;
    for (const char c : text) {
        // The low byte of the register, mixed with the input byte, picks the entry, and the
        // register moves right past that byte.
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kX25[(crc ^ static_cast<unsigned char>(c)) & 0xffU]);
    }
    return static_cast<std::uint16_t>(crc ^ 0xffffU);
}

std::uint16_t crc16Genibus(std::string_view text) {
    std::uint16_t crc = 0xffff;
    for (const char c : text) {
        // Mirrors the X-25 step on the high byte, moving the register left.
        crc = static_cast<std::uint16_t>((crc << 8) ^ kGenibus[((crc >> 8) ^ static_cast<unsigned char>(c)) & 0xffU]);
    }
    return static_cast<std::uint16_t>(crc ^ 0xffffU);
}

std::optional<std::uint16_t> checksumDigits(std::string_view digits) {
    if (digits.size() != 4) {
        return std::nullopt;
    }
    std::uint16_t value = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        // Digits accumulate most significant first: "1A2f" gives 0x1, 0x1A, 0x1A2, then 0x1A2F.
        value = static_cast<std::uint16_t>((value << 4) | digit);
    }
    return value;
}

} // namespace acars::decoders
