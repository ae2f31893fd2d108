#pragma once
// Positions in degrees, minutes and seconds, shared by the labels that write them.

#include "acars/decoders/decoded_record.h"

#include <optional>
#include <string_view>

namespace acars::decoders {

// "N 370824W 760010", "N400547 W0774954", "N373703,W1222251": a hemisphere letter, blanks for
// leading zeros, degrees (2 digits of latitude, 3 of longitude), minutes and seconds, each below
// 60; the longitude follows after an optional blank or comma.
std::optional<GeoPosition> dmsPosition(std::string_view value);

} // namespace acars::decoders
