#pragma once
// The wrapping of an "H1" text of the flight management computer: an optional "- " and "#" with a
// two-character sublabel ("M1" the first FMC) and a "B" before the preamble, or a ground address
// header "/ABCDEFG."; long texts wrapped into lines; four hexadecimal digits of checksum at the end.

#include <string>
#include <string_view>

namespace acars::decoders {

struct FmcText {
    std::string_view sublabel; // "M1" of "#M1B"; empty without one
    std::string_view body;     // preamble and fields, without line ends and checksum
};

// Unwraps data; storage holds the text when line ends had to be removed.
FmcText unwrapFmcText(std::string_view data, std::string& storage);

} // namespace acars::decoders
