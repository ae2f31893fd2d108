#pragma once
// Numbers written for the items of the ARINC 622 records: fixed decimals, rounded half away from
// zero, with no locale and no trailing garbage, so that the summary and the JSON show the same
// text.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace acars::decoders {

inline std::string integerText(long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// value with decimals (0..7) digits after the point.
inline std::string fixedText(double value, int decimals) {
    static constexpr long long kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const long long scale = kScale[decimals < 0 ? 0 : (decimals > 7 ? 7 : decimals)];
    const long long scaled = std::llround(std::fabs(value) * static_cast<double>(scale));
    std::string out;
    if (value < 0 && scaled != 0) {
        out += '-';
    }
    out += integerText(scaled / scale);
    if (scale > 1) {
        out += '.';
        std::string fraction = integerText(scaled % scale);
        out.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
        out += fraction;
    }
    return out;
}

// Two digits with a leading zero: the parts of a time of day.
inline void appendTwoDigits(std::string& out, long long value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

} // namespace acars::decoders
