// Labels "H1" and "1M": ICAO ATS messages (PANS-ATM, Doc 4444), fields separated by "-" inside parentheses;
// line ends and runs of blanks between words are one blank.
//
// Flight plan:
//   (FPL-UAL123-IS-B789/H-SDE2E3FGHIJ1J5M1RWXYZ/LB1D1-KSFO0100-N0487F370 DCT PORTE J584 ENI DCT
//    -KLAX0055 KONT-PBN/A1B1C1D1L1 DOF/260311 REG/N22992)
//
//   7  UAL123          aircraft identification
//   8  IS              flight rules (I IFR, V VFR, Y IFR then VFR, Z VFR then IFR) and type of
//                      flight (S scheduled, N non-scheduled, G general aviation, M military, X other)
//   9  B789/H          [number of aircraft] type / wake turbulence category
//   10 SDE2.../LB1D1   equipment / surveillance equipment (left out)
//   13 KSFO0100        departure aerodrome and estimated off-block time
//   15 N0487F370 ...   cruising speed (N knots, K km/h, M Mach), level (F flight level, A
//                      altitude in hundreds of feet, S/M metric), then the route as filed
//   16 KLAX0055 KONT   destination and total estimated elapsed time, alternates
//   18 PBN/... DOF/... other information: REG registration and DOF date of flight are read
//
// Position report:
//   (POS-KLM296  -3911N07600W/234212 F250
//   RMK/FUEL  37.0 M0.69)
//
//   7  KLM296          aircraft identification
//      3911N07600W     position: degrees and minutes ("ddmmN dddmmW")
//      /234212         time over it (hhmmss or hhmm)
//      F250            flight level
//      RMK/...         remarks: FUEL (as given) and a Mach number
//
// A message without its closing parenthesis is cut short: the fields it gives and a partial
// record that says so.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

#include <array>
#include <string>

