/*
 * Converts UTF-8 read from the store back to one byte per character. ASCII bytes are copied as
 * they are; from any other byte decodeSequence tries one well-formed sequence, whose code point
 * becomes that single byte when at most 0xFF (C3 A9 gives 0xE9) and '?' above. A byte that starts
 * no valid sequence is copied unchanged and the scan resumes at the next byte, so nothing is
 * dropped.
 */
#include "store/sqlite/text_encoding.h"

#include <cstddef>
#include <cstdint>

namespace store::sqlite {

namespace {

// Length of the well-formed UTF-8 sequence that starts at `at`, and its code point; 0 when the
// bytes there are not one (stray continuation byte, overlong form, surrogate, cut-off sequence).
std::size_t decodeSequence(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800, so 0 is returned and
    // the caller copies that lead byte as it stands.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

std::string utf8ToLatin1(std::string_view utf8) {
    std::string latin1;
    latin1.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if (byte < 0x80) {
            latin1.push_back(utf8[at]);
            ++at;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = decodeSequence(utf8, at, codePoint);
        if (length == 0) {
            latin1.push_back(utf8[at]);
            ++at;
        } else {
            latin1.push_back(codePoint <= 0xFF ? static_cast<char>(codePoint) : '?');
            at += length;
        }
    }
    return latin1;
}

} // namespace store::sqlite
