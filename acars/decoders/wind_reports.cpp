// Label "H2": winds and temperatures measured along the route ("02E" reports).
//
//   02E20EIDWKORDN44087W08505523383800M470251091G QN43210W08520623452813M442251113G Q...  Q
//   "02E", day (2), origin, destination, then reports of 32 characters, the first run on to the
//   header and each further one after a blank and "Q"; a lone "Q" ends the text.
//   A report: position in degrees, minutes and tenths (13), time (hhmm), flight level (3), a
//   character left out, the temperature's sign ("M" minus, "P" plus) and its tenths of a degree
//   Celsius (3), wind direction (3) and speed in knots (3), "G".

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"
#include "acars/decoders/number_text.h"

#include <string>

namespace acars::decoders {

namespace {

constexpr std::size_t kReportLength = 32;
constexpr std::size_t kHeaderLength = 13;

bool readWindReport(std::string_view text, DecodedRecord& record) {
    if (text.size() != kReportLength || text[31] != 'G' || (text[21] != 'M' && text[21] != 'P')) {
        return false;
    }
    const auto position = minutesPosition(text.substr(0, 13));
    const auto time = timeOfDay(text.substr(13, 4));
    const auto level = number(text.substr(17, 3));
    const auto tenths = number(text.substr(22, 3));
    const auto direction = number(text.substr(25, 3));
    const auto speed = number(text.substr(28, 3));
    if (!position || !time || !level || !tenths || !direction || *direction > 360 || !speed) {
        return false;
    }
    DecodedGroup group{"wind_report", "Wind report", {}};
    group.items.push_back({"latitude", "Latitude", fixedText(position->latitude, 3), true});
    group.items.push_back({"longitude", "Longitude", fixedText(position->longitude, 3), true});
    std::string clock;
    appendTwoDigits(clock, time->hour);
    clock += ':';
    appendTwoDigits(clock, time->minute);
    group.items.push_back({"time", "Time", clock, false});
    group.items.push_back({"flight_level", "Flight level", std::to_string(*level), true});
    group.items.push_back(
        {"temperature_c", "Temp", fixedText((text[21] == 'M' ? -1 : 1) * *tenths / 10.0, 1), true, "C"});
    group.items.push_back({"wind_direction", "Wind from", std::to_string(*direction), true, "deg"});
    group.items.push_back({"wind_speed_kt", "Wind speed", std::to_string(*speed), true, "kt"});
    record.groups.push_back(std::move(group));
    return true;
}

} // namespace

bool decodeWindReport(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    const auto firstBlank = body.find(' ');
    const std::string_view header = body.substr(0, firstBlank);
    if (header.size() != kHeaderLength + kReportLength || !isIcao(header.substr(5, 4)) ||
        !isIcao(header.substr(9, 4))) {
        return false;
    }
    const auto day = dayOfMonth(header.substr(3, 2));
    if (!day) {
        return false;
    }
    start(record, DecodedKind::WeatherReport, "Wind report");
    record.day = day;
    record.origin = airportRef(input.tables, header.substr(5, 4));
    record.destination = airportRef(input.tables, header.substr(9, 4));
    bool allRead = readWindReport(header.substr(kHeaderLength), record);
    bool ended = false;
    if (firstBlank != std::string_view::npos) {
        Tokens parts(body.substr(firstBlank + 1), ' ');
        std::string_view part;
        while (parts.next(part)) {
            if (part.empty()) {
                continue;
            }
            if (part == "Q") {
                ended = true;
                break;
            }
            allRead = part[0] == 'Q' && readWindReport(part.substr(1), record) && allRead;
        }
    }
    if (!ended) {
        record.partialReason = "the text is cut: the reports after the last whole one are missing";
    } else if (!allRead) {
        record.partialReason = "a report out of range is left out";
    }
    return true;
}

} // namespace acars::decoders
