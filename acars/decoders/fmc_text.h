#pragma once
// The wrapping of an "H1" text of the flight management computer (ARINC 702A):
//
//   [msgno flight]["- "]["#" sublabel ["B"]] | ["/" ground address "."]  IMI [/element]... CRC
//
//   "F37AMCLL93#M1BPOS..."   message number and flight before the sublabel
//   "M74AMC4086FTX/..."      message number and flight right before the IMI
//   "- #M1BPOS..."           "#" and a two-character sublabel ("M1" the first FMC), then "B"
//   "/HDQDLUA.POS..."        a ground address header ("/." when it is empty)
//   long texts are wrapped into lines: the line ends are not part of the fields
//   the last four characters: a CRC-16 over the text between the wrapping and them (crc16.h)
//
// Where the last four characters are hexadecimal digits and one of the CRCs matches, they are cut
// off and the text is known whole. Where none matches, the text is damaged or its last field ends
// in four hexadecimal digits of its own: that field is not known and is left out, and the record
// is marked partial. Where they are not hexadecimal digits, the text carries no checksum and
// keeps its last field.

#include "acars/decoders/decoded_record.h"

#include <string>
#include <string_view>

namespace acars::decoders {

struct FmcText {
    std::string_view sublabel; // "M1" of "#M1B"; empty without one
    std::string_view body;     // IMI and elements, without line ends and checksum
    ChecksumState checksum = ChecksumState::NotCarried;
    std::string_view algorithm; // of a verified checksum
};

// Unwraps data; storage holds the text when line ends had to be removed.
FmcText unwrapFmcText(std::string_view data, std::string& storage);

} // namespace acars::decoders
