// Label "15": position reports.
//
// "(2" form, fixed columns:
//   (2N39413W 73354--- 66349-43(Z
//   columns 2-7    latitude     N39413   degrees, minutes and tenths (blanks for leading zeros)
//   columns 8-14   longitude    W 73354
//   columns 15-20                        left out
//   columns 21-23  flight level 349      "---" when not known
//   columns 24-26  temperature  -43      Celsius, sign then digits, padded with blanks
// A takeoff report puts "OFF" in columns 15-17:
//   (2N39018W 77284OFF11112418101313--------(Z
//   columns 18-23  date         111124   ddmmyy, "------" when not known (the day is read)
//   columns 24-27  takeoff time 1810
//   the rest                             left out
//
// "FST01" form:
//   FST01EGKKKMCON373488W0756927380 156 495 M53C ...
//   origin EGKK, destination KMCO, latitude N373488 and longitude W0756927 in degrees with four
//   decimals; the rest is left out.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

namespace acars::decoders {

bool decodeLabel15Paren(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view data = input.body;
    if (data.size() < 24) {
        return false;
    }
    const auto lat = minutesAngle(data.substr(2, 6), true, true);
    const auto lon = minutesAngle(data.substr(8, 7), false, true);
    if (!lat || !lon) {
        return false;
    }
    if (data.substr(15, 3) == "OFF") {
        const std::string_view date = data.substr(18, 6);
        const auto time = timeOfDay(data.substr(24, 4));
        if (!time) {
            return false; // the takeoff time is what the report is for
        }
        start(record, DecodedKind::OffReport, "Takeoff report");
        record.position = GeoPosition{*lat, *lon};
        record.offTime = time;
        if (date != "------") {
            const auto month = number(date.substr(2, 2));
            if (!dayOfMonth(date.substr(0, 2)) || !month || *month < 1 || *month > 12 || !number(date.substr(4, 2))) {
                record.partialReason = "date out of range";
            } else {
                record.day = dayOfMonth(date.substr(0, 2));
            }
        }
        return true;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = GeoPosition{*lat, *lon};
    if (const auto level = paddedNumber(data.substr(21, 3))) {
        record.altitudeFeet = *level * 100;
    }
    // "-43", "  7", "- 5": a sign or a blank, then the degrees padded with blanks.
    const std::string_view temperature = data.substr(24, 3);
    if (temperature.size() == 3 && temperature != "---") {
        const bool negative = temperature[0] == '-';
        const auto degrees = paddedNumber(negative ? temperature.substr(1) : temperature);
        if (degrees && (negative || temperature[0] == ' ' || isDigit(temperature[0])) && *degrees <= 99) {
            record.temperatureCelsius = negative ? -*degrees : *degrees;
        }
    }
    return true;
}

bool decodeLabel15Fst(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view data = input.body;
    if (data.size() < 28) {
        return false;
    }
    const std::string_view origin = data.substr(5, 4);
    const std::string_view destination = data.substr(9, 4);
    const auto latDigits = number(data.substr(14, 6));
    const auto lonDigits = number(data.substr(21, 7));
    const int latSign = hemisphere(data[13], true);
    const int lonSign = hemisphere(data[20], false);
    if (!isIcao(origin) || !isIcao(destination) || !latDigits || !lonDigits || latSign == 0 || lonSign == 0 ||
        *latDigits > 900000 || *lonDigits > 1800000) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = GeoPosition{latSign * *latDigits / 10000.0, lonSign * *lonDigits / 10000.0};
    record.origin = airportRef(input.tables, origin);
    record.destination = airportRef(input.tables, destination);
    return true;
}

} // namespace acars::decoders
