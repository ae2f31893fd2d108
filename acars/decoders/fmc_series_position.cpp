// Label "H1": the periodic position report that some airlines' FMC sends with its message number
// and flight in front, comma fields in a fixed order:
//
//   M85AQF0073YSSY,KSFO,101621,- 4.9985,-169.9820,35003,290,  35.1, 44100,S05W169,S02W167,1645
//
//   M85A QF0073   message number ("M", two digits, "A"), flight (two characters, four digits)
//   YSSY,KSFO     origin, destination
//   101621        day of the month, hours and minutes of the report
//   - 4.9985      latitude in degrees, north positive; blanks may follow the sign
//   -169.9820     longitude in degrees, east positive
//   35003         altitude, feet
//   290, 35.1     two values whose meaning the texts do not show (not a heading: a flight from
//                 Sydney to San Francisco reports 290, 282, 275): left out
//   44100         fuel on board (it falls at the rate of the engines' burn from report to report)
//   S05W169       the fix passed (a whole-degree fix: 5 S 169 W)
//   S02W167       the next fix
//   1645          estimated time at the next fix
//
// The last four digits are the estimate, never a checksum: the text carries none. A text cut
// short gives the fields before the cut and says so.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/fmc_elements.h"
#include "acars/decoders/label_fields.h"
#include "acars/text_utils.h"

namespace acars::decoders {

namespace {

constexpr std::size_t kHeader = 10; // "M85AQF0073"
constexpr std::size_t kFields = 12;
constexpr int kMaxAltitudeFeet = 60000;

bool isSeriesHeader(std::string_view data) {
    return data.size() > kHeader && data[0] == 'M' && isDigit(data[1]) && isDigit(data[2]) &&
           data[3] == 'A' && isAlnum(data[4]) && isAlnum(data[5]) && allOf(data.substr(6, 4), isDigit);
}

void markPartial(DecodedRecord& record, std::string_view reason) {
    if (record.partialReason.empty()) {
        record.partialReason = reason;
    }
}

} // namespace

bool decodeFmcSeriesPosition(const DecodeInput& input, DecodedRecord& record) {
    if (!isSeriesHeader(input.data)) {
        return false;
    }
    const Pieces fields(input.data.substr(kHeader), ',');
    if (!isIcao(fields[0]) || !isIcao(fields[1])) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.flight = input.data.substr(4, 6);
    record.origin = airportRef(input.tables, fields[0]);
    record.destination = airportRef(input.tables, fields[1]);
    if (fields.size() < kFields) {
        markPartial(record, "the report is cut short: the fields after the last one given are missing");
    }
    if (fields.size() > 2) {
        const std::string_view stamp = text::stripBlanks(fields[2]);
        const auto day = stamp.size() == 6 ? dayOfMonth(stamp.substr(0, 2)) : std::nullopt;
        const auto time = stamp.size() == 6 ? timeOfDay(stamp.substr(2)) : std::nullopt;
        if (day && time) {
            record.day = day;
            record.reportTime = time;
        } else {
            markPartial(record, "the day and time of the report are out of range: left out");
        }
    }
    if (fields.size() > 4) {
        const auto latitude = signedDecimalAngle(fields[3], true);
        const auto longitude = signedDecimalAngle(fields[4], false);
        if (latitude && longitude) {
            record.position = GeoPosition{*latitude, *longitude};
        } else {
            markPartial(record, "the position is out of range: left out");
        }
    }
    if (fields.size() > 5) {
        const auto altitude = paddedNumber(fields[5]);
        if (altitude && *altitude <= kMaxAltitudeFeet) {
            record.altitudeFeet = altitude;
        } else {
            markPartial(record, "the altitude is out of range: left out");
        }
    }
    if (const std::string_view fuel = text::stripBlanks(fields[8]);
        !fuel.empty() && fuel.size() <= 6 && allOf(fuel, isDigit)) {
        record.fuel = fuel;
    }
    if (fields.size() >= kFields) {
        record.fixPassed = readFix(fields[9]);
        record.nextFix = readFix(fields[10]);
        const std::string_view eta = text::stripBlanks(fields[11]);
        const auto time = eta.size() == 4 ? timeOfDay(eta) : std::nullopt;
        if (record.nextFix && time) {
            record.nextFix->time = time;
        } else if (!time) {
            markPartial(record, "the estimate at the next fix is out of range: left out");
        }
    }
    return true;
}

} // namespace acars::decoders
