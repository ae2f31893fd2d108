// Label "10", preamble "POS": a position report in hundredths of degrees.
//
//   POS082150, N 3885,W 7841,---,308,26922,  51,22290, 529,  19,-225,6
//
//   field 0  time         082150  hhmmss
//   field 1  latitude     N 3885  38.85 degrees north (blanks for leading zeros)
//   field 2  longitude    W 7841  78.41 degrees west
//   field 7  altitude     22290   feet
//   others                        left out

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

namespace acars::decoders {

namespace {

std::optional<double> hundredths(std::string_view value, bool latitude) {
    if (value.size() < 4) {
        return std::nullopt;
    }
    const int sign = hemisphere(value[0], latitude);
    const auto digits = paddedNumber(value.substr(1));
    const std::string_view raw = text::stripBlanks(value.substr(1));
    if (sign == 0 || !digits || raw.size() < 3 || raw.size() > (latitude ? 4U : 5U)) {
        return std::nullopt;
    }
    const double angle = *digits / 100.0;
    if (angle > (latitude ? 90.0 : 180.0)) {
        return std::nullopt;
    }
    return sign * angle;
}

} // namespace

bool decodeLabel10Position(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body.substr(3), ',');
    const auto latitude = hundredths(text::stripBlanks(fields[1]), true);
    const auto longitude = hundredths(text::stripBlanks(fields[2]), false);
    if (!latitude || !longitude) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = GeoPosition{*latitude, *longitude};
    if (const auto time = timeOfDay(fields[0]); time && time->second >= 0) {
        record.reportTime = time;
    }
    if (const auto altitude = number(text::stripBlanks(fields[7])); altitude && *altitude <= 60000) {
        record.altitudeFeet = altitude;
    }
    return true;
}

} // namespace acars::decoders
