#pragma once
// Small helpers over 8-bit text shared by the parser, the formatters and the decoders. Positions
// are 0-based here; every read is bounds-checked, so a position or width past the end of a text
// gives a shorter or empty piece, never a fault.

#include <cstdint>
#include <string>
#include <string_view>

namespace acars::text {

// Removes the space character (and only it) from both ends.
inline std::string_view stripBlanks(std::string_view value) {
    const auto first = value.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = value.find_last_not_of(' ');
    return value.substr(first, last - first + 1);
}

// At most width characters from position start; empty when start lies past the end.
inline std::string_view piece(std::string_view value, std::size_t start, std::size_t width) {
    if (start >= value.size()) {
        return {};
    }
    return value.substr(start, width);
}

// Exact, case-sensitive equality. Table keys are a few bytes long, where a byte loop beats a call
// into the library's memcmp.
inline bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// Upper case of the letters a..z only; every other byte passes unchanged, whatever the locale.
inline char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upperAscii(std::string_view value) {
    std::string result(value);
    for (char& c : result) {
        c = upperAscii(c);
    }
    return result;
}

// Appends value, padded with blanks on the left to width characters; a longer value is whole.
inline void appendRightAligned(std::string& out, std::string_view value, std::size_t width) {
    if (value.size() < width) {
        out.append(width - value.size(), ' ');
    }
    out.append(value);
}

// Appends a non-negative number in decimal with at least minDigits digits (leading zeros).
inline void appendDecimal(std::string& out, std::uint64_t value, std::size_t minDigits = 1) {
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = count; i < minDigits; ++i) {
        out.push_back('0');
    }
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

} // namespace acars::text