namespace acars::decoders {

namespace {

constexpr std::size_t kMaxFields = 12;
constexpr std::string_view kCutShort = "the message is cut short: it ends before its closing parenthesis";

// The message between "(" and ")" with every run of blanks, CR and LF made one blank; false when
// it has no closing parenthesis (cut short).
bool normalised(std::string_view data, std::string& out) {
    out.clear();
    bool blank = false;
    for (std::size_t i = 1; i < data.size(); ++i) {
        const char c = data[i];
        if (c == ')') {
            return true;
        }
        if (c == ' ' || c == '\r' || c == '\n') {
            blank = true;
            continue;
        }
        if (blank && !out.empty() && out.back() != '-') {
            out += ' ';
        }
        blank = false;
        out += c;
    }
    return false;
}

// The message's fields, the blanks around a "-" dropped, and where each starts in the message.
struct IcaoFields {
    std::array<std::string_view, kMaxFields> field{};
    std::array<std::size_t, kMaxFields> start{};
    std::size_t count = 0;
};

IcaoFields splitFields(std::string_view message) {
    IcaoFields fields;
    std::size_t at = 0;
    Tokens tokens(message, '-');
    for (std::string_view field; fields.count < kMaxFields && tokens.next(field);) {
        fields.field[fields.count] = text::stripBlanks(field);
        fields.start[fields.count] = at;
        ++fields.count;
        at += field.size() + 1;
    }
    return fields;
}

std::string_view ruleName(char rule) {
    switch (rule) {
    case 'I':
        return "IFR";
    case 'V':
        return "VFR";
    case 'Y':
        return "IFR then VFR";
    case 'Z':
        return "VFR then IFR";
    default:
        return {};
    }
}

std::string_view flightTypeName(char type) {
    switch (type) {
    case 'S':
        return "scheduled";
    case 'N':
        return "non-scheduled";
    case 'G':
        return "general aviation";
    case 'M':
        return "military";
    case 'X':
        return "other";
    default:
        return {};
    }
}

bool isAircraftId(std::string_view id) {
    return !id.empty() && id.size() <= 7 && allOf(id, isAlnum);
}

// "KSFO0100": an aerodrome and a time (hhmm).
bool readAerodromeTime(const DecodeInput& input, std::string_view value, std::optional<AirportRef>& airport,
                       std::string_view& time) {
    if (value.size() != 8 || !isIcao(value.substr(0, 4)) || !timeOfDay(value.substr(4))) {
        return false;
    }
    airport = airportRef(input.tables, value.substr(0, 4));
    time = value.substr(4);
    return true;
}

std::string clock(std::string_view hhmm) {
    return std::string(hhmm.substr(0, 2)) + ":" + std::string(hhmm.substr(2, 2));
}

void markCut(DecodedRecord& record) {
    record.partialReason = kCutShort;
}

// "N0487F370 DCT PORTE ...": speed and level, then the route.
bool readSpeedLevelRoute(DecodedRecord& record, std::string_view value) {
    const auto blank = value.find(' ');
    const std::string_view speedLevel = value.substr(0, blank);
    const std::string_view route =
        blank == std::string_view::npos ? std::string_view{} : value.substr(blank + 1);
    // Speed: N or K and four digits, or M and three; level: F, A, S or M and three or four digits.
    std::size_t speedDigits = 0;
    if (!speedLevel.empty() && (speedLevel[0] == 'N' || speedLevel[0] == 'K')) {
        speedDigits = 4;
    } else if (!speedLevel.empty() && speedLevel[0] == 'M') {
        speedDigits = 3;
    }
    const std::size_t levelAt = 1 + speedDigits;
    if (speedDigits == 0 || speedLevel.size() < levelAt + 4 || !number(speedLevel.substr(1, speedDigits))) {
        return false;
    }
    const char levelKind = speedLevel[levelAt];
    const std::string_view levelDigits = speedLevel.substr(levelAt + 1);
    if ((levelKind != 'F' && levelKind != 'A' && levelKind != 'S' && levelKind != 'M') ||
        levelDigits.size() < 3 || levelDigits.size() > 4 || !number(levelDigits)) {
        return false;
    }
    record.items.push_back({"cruise_speed", "Speed", std::string(speedLevel.substr(0, levelAt)), false});
    record.items.push_back({"cruise_level", "Level", std::string(speedLevel.substr(levelAt)), false});
    if (!route.empty()) {
        record.items.push_back({"route_text", "Route", std::string(route), false});
    }
    return true;
}

// Field 18: "PBN/A1B1 DOF/260311 REG/N22992": words of "KEY/value", a value running on over the
// words without a key.
void readOtherInformation(DecodedRecord& record, std::string_view value) {
    Tokens words(value, ' ');
    std::string_view key;
    for (std::string_view word; words.next(word);) {
        const auto slash = word.find('/');
        if (slash != std::string_view::npos && slash >= 2 && allOf(word.substr(0, slash), isUpper)) {
            key = word.substr(0, slash);
            const std::string_view item = word.substr(slash + 1);
            if (key == "REG" && !item.empty() && item.size() <= 8 && allOf(item, isAlnum)) {
                record.items.push_back({"tail", "Reg", std::string(item), false});
            } else if (key == "DOF" && item.size() == 6 && allOf(item, isDigit)) {
                record.items.push_back({"date_of_flight", "Date", std::string(item), false});
            }
        }
    }
}

// "3911N07600W": degrees and minutes, minutes below 60.
std::optional<GeoPosition> icaoPosition(std::string_view value) {
    if (value.size() != 11) {
        return std::nullopt;
    }
    const int latSign = hemisphere(value[4], true);
    const int lonSign = hemisphere(value[10], false);
    const auto latDegrees = number(value.substr(0, 2));
    const auto latMinutes = number(value.substr(2, 2));
    const auto lonDegrees = number(value.substr(5, 3));
    const auto lonMinutes = number(value.substr(8, 2));
    if (latSign == 0 || lonSign == 0 || !latDegrees || !latMinutes || !lonDegrees || !lonMinutes ||
        *latMinutes >= 60 || *lonMinutes >= 60) {
        return std::nullopt;
    }
    const double latitude = *latDegrees + *latMinutes / 60.0;
    const double longitude = *lonDegrees + *lonMinutes / 60.0;
    if (latitude > 90.0 || longitude > 180.0) {
        return std::nullopt;
    }
    return GeoPosition{latSign * latitude, lonSign * longitude};
}

} // namespace

bool decodeIcaoFlightPlan(const DecodeInput& input, DecodedRecord& record) {
    std::string message;
    const bool whole = normalised(input.data, message);
    const IcaoFields split = splitFields(message);
    const auto& fields = split.field;
    const std::size_t count = split.count;
    // fields[0] is "FPL"; then 7, 8, 9 ...
    const std::string_view rules = fields[2];
    const std::string_view typeWake = fields[3];
    const auto slash = typeWake.find('/');
    if (count < 4 || !isAircraftId(fields[1]) || rules.size() != 2 || ruleName(rules[0]).empty() ||
        slash == std::string_view::npos || slash == 0 || slash + 2 != typeWake.size()) {
        return false;
    }
    start(record, DecodedKind::FlightPlan, "ICAO flight plan");
    record.flight = fields[1];
    record.items.push_back({"flight_rules", "Rules", std::string(ruleName(rules[0])), false});
    if (const std::string_view type = flightTypeName(rules[1]); !type.empty()) {
        record.items.push_back({"flight_type", "Type", std::string(type), false});
    }
    std::string_view aircraft = typeWake.substr(0, slash);
    while (!aircraft.empty() && isDigit(aircraft.front())) {
        aircraft.remove_prefix(1); // the number of aircraft of a formation
    }
    record.items.push_back({"aircraft_type", "Aircraft", std::string(aircraft), false});
    record.items.push_back({"wake_category", "Wake", std::string(typeWake.substr(slash + 1)), false});
    std::string_view time;
    if (count > 5) {
        if (readAerodromeTime(input, fields[5], record.origin, time)) {
            record.items.push_back({"off_block_time", "EOBT", clock(time), false});
        } else {
            record.partialReason = "the departure field is not an aerodrome and a time: left out";
        }
    }
    if (count > 6 && !readSpeedLevelRoute(record, fields[6])) {
        record.partialReason = "the speed and level field is out of form: left out";
    }
    if (count > 7) {
        const std::string_view destination = fields[7];
        const auto blank = destination.find(' ');
        if (readAerodromeTime(input, destination.substr(0, blank), record.destination, time)) {
            record.items.push_back({"elapsed_time", "EET", clock(time), false});
            if (blank != std::string_view::npos) {
                record.items.push_back(
                    {"alternates", "Alternate", std::string(destination.substr(blank + 1)), false});
            }
        } else {
            record.partialReason = "the destination field is not an aerodrome and a time: left out";
        }
    }
    if (count > 8) {
        // Field 18 (and 19) may hold "-" of its own in free text: the rest of the message.
        readOtherInformation(record, std::string_view(message).substr(split.start[8]));
    }
    if (!whole || count < 8) {
        markCut(record);
    }
    return true;
}

bool decodeIcaoPosition(const DecodeInput& input, DecodedRecord& record) {
    std::string message;
    const bool whole = normalised(input.data, message);
    const IcaoFields split = splitFields(message);
    const auto& fields = split.field;
    const std::size_t count = split.count;
    if (count < 3 || !isAircraftId(fields[1])) {
        return false;
    }
    // "3911N07600W/234212 F250 RMK/FUEL 37.0 M0.69"
    const std::string_view report = fields[2];
    const auto position = icaoPosition(report.substr(0, report.find('/')));
    if (!position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.flight = fields[1];
    record.position = position;
    Tokens words(report.substr(std::min(report.size(), std::size_t{11})), ' ');
    bool remarks = false;
    bool fuel = false;
    for (std::string_view word; words.next(word);) {
        if (word.size() > 1 && word[0] == '/' && (word.size() == 5 || word.size() == 7)) {
            if (const auto time = timeOfDay(word.substr(1))) {
                record.reportTime = time;
            } else {
                record.partialReason = "the time over the position is out of range: left out";
            }
        } else if (!remarks && word.size() == 4 && word[0] == 'F' && number(word.substr(1))) {
            record.altitudeFeet = *number(word.substr(1)) * 100;
        } else if (startsWith(word, "RMK/")) {
            remarks = true;
            fuel = word == "RMK/FUEL";
        } else if (remarks && fuel) {
            record.fuel = word;
            fuel = false;
        } else if (remarks && word.size() >= 3 && word[0] == 'M' && word[1] == '0' && word[2] == '.') {
            record.items.push_back({"mach", "Mach", std::string(word.substr(1)), true});
        }
    }
    if (!whole) {
        markCut(record);
    }
    return true;
}

} // namespace acars::decoders
