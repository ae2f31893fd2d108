// Label "22": a position report in degrees, minutes and seconds.
//
//   N 370824W 760010,-------,194936,30418, ,      , ,M 42,27335  42, 107,
//
//   field 0  position     N 370824W 760010   37 deg 08' 24" N, 76 deg 00' 10" W
//   field 1                                  left out
//   field 2  time         194936             hhmmss
//   field 3  altitude     30418              feet
//   fields 4-6                               left out
//   field 7  temperature  M 42               Celsius, M minus, P plus, blanks before the digits
//   others                                   left out
//
// The field's reference decoder reads the position as decimal degrees (37.0824). The minutes and
// seconds never pass 59 in real traffic and "N 412233W0871544" lies on the route it was sent
// from only when read as degrees, minutes and seconds, so this decoder reads them so.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/dms_positions.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

namespace acars::decoders {

// "M 42", "P  5", "- 4", "M42": a sign letter or "-", blanks, then up to two digits.
std::optional<int> blankSignedTemperature(std::string_view value) {
    value = text::stripBlanks(value);
    if (value.size() < 2) {
        return std::nullopt;
    }
    const char sign = value[0];
    if (sign != 'M' && sign != 'P' && sign != '-' && sign != '+') {
        return std::nullopt;
    }
    const auto degrees = number(text::stripBlanks(value.substr(1)));
    if (!degrees || *degrees > 99) {
        return std::nullopt;
    }
    return sign == 'M' || sign == '-' ? -*degrees : *degrees;
}

bool decodeLabel22Position(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body, ',');
    const auto position = dmsPosition(fields[0]);
    if (!position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    record.reportTime = timeOfDay(fields[2]);
    if (const auto altitude = number(text::stripBlanks(fields[3])); altitude && *altitude <= 60000) {
        record.altitudeFeet = altitude;
    }
    record.temperatureCelsius = blankSignedTemperature(fields[7]);
    return true;
}

} // namespace acars::decoders
