#include "acars/extended_decoding.h"

#include "acars/reference_lookup.h"
#include "acars/text_utils.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace acars {

namespace {

using text::piece;
using text::stripBlanks;

// --- checked readers of the content's pieces -------------------------------------------------

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool isAlnum(char c) {
    return isDigit(c) || isUpper(c);
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool allOf(std::string_view value, bool (*test)(char)) {
    for (const char c : value) {
        if (!test(c)) {
            return false;
        }
    }
    return true;
}

// Position of the first a or b in value (npos when neither occurs); a plain loop, where the
// library's find_first_of calls memchr once per character.
std::size_t findEither(std::string_view value, char a, char b, std::size_t from = 0) {
    for (std::size_t i = from; i < value.size(); ++i) {
        if (value[i] == a || value[i] == b) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool startsWith(std::string_view value, std::string_view prefix) {
    return value.substr(0, prefix.size()) == prefix;
}

// A number written with exactly the digits of value (no sign, no blanks); at most 9 digits.
std::optional<int> number(std::string_view value) {
    if (value.empty() || value.size() > 9 || !allOf(value, isDigit)) {
        return std::nullopt;
    }
    int result = 0;
    for (const char c : value) {
        result = result * 10 + (c - '0');
    }
    return result;
}

// Like number, but leading blanks count as zeros (fixed columns padded with blanks).
std::optional<int> paddedNumber(std::string_view value) {
    std::size_t blanks = 0;
    while (blanks < value.size() && value[blanks] == ' ') {
        ++blanks;
    }
    if (blanks == value.size()) {
        return std::nullopt;
    }
    return number(value.substr(blanks));
}

// "hhmm" or "hhmmss", each part in its range.
std::optional<TimeOfDay> timeOfDay(std::string_view value) {
    if (value.size() != 4 && value.size() != 6) {
        return std::nullopt;
    }
    const auto hour = number(value.substr(0, 2));
    const auto minute = number(value.substr(2, 2));
    if (!hour || !minute || *hour > 23 || *minute > 59) {
        return std::nullopt;
    }
    TimeOfDay time{*hour, *minute, -1};
    if (value.size() == 6) {
        const auto second = number(value.substr(4, 2));
        if (!second || *second > 59) {
            return std::nullopt;
        }
        time.second = *second;
    }
    return time;
}

std::optional<int> dayOfMonth(std::string_view value) {
    const auto day = value.size() == 2 ? number(value) : std::nullopt;
    if (!day || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    return day;
}

bool isIcao(std::string_view code) {
    return code.size() == 4 && allOf(code, isUpper);
}

bool isIata(std::string_view code) {
    return code.size() == 3 && allOf(code, isUpper);
}

AirportRef airportRef(const ReferenceTables& tables, std::string_view code) {
    return AirportRef{std::string(code), AirportLookup(tables, code)};
}

// Sign of a hemisphere letter: +1 for N and E, -1 for S and W, 0 for anything else; latitude
// letters for a latitude, longitude letters for a longitude.
int hemisphere(char c, bool latitude) {
    if (latitude) {
        return c == 'N' ? 1 : (c == 'S' ? -1 : 0);
    }
    return c == 'E' ? 1 : (c == 'W' ? -1 : 0);
}

// Degrees, minutes and tenths of minutes: "N43312" is 43 degrees 31.2 minutes north, "W123174"
// 123 degrees 17.4 minutes west (latitude 5 digits, longitude 6). With padded, blanks may stand
// for leading zeros ("W 73354").
std::optional<double> minutesAngle(std::string_view value, bool latitude, bool padded = false) {
    const std::size_t degreeDigits = latitude ? 2 : 3;
    if (value.size() != degreeDigits + 4) {
        return std::nullopt;
    }
    const int sign = hemisphere(value[0], latitude);
    const auto degrees =
        padded ? paddedNumber(value.substr(1, degreeDigits)) : number(value.substr(1, degreeDigits));
    const auto tenths = number(value.substr(1 + degreeDigits, 3));
    if (sign == 0 || !degrees || !tenths || *tenths >= 600) {
        return std::nullopt;
    }
    const double angle = *degrees + *tenths / 600.0;
    if (angle > (latitude ? 90.0 : 180.0)) {
        return std::nullopt;
    }
    return sign * angle;
}

// "N43312W123174": a latitude and a longitude in degrees and minutes.
std::optional<GeoPosition> minutesPosition(std::string_view value) {
    if (value.size() != 13) {
        return std::nullopt;
    }
    const auto latitude = minutesAngle(value.substr(0, 6), true);
    const auto longitude = minutesAngle(value.substr(6, 7), false);
    if (!latitude || !longitude) {
        return std::nullopt;
    }
    return GeoPosition{*latitude, *longitude};
}

// Decimal degrees after a hemisphere letter and optional blanks: "N 39.841", "W121.644",
// "W 75.790"; at most three digits before the point and at least one after it.
std::optional<double> decimalAngle(std::string_view value, bool latitude) {
    if (value.empty()) {
        return std::nullopt;
    }
    const int sign = hemisphere(value[0], latitude);
    std::string_view rest = value.substr(1);
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    const auto point = rest.find('.');
    if (sign == 0 || point == std::string_view::npos || point == 0 || point > 3) {
        return std::nullopt;
    }
    const auto whole = number(rest.substr(0, point));
    const std::string_view fraction = rest.substr(point + 1);
    if (!whole || fraction.empty() || fraction.size() > 6 || !allOf(fraction, isDigit)) {
        return std::nullopt;
    }
    double angle = *whole;
    double scale = 0.1;
    for (const char c : fraction) {
        angle += (c - '0') * scale;
        scale /= 10;
    }
    if (angle > (latitude ? 90.0 : 180.0)) {
        return std::nullopt;
    }
    return sign * angle;
}

std::optional<GeoPosition> decimalPosition(std::string_view latitude, std::string_view longitude) {
    const auto lat = decimalAngle(stripBlanks(latitude), true);
    const auto lon = decimalAngle(stripBlanks(longitude), false);
    if (!lat || !lon) {
        return std::nullopt;
    }
    return GeoPosition{*lat, *lon};
}

// A temperature as FMC reports write it: "M48" is -48, "P05" is +5.
std::optional<int> signedTemperature(std::string_view value) {
    if (value.size() < 2 || value.size() > 3 || (value[0] != 'M' && value[0] != 'P')) {
        return std::nullopt;
    }
    const auto degrees = number(value.substr(1));
    if (!degrees || *degrees > 99) {
        return std::nullopt;
    }
    return value[0] == 'M' ? -*degrees : *degrees;
}

// The pieces of value between separators, empty pieces included, without allocating: the first
// kKept are held, size() counts them all, and a piece past the held ones reads as empty.
class Pieces {
public:
    Pieces(std::string_view value, char separator) {
        std::size_t start = 0;
        while (true) {
            const auto end = value.find(separator, start);
            const auto stop = end == std::string_view::npos ? value.size() : end;
            if (m_count < kKept) {
                m_pieces[m_count] = value.substr(start, stop - start);
            }
            ++m_count;
            if (end == std::string_view::npos) {
                return;
            }
            start = end + 1;
        }
    }

    [[nodiscard]] std::size_t size() const { return m_count; }
    std::string_view operator[](std::size_t index) const {
        return index < m_count && index < kKept ? m_pieces[index] : std::string_view{};
    }

private:
    static constexpr std::size_t kKept = 16;
    std::array<std::string_view, kKept> m_pieces{};
    std::size_t m_count = 0;
};

std::string_view at(const Pieces& pieces, std::size_t index) {
    return pieces[index];
}

// The pieces of value one after the other, for lists of any length.
class Tokens {
public:
    Tokens(std::string_view value, char separator) : m_value(value), m_separator(separator) {}

    bool next(std::string_view& piece) {
        if (m_done) {
            return false;
        }
        const auto end = m_value.find(m_separator, m_start);
        if (end == std::string_view::npos) {
            piece = m_value.substr(m_start);
            m_done = true;
        } else {
            piece = m_value.substr(m_start, end - m_start);
            m_start = end + 1;
        }
        return true;
    }

private:
    std::string_view m_value;
    char m_separator;
    std::size_t m_start = 0;
    bool m_done = false;
};

// Names the record's kind. A decoder fills the caller's record, fresh for each message, in place,
// so that a record of strings and lists is built once per message and never copied.
void start(DecodedRecord& record, DecodedKind kind, std::string_view title) {
    record.kind = kind;
    record.title = title;
}

// --- label "H1": reports of the flight management computer ------------------------------------

// An FMC text ends with a checksum of four hexadecimal digits over the message, which this
// station cannot check; it is cut off so that it does not run into the last field.
std::string_view withoutChecksum(std::string_view body) {
    if (body.size() > 4 && allOf(body.substr(body.size() - 4), isHex)) {
        return body.substr(0, body.size() - 4);
    }
    return {};
}

// A fix of a report: a name of letters and digits, or a position written as one.
std::optional<Waypoint> reportFix(std::string_view value) {
    if (value.empty()) {
        return std::nullopt;
    }
    if (const auto position = minutesPosition(value)) {
        return Waypoint{{}, position, {}, {}};
    }
    if (value.size() > 7 || !allOf(value, isAlnum)) {
        return std::nullopt;
    }
    return Waypoint{std::string(value), {}, {}, {}};
}

// "/TS215754,092122": time of the report, then its date, which is left out: the order of day and
// month differs between sources.
void readTimestamp(DecodedRecord& record, std::string_view value) {
    const Pieces pieces(value, ',');
    if (const auto time = timeOfDay(at(pieces, 0)); time && time->second >= 0) {
        record.reportTime = time;
    }
}

// Position report: "POSN43312W123174,EASON,215754,370,EBINY,220601,ELENN,M48,02216,185/TS..."
// position, fix passed, time over it, flight level, next fix, its time, the fix after, static
// air temperature, wind direction and speed, then fields this decoder leaves out.
bool fmcPosition(DecodedRecord& record, std::string_view body) {
    const auto slash = body.find('/');
    const Pieces fields(body.substr(0, slash), ',');
    const auto position = minutesPosition(fields[0]);
    if (!position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    record.fixPassed = reportFix(at(fields, 1));
    if (record.fixPassed) {
        record.fixPassed->time = timeOfDay(at(fields, 2));
    }
    if (const auto level = at(fields, 3).size() == 3 ? number(at(fields, 3)) : std::nullopt) {
        record.altitudeFeet = *level * 100;
    }
    record.nextFix = reportFix(at(fields, 4));
    if (record.nextFix) {
        record.nextFix->time = timeOfDay(at(fields, 5));
    }
    record.fixAfter = reportFix(at(fields, 6));
    record.temperatureCelsius = signedTemperature(at(fields, 7));
    const std::string_view wind = at(fields, 8);
    if ((wind.size() == 5 || wind.size() == 6) && allOf(wind, isDigit)) {
        const auto direction = number(wind.substr(0, 3));
        const auto speed = number(wind.substr(3));
        if (direction && speed && *direction <= 360) {
            record.windDirection = direction;
            record.windSpeedKnots = speed;
        }
    }
    if (slash != std::string_view::npos) {
        Tokens elements(body.substr(slash + 1), '/');
        for (std::string_view element; elements.next(element);) {
            if (startsWith(element, "TS")) {
                readTimestamp(record, element.substr(2));
            }
        }
    }
    return true;
}

// "DTEGPF,23O,67,214405,...": destination, its runway, fuel remaining at it, estimated time of
// arrival.
void readDestination(const ReferenceTables& tables, DecodedRecord& record, std::string_view value) {
    const Pieces pieces(value, ',');
    if (isIcao(at(pieces, 0))) {
        record.destination = airportRef(tables, at(pieces, 0));
    }
    const std::string_view runway = at(pieces, 1);
    if (!runway.empty() && runway.size() <= 4 && allOf(runway, isAlnum) && isDigit(runway[0])) {
        record.arrivalRunway = runway;
    }
    const std::string_view fuel = at(pieces, 2);
    if (!fuel.empty() && fuel.size() <= 6 && allOf(fuel, isDigit)) {
        record.fuel = fuel;
    }
    if (pieces.size() > 4) { // the time is followed by another field, so it is whole
        record.eta = timeOfDay(at(pieces, 3));
    }
}

// Progress and performance reports: elements after the preamble, each a two-letter name and its
// value: "FN" flight number, "DT" destination, "TS" timestamp.
bool fmcElements(DecodedRecord& record, const ReferenceTables& tables, std::string_view body,
                 DecodedKind kind, std::string_view title) {
    start(record, kind, title);
    bool recognised = false;
    Tokens elements(body, '/');
    std::string_view element;
    elements.next(element); // the preamble
    while (elements.next(element)) {
        const std::string_view value = element.substr(std::min<std::size_t>(2, element.size()));
        if (startsWith(element, "FN") && !value.empty() && value.size() <= 8 && allOf(value, isAlnum)) {
            record.flight = value;
            recognised = true;
        } else if (startsWith(element, "DT")) {
            readDestination(tables, record, value);
            recognised = recognised || record.destination.has_value();
        } else if (startsWith(element, "TS")) {
            readTimestamp(record, value);
            recognised = recognised || record.reportTime.has_value();
        }
    }
    if (!recognised) {
        return false;
    }
    return true;
}

// A route written as fixes joined by ".." (direct) or by "." airway "." (along an airway); a fix
// may carry its position after a comma ("AIR,N40010W080490").
std::vector<Waypoint> readRoute(std::string_view value) {
    std::vector<Waypoint> route;
    std::string airway;
    bool expectAirway = false;
    std::size_t start = 0;
    while (start <= value.size()) {
        auto end = value.find('.', start);
        if (end == std::string_view::npos) {
            end = value.size();
        }
        const std::string_view token = value.substr(start, end - start);
        if (token.empty()) {
            expectAirway = false; // ".." : the next fix is flown to directly
        } else if (expectAirway) {
            airway = token;
            expectAirway = false;
        } else {
            Waypoint fix;
            const auto comma = token.find(',');
            if (const auto bare = minutesPosition(token)) {
                fix.position = bare; // a fix given by its position only
            } else {
                fix.name = token.substr(0, comma);
                if (comma != std::string_view::npos) {
                    fix.position = minutesPosition(token.substr(comma + 1));
                }
            }
            fix.airway = std::move(airway);
            airway.clear();
            route.push_back(std::move(fix));
            expectAirway = true;
        }
        start = end + 1;
    }
    return route;
}

// Flight plan: "FPN/FNAAL1956/RP:DA:KPHL:AA:KPHX:CR:PHLPHX61:R:27L(26O):D:PHL3:A:EAGUL6.ZUN:..."
// the route element ("RP" planned, "RI" inactive, others) holds key and value pairs separated by
// colons: DA origin, AA destination (a route may follow it), CR company route, R runways
// (departure, arrival in parentheses), D departure procedure, A arrival procedure, AP approach,
// F route.
bool fmcFlightPlan(DecodedRecord& record, const ReferenceTables& tables, std::string_view body) {
    start(record, DecodedKind::FlightPlan, "Flight plan");
    bool hasRoute = false;
    Tokens elements(body, '/');
    for (std::string_view element; elements.next(element);) {
        const std::string_view value = element.substr(std::min<std::size_t>(2, element.size()));
        if (startsWith(element, "FN") && !value.empty() && value.size() <= 8 && allOf(value, isAlnum)) {
            record.flight = value;
            continue;
        }
        if (startsWith(element, "TS")) {
            readTimestamp(record, value);
            continue;
        }
        if (element.size() < 3 || element[0] != 'R' || !isUpper(element[1]) || element[2] != ':') {
            continue;
        }
        hasRoute = true;
        if (element[1] == 'P') {
            record.routeStatus = "planned";
        } else if (element[1] == 'I') {
            record.routeStatus = "inactive";
        }
        Tokens pairs(element.substr(3), ':');
        for (std::string_view key, item; pairs.next(key) && pairs.next(item);) {
            if (key == "DA" || key == "AA") {
                const std::string_view code = item.substr(0, 4);
                if (!isIcao(code)) {
                    continue;
                }
                (key == "DA" ? record.origin : record.destination) = airportRef(tables, code);
                if (item.size() > 4 && item[4] == '.') {
                    auto more = readRoute(stripBlanks(item.substr(4)));
                    record.route.insert(record.route.end(), more.begin(), more.end());
                }
            } else if (key == "CR") {
                const auto dot = item.find('.');
                record.companyRoute = item.substr(0, dot);
                if (dot != std::string_view::npos) {
                    auto more = readRoute(item.substr(dot));
                    record.route.insert(record.route.end(), more.begin(), more.end());
                }
            } else if (key == "R") {
                const auto open = item.find('(');
                record.departureRunway = item.substr(0, open);
                if (open != std::string_view::npos && item.back() == ')') {
                    record.arrivalRunway = item.substr(open + 1, item.size() - open - 2);
                }
            } else if (key == "D") {
                record.departureProcedure = item;
            } else if (key == "A") {
                record.arrivalProcedure = item;
            } else if (key == "AP") {
                const auto direct = item.find("..");
                record.approachProcedure = item.substr(0, direct);
                if (direct != std::string_view::npos) {
                    auto more = readRoute(item.substr(direct));
                    record.route.insert(record.route.end(), more.begin(), more.end());
                }
            } else if (key == "F") {
                auto more = readRoute(item);
                record.route.insert(record.route.end(), more.begin(), more.end());
            }
        }
    }
    if (!hasRoute || (!record.origin && !record.destination && record.route.empty())) {
        return false;
    }
    return true;
}

// The FMC text after its prefixes: an optional "- ", "#" with a two-character sublabel ("M1" the
// first FMC) and a "B" before the preamble; or a ground address header "/ABCDEFG.".
std::string_view fmcBody(std::string_view data, std::string_view& sublabel) {
    if (startsWith(data, "- #")) {
        data.remove_prefix(2);
    }
    if (data.size() >= 3 && data[0] == '#' && isAlnum(data[1]) && isAlnum(data[2])) {
        sublabel = data.substr(1, 2);
        data.remove_prefix(3);
        if (!data.empty() && data[0] == 'B') {
            data.remove_prefix(1);
        }
    } else if (data.size() > 9 && data[0] == '/' && data[8] == '.' && allOf(data.substr(1, 7), isAlnum)) {
        data.remove_prefix(9);
    }
    return data;
}

bool decodeH1(DecodedRecord& record, const ReferenceTables& tables, std::string_view data) {
    std::string_view sublabel;
    const std::string_view prefixed = fmcBody(data, sublabel);
    // Long FMC texts are wrapped into lines; the line ends are not part of the fields.
    std::string joined;
    std::string_view unwrapped = prefixed;
    if (findEither(prefixed, '\r', '\n') != std::string_view::npos) {
        joined.reserve(prefixed.size());
        for (const char c : prefixed) {
            if (c != '\r' && c != '\n') {
                joined += c;
            }
        }
        unwrapped = joined;
    }
    const std::string_view body = withoutChecksum(unwrapped);
    bool decoded = false;
    if (startsWith(body, "POS")) {
        decoded = fmcPosition(record, body.substr(3));
    } else if (startsWith(body, "PRG/")) {
        decoded = fmcElements(record, tables, body, DecodedKind::ProgressReport, "Progress report");
    } else if (startsWith(body, "PER/")) {
        decoded = fmcElements(record, tables, body, DecodedKind::PerformanceReport, "Performance report");
    } else if (startsWith(body, "FPN/")) {
        decoded = fmcFlightPlan(record, tables, body.substr(4));
    } else if (body == "REQPOS") {
        start(record, DecodedKind::PositionRequest, "Position report request");
        decoded = true;
    }
    if (decoded) {
        record.sublabel = sublabel;
    }
    return decoded;
}

// --- out, off, on and in reports ---------------------------------------------------------------

struct OooiPreamble {
    std::string_view text;
    DecodedKind kind;
    std::string_view title;
};

constexpr std::array<OooiPreamble, 4> kOooi{{
    {"OUT", DecodedKind::OutReport, "Out of gate report"},
    {"OFF", DecodedKind::OffReport, "Takeoff report"},
    {"ONN", DecodedKind::OnReport, "Landing report"},
    {"INN", DecodedKind::InReport, "In gate report"},
}};

std::optional<TimeOfDay>& eventTime(DecodedRecord& record) {
    switch (record.kind) {
    case DecodedKind::OutReport:
        return record.outTime;
    case DecodedKind::OffReport:
        return record.offTime;
    case DecodedKind::OnReport:
        return record.onTime;
    default:
        return record.inTime;
    }
}

// The time at the start of value: six digits alone are hours, minutes and seconds; four, or the
// first four of a longer run of digits (further values follow without a separator), are hours
// and minutes.
std::optional<TimeOfDay> leadingTime(std::string_view value) {
    std::size_t digits = 0;
    while (digits < value.size() && isDigit(value[digits])) {
        ++digits;
    }
    if (digits == 6) {
        return timeOfDay(value.substr(0, 6));
    }
    return digits == 4 || digits >= 7 ? timeOfDay(value.substr(0, 4)) : std::nullopt;
}

// "OUT01    ETH309/22220151HKJKHAAB\r\n0151 ...": flight, "/", day of departure, day, time of
// the report, origin, destination, then the time of the event on the next line or right after.
// "OFF02XA0000/N38568 W077261251152KIADEPRZ1152****1958" carries a position after the "/".
// Compact form: "OUT0105400525LSZHEGLL", "ONN011317EGJB": the time of the event, then the
// airports (origin and destination, or the station of an on or in report).
bool decodeOooi(DecodedRecord& record, const ReferenceTables& tables, std::string_view data) {
    if (data.size() < 9) {
        return false;
    }
    const OooiPreamble* preamble = nullptr;
    for (const OooiPreamble& candidate : kOooi) {
        if (startsWith(data, candidate.text) && isDigit(data[3]) && isDigit(data[4])) {
            preamble = &candidate;
        }
    }
    if (preamble == nullptr) {
        return false;
    }
    start(record, preamble->kind, preamble->title);
    const std::string_view rest = data.substr(5);
    const auto slash = rest.find('/');
    if (slash != std::string_view::npos && slash <= 10) {
        const std::string_view flight = stripBlanks(rest.substr(0, slash));
        if (flight.empty() || !allOf(flight, isAlnum)) {
            return false;
        }
        std::string_view after = rest.substr(slash + 1);
        std::optional<GeoPosition> position;
        if (after.size() >= 14 && after[6] == ' ') {
            const auto lat = minutesAngle(after.substr(0, 6), true, true);
            const auto lon = minutesAngle(after.substr(7, 7), false, true);
            if (!lat || !lon) {
                return false;
            }
            position = GeoPosition{*lat, *lon};
            after.remove_prefix(14);
            // Day and time of the report follow the position without the departure day.
            if (after.size() < 14 || !dayOfMonth(after.substr(0, 2)) || !timeOfDay(after.substr(2, 4)) ||
                !isIcao(after.substr(6, 4)) || !isIcao(after.substr(10, 4))) {
                return false;
            }
            record.day = dayOfMonth(after.substr(0, 2));
            record.reportTime = timeOfDay(after.substr(2, 4));
            after.remove_prefix(6);
        } else {
            if (after.size() < 16 || !dayOfMonth(after.substr(0, 2)) || !dayOfMonth(after.substr(2, 2)) ||
                !timeOfDay(after.substr(4, 4)) || !isIcao(after.substr(8, 4)) ||
                !isIcao(after.substr(12, 4))) {
                return false;
            }
            record.day = dayOfMonth(after.substr(2, 2));
            record.reportTime = timeOfDay(after.substr(4, 4));
            after.remove_prefix(8);
        }
        record.flight = flight;
        record.position = position;
        record.origin = airportRef(tables, after.substr(0, 4));
        record.destination = airportRef(tables, after.substr(4, 4));
        std::string_view tail = after.substr(8);
        while (!tail.empty() && (tail.front() == '\r' || tail.front() == '\n' || tail.front() == ' ')) {
            tail.remove_prefix(1);
        }
        eventTime(record) = leadingTime(tail);
        if (!eventTime(record)) {
            return false; // the time of the event is what the report is for
        }
        if (position && record.kind == DecodedKind::OffReport) {
            // "...1152****1958": the time of takeoff, then the estimated time of arrival.
            const std::string_view eta = tail.size() >= 12 ? tail.substr(8, 4) : std::string_view{};
            if (tail.substr(4, 4) == "****") {
                record.eta = timeOfDay(eta);
            }
        }
        return true;
    }
    // Compact form.
    const auto time = timeOfDay(rest.substr(0, 4));
    if (!time) {
        return false;
    }
    eventTime(record) = time;
    std::string_view tail = rest.substr(4);
    // The first run of capital letters that is four or eight long: one airport or two.
    std::size_t i = 0;
    while (i < tail.size()) {
        if (!isUpper(tail[i])) {
            ++i;
            continue;
        }
        std::size_t run = i;
        while (run < tail.size() && isUpper(tail[run])) {
            ++run;
        }
        const std::size_t length = run - i;
        if (length == 4 || length == 8) {
            const std::string_view first = tail.substr(i, 4);
            if (length == 8) {
                record.origin = airportRef(tables, first);
                record.destination = airportRef(tables, tail.substr(i + 4, 4));
                if (record.kind == DecodedKind::OffReport && run + 4 <= tail.size()) {
                    record.eta = timeOfDay(tail.substr(run, 4));
                }
            } else if (record.kind == DecodedKind::OutReport || record.kind == DecodedKind::OffReport) {
                record.origin = airportRef(tables, first);
            } else {
                record.destination = airportRef(tables, first);
            }
            const std::string_view after = tail.substr(run);
            if (startsWith(after, ".FOB")) {
                std::size_t end = 4;
                while (end < after.size() && isDigit(after[end])) {
                    ++end;
                }
                const std::string_view fuel = after.substr(4, end - 4);
                if (!fuel.empty() && fuel.size() <= 6) {
                    record.fuel = fuel;
                }
            }
            break;
        }
        if (length > 0 && i + length < tail.size() && !isDigit(tail[i + length]) && tail[i + length] != '.') {
            break; // free text: no airports follow
        }
        i = run;
    }
    return true;
}

// --- position reports of labels 10, 15, 16, 21, 44 ------------------------------------------------

// Label "10": "POS082150, N 3885,W 7841,---,308,26922,  51,22290,...": time, then latitude and
// longitude in degrees with two decimals, the altitude in feet as the eighth field.
bool decodeLabel10(DecodedRecord& record, std::string_view data) {
    if (!startsWith(data, "POS")) {
        return false;
    }
    const Pieces fields(data.substr(3), ',');
    const auto lat = stripBlanks(at(fields, 1));
    const auto lon = stripBlanks(at(fields, 2));
    const auto hundredths = [](std::string_view value, bool latitude) -> std::optional<double> {
        // "N 3885" is 38.85 degrees north; "W 7841" 78.41 degrees west.
        if (value.size() < 4) {
            return std::nullopt;
        }
        const int sign = hemisphere(value[0], latitude);
        const auto digits = paddedNumber(value.substr(1));
        const std::string_view raw = stripBlanks(value.substr(1));
        if (sign == 0 || !digits || raw.size() < 3 || raw.size() > (latitude ? 4u : 5u)) {
            return std::nullopt;
        }
        const double angle = *digits / 100.0;
        if (angle > (latitude ? 90.0 : 180.0)) {
            return std::nullopt;
        }
        return sign * angle;
    };
    const auto latitude = hundredths(lat, true);
    const auto longitude = hundredths(lon, false);
    if (!latitude || !longitude) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = GeoPosition{*latitude, *longitude};
    if (const auto time = timeOfDay(at(fields, 0)); time && time->second >= 0) {
        record.reportTime = time;
    }
    if (const auto altitude = number(stripBlanks(at(fields, 7))); altitude && *altitude <= 60000) {
        record.altitudeFeet = altitude;
    }
    return true;
}

// Label "15": "(2N39413W 73354--- 66349-43(Z": latitude and longitude in degrees and minutes in
// fixed columns, then the flight level in columns 22 to 24. Or "FST01EGKKKMCON373488W0756927...":
// origin, destination, latitude and longitude in degrees with four decimals.
bool decodeLabel15(DecodedRecord& record, const ReferenceTables& tables, std::string_view data) {
    if (startsWith(data, "(2") && data.size() >= 24) {
        const auto lat = minutesAngle(data.substr(2, 6), true, true);
        const auto lon = minutesAngle(data.substr(8, 7), false, true);
        if (!lat || !lon) {
            return false;
        }
        start(record, DecodedKind::PositionReport, "Position report");
        record.position = GeoPosition{*lat, *lon};
        if (const auto level = number(data.substr(21, 3))) {
            record.altitudeFeet = *level * 100;
        }
        return true;
    }
    if (startsWith(data, "FST01") && data.size() >= 28) {
        const std::string_view origin = data.substr(5, 4);
        const std::string_view destination = data.substr(9, 4);
        const auto latDigits = number(data.substr(14, 6));
        const auto lonDigits = number(data.substr(21, 7));
        const int latSign = hemisphere(data[13], true);
        const int lonSign = hemisphere(data[20], false);
        if (!isIcao(origin) || !isIcao(destination) || !latDigits || !lonDigits || latSign == 0 ||
            lonSign == 0 || *latDigits > 900000 || *lonDigits > 1800000) {
            return false;
        }
        start(record, DecodedKind::PositionReport, "Position report");
        record.position = GeoPosition{latSign * *latDigits / 10000.0, lonSign * *lonDigits / 10000.0};
        record.origin = airportRef(tables, origin);
        record.destination = airportRef(tables, destination);
        return true;
    }
    return false;
}

// Label "16": "N 44.203,W 86.546,31965,6, 290" or "N 28.177/W 96.055": position in decimal
// degrees, then the altitude in feet.
bool decodeLabel16(DecodedRecord& record, std::string_view data) {
    if (data.size() < 4 || (data[0] != 'N' && data[0] != 'S') || data[1] != ' ') {
        return false;
    }
    const auto separator = findEither(data, ',', '/');
    if (separator == std::string_view::npos) {
        return false;
    }
    const Pieces rest(data.substr(separator + 1), ',');
    const auto position = decimalPosition(data.substr(0, separator), at(rest, 0));
    if (!position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    if (const auto altitude = number(stripBlanks(at(rest, 1))); altitude && *altitude <= 60000) {
        record.altitudeFeet = altitude;
    }
    return true;
}

// Label "21": "POSN 39.841W 75.790, 220,184218,17222,22051,  34,- 4,204748,KTPA": position in
// decimal degrees, a field left out, time, altitude in feet, two fields left out, temperature,
// estimated time of arrival, destination.
bool decodeLabel21(DecodedRecord& record, const ReferenceTables& tables, std::string_view data) {
    if (!startsWith(data, "POS")) {
        return false;
    }
    const Pieces fields(data.substr(3), ',');
    const std::string_view first = at(fields, 0);
    const auto west = findEither(first, 'E', 'W');
    if (west == std::string_view::npos) {
        return false;
    }
    const auto position = decimalPosition(first.substr(0, west), first.substr(west));
    if (!position) {
        return false;
    }
    start(record, DecodedKind::PositionReport, "Position report");
    record.position = position;
    record.reportTime = timeOfDay(stripBlanks(at(fields, 2)));
    if (const auto altitude = number(stripBlanks(at(fields, 3))); altitude && *altitude <= 60000) {
        record.altitudeFeet = altitude;
    }
    std::string_view temperature = stripBlanks(at(fields, 6));
    if (!temperature.empty()) {
        const bool negative = temperature[0] == '-';
        const auto degrees = number(stripBlanks(negative ? temperature.substr(1) : temperature));
        if (degrees && *degrees <= 99) {
            record.temperatureCelsius = negative ? -*degrees : *degrees;
        }
    }
    record.eta = timeOfDay(stripBlanks(at(fields, 7)));
    if (isIcao(stripBlanks(at(fields, 8)))) {
        record.destination = airportRef(tables, stripBlanks(at(fields, 8)));
    }
    return true;
}

// Label "22": out/off/on/in reports as above, and "OFF02\r\nKBWI,KIND,1237,18.4": origin,
// destination, time of takeoff, fuel.
bool decodeLabel22(DecodedRecord& record, const ReferenceTables& tables, std::string_view data) {
    if (startsWith(data, "OFF02\r\n")) {
        const Pieces fields(data.substr(7), ',');
        if (!isIcao(at(fields, 0)) || !isIcao(at(fields, 1))) {
            return false;
        }
        const auto time = timeOfDay(at(fields, 2));
        if (!time) {
            return false;
        }
        start(record, DecodedKind::OffReport, "Takeoff report");
        record.origin = airportRef(tables, at(fields, 0));
        record.destination = airportRef(tables, at(fields, 1));
        record.offTime = time;
        return true;
    }
    return decodeOooi(record, tables, data);
}

// Label "44": "POS02,N38338W121179,GRD,KMHR,KPDX,0807,0003,0112,005.1" and the out/off/on/in
// forms "OFF02,...", "ON02,...", "IN02,...", "00ETA02,...": position, (flight level or GRD for a
// position report), origin, destination, month and day, the time of the event, then (takeoff
// and position reports) the estimated time of arrival, and the fuel on board.
bool decodeLabel44(DecodedRecord& record, const ReferenceTables& tables, std::string_view data) {
    const Pieces fields(data, ',');
    const std::string_view preamble = at(fields, 0);
    if (preamble == "POS02") {
        start(record, DecodedKind::PositionReport, "Position report");
    } else if (preamble == "OFF02") {
        start(record, DecodedKind::OffReport, "Takeoff report");
    } else if (preamble == "ON02") {
        start(record, DecodedKind::OnReport, "Landing report");
    } else if (preamble == "IN02") {
        start(record, DecodedKind::InReport, "In gate report");
    } else if (preamble == "00ETA02") {
        start(record, DecodedKind::ArrivalReport, "Arrival estimate");
    } else {
        return false;
    }
    std::string position(at(fields, 1));
    if (position.size() == 14 && position[6] == ' ') {
        position.erase(6, 1); // "N51112 E000516"
    }
    record.position = minutesPosition(position);
    if (!record.position) {
        return false;
    }
    std::size_t next = 2;
    if (record.kind == DecodedKind::PositionReport) {
        const std::string_view level = at(fields, 2);
        // "GRD" (on the ground) gives no altitude: the airport's elevation is not known here.
        if (const auto value = level.size() == 3 ? number(level) : std::nullopt) {
            record.altitudeFeet = *value * 100;
        }
        next = 3;
    }
    if (!isIcao(at(fields, next)) || !isIcao(at(fields, next + 1))) {
        return false;
    }
    record.origin = airportRef(tables, at(fields, next));
    record.destination = airportRef(tables, at(fields, next + 1));
    const auto time = timeOfDay(at(fields, next + 3));
    switch (record.kind) {
    case DecodedKind::OffReport:
        record.offTime = time;
        record.eta = timeOfDay(at(fields, next + 4));
        break;
    case DecodedKind::OnReport:
        record.onTime = time;
        break;
    case DecodedKind::InReport:
        record.inTime = time;
        break;
    case DecodedKind::ArrivalReport:
        record.eta = time;
        break;
    default:
        record.reportTime = time;
        record.eta = timeOfDay(at(fields, next + 4));
        break;
    }
    const bool withEta = record.kind == DecodedKind::OffReport || record.kind == DecodedKind::PositionReport;
    const std::string_view fuel = at(fields, next + (withEta ? 5 : 4));
    const auto fuelCharacter = [](char c) { return isDigit(c) || c == '.'; };
    if (!fuel.empty() && fuel.size() <= 7 && std::all_of(fuel.begin(), fuel.end(), fuelCharacter)) {
        record.fuel = fuel;
    }
    return true;
}

// --- the "Q" labels: out/off/on/in in fixed columns -----------------------------------------------

// What one "Q" label carries, in four-character columns: the letters say which value stands in
// column 0, 4, 8 (S origin, D destination, O out, F off, N on, I in, E estimated arrival, - none).
struct QLayout {
    char label;
    std::string_view columns;
    DecodedKind kind;
    std::string_view title;
};

constexpr std::array<QLayout, 12> kQLayouts{{
    {'A', "SO", DecodedKind::OutReport, "Out of gate report"},
    {'B', "SF", DecodedKind::OffReport, "Takeoff report"},
    {'C', "SN", DecodedKind::OnReport, "Landing report"},
    {'D', "SI", DecodedKind::InReport, "In gate report"},
    {'E', "SOD", DecodedKind::OutReport, "Out of gate report"},
    {'F', "SFD", DecodedKind::OffReport, "Takeoff report"},
    {'G', "SOI", DecodedKind::InReport, "Out and in report"},
    {'K', "SND", DecodedKind::OnReport, "Landing report"},
    {'P', "SDO", DecodedKind::OutReport, "Out of gate report"},
    {'Q', "SDF", DecodedKind::OffReport, "Takeoff report"},
    {'R', "SDN", DecodedKind::OnReport, "Landing report"},
    {'S', "SDI", DecodedKind::InReport, "In gate report"},
}};

bool decodeQ(DecodedRecord& record, const ReferenceTables& tables, char second, std::string_view data) {
    for (const QLayout& layout : kQLayouts) {
        if (layout.label != second) {
            continue;
        }
        if (data.size() < layout.columns.size() * 4) {
            return false;
        }
        start(record, layout.kind, layout.title);
        record.messageType = std::string("Q") + second;
        for (std::size_t i = 0; i < layout.columns.size(); ++i) {
            const std::string_view column = data.substr(i * 4, 4);
            const char what = layout.columns[i];
            if (what == 'S' || what == 'D') {
                if (!isIcao(column)) {
                    return false;
                }
                (what == 'S' ? record.origin : record.destination) = airportRef(tables, column);
                continue;
            }
            const auto time = timeOfDay(column);
            if (!time) {
                return false;
            }
            switch (what) {
            case 'O':
                record.outTime = time;
                break;
            case 'F':
                record.offTime = time;
                break;
            case 'N':
                record.onTime = time;
                break;
            default:
                record.inTime = time;
                break;
            }
        }
        return true;
    }
    return false;
}

// --- "5Z" airline messages ---------------------------------------------------------------------

// "/B3 ATLIAD 14 R1C ...", "/C3 IADDFW", "/ET EXP TIME       / KEWR KBNA 20 122559/EON 1336",
// "/TXT\r\nfree text": a type, then origin and destination (IATA pair or ICAO codes after "/ "),
// day, time, a runway after "R" and an estimated time on "/EON".
bool decode5Z(DecodedRecord& record, const ReferenceTables& tables, std::string_view data) {
    if (startsWith(data, "/TXT\r\n")) {
        start(record, DecodedKind::AirlineMessage, "Text message");
        record.messageType = "TXT";
        record.text = data.substr(6);
        return !record.text.empty();
    }
    if (data.size() < 5 || data[0] != '/' || !isAlnum(data[1]) || !isAlnum(data[2]) || data[3] != ' ') {
        return false;
    }
    const std::string_view type = data.substr(1, 2);
    std::string_view title = "Airline message";
    if (type == "B3") {
        title = "Departure clearance request";
    } else if (type == "C3") {
        title = "Off message";
    } else if (type == "ET") {
        title = "Expected time";
    }
    start(record, DecodedKind::AirlineMessage, title);
    record.messageType = type;
    std::string_view rest = data.substr(4);
    const auto marker = rest.find("/ ");
    const Pieces words(marker != std::string_view::npos ? rest.substr(marker + 2) : rest, ' ');
    std::size_t next = 0; // the word after the airports, day and time
    if (marker != std::string_view::npos) {
        if (!isIcao(at(words, 0)) || !isIcao(at(words, 1))) {
            return false;
        }
        record.origin = airportRef(tables, at(words, 0));
        record.destination = airportRef(tables, at(words, 1));
        record.day = dayOfMonth(at(words, 2));
        std::string_view time = at(words, 3);
        time = time.substr(0, time.find('/'));
        if (const auto t = timeOfDay(time); t && t->second >= 0) {
            record.reportTime = t;
        }
        const auto eon = rest.find("/EON ");
        if (eon != std::string_view::npos) {
            record.eta = timeOfDay(rest.substr(eon + 5, 4));
        }
        next = 4;
    } else {
        // Only these two types are known to start with the pair of IATA codes; in any other type
        // six letters may be a word.
        if (type != "B3" && type != "C3") {
            return false;
        }
        const std::string_view pair = at(words, 0);
        if (pair.size() != 6 || !isIata(pair.substr(0, 3)) || !isIata(pair.substr(3, 3))) {
            return false;
        }
        record.origin = airportRef(tables, pair.substr(0, 3));
        record.destination = airportRef(tables, pair.substr(3, 3));
        record.day = dayOfMonth(at(words, 1));
        next = 2;
    }
    {
        const std::string_view runway = at(words, next);
        if (runway.size() >= 2 && runway.size() <= 4 && runway[0] == 'R' && isDigit(runway[1]) &&
            allOf(runway.substr(1), isAlnum)) {
            record.arrivalRunway = runway.substr(1);
        }
    }
    return true;
}

// --- ":;" frequency change, "SA" media advisory ----------------------------------------------------

// ":;": the frequency the aircraft's radio changes to, in kHz ("131550" is 131.550 MHz), within
// the VHF air band.
bool decodeFrequency(DecodedRecord& record, std::string_view data) {
    const auto khz = data.size() == 6 ? number(data) : std::nullopt;
    if (!khz || *khz < 118000 || *khz > 137000) {
        return false;
    }
    start(record, DecodedKind::FrequencyChange, "Frequency change");
    record.frequencyKhz = khz;
    return true;
}

std::string_view linkName(char code) {
    switch (code) {
    case 'V':
        return "VHF ACARS";
    case 'S':
        return "SATCOM";
    case 'H':
        return "HF";
    case 'G':
        return "Globalstar SATCOM";
    case 'C':
        return "ICO SATCOM";
    case '2':
        return "VDL mode 2";
    case 'X':
        return "Inmarsat Aero";
    case 'I':
        return "Iridium SATCOM";
    default:
        return {};
    }
}

// "SA": "0EV123456V/text": version 0, link established (E) or lost (L), the link it concerns,
// the time, the links available now, then an optional free text after "/".
bool decodeMediaAdvisory(DecodedRecord& record, std::string_view data) {
    if (data.size() < 9 || data[0] != '0' || (data[1] != 'E' && data[1] != 'L')) {
        return false;
    }
    const std::string_view current = linkName(data[2]);
    const auto time = timeOfDay(data.substr(3, 6));
    if (current.empty() || !time) {
        return false;
    }
    start(record, DecodedKind::MediaAdvisory, "Media advisory");
    record.linkEstablished = data[1] == 'E';
    record.currentLink = current;
    record.reportTime = time;
    std::string_view rest = data.substr(9);
    const auto slash = rest.find('/');
    for (const char code : rest.substr(0, slash)) {
        const std::string_view name = linkName(code);
        if (name.empty()) {
            return false;
        }
        record.availableLinks.emplace_back(name);
    }
    if (slash != std::string_view::npos) {
        record.text = rest.substr(slash + 1);
    }
    return true;
}

} // namespace

namespace {

bool decodeInto(DecodedRecord& record, const ReferenceTables& tables, std::string_view Label,
                std::string_view Data) {
    if (Label.size() != 2 || Data.empty()) {
        return false;
    }
    const char first = Label[0];
    const char second = Label[1];
    if (first == 'H' && second == '1') {
        return decodeH1(record, tables, Data);
    }
    if (first == '1' && second >= '0' && second <= '4') {
        if (second == '0') {
            if (decodeLabel10(record, Data)) {
                return true;
            }
            record = DecodedRecord{};
        }
        return decodeOooi(record, tables, Data);
    }
    if (Label == "15") {
        return decodeLabel15(record, tables, Data);
    }
    if (Label == "16") {
        return decodeLabel16(record, Data);
    }
    if (Label == "21") {
        return decodeLabel21(record, tables, Data);
    }
    if (Label == "22") {
        return decodeLabel22(record, tables, Data);
    }
    if (Label == "44") {
        return decodeLabel44(record, tables, Data);
    }
    if (first == 'Q') {
        return decodeQ(record, tables, second, Data);
    }
    if (Label == "5Z") {
        return decode5Z(record, tables, Data);
    }
    if (Label == ":;") {
        return decodeFrequency(record, Data);
    }
    if (Label == "SA") {
        return decodeMediaAdvisory(record, Data);
    }
    return false;
}

// The labels this stage has decoders for; other messages cost no record at all.
bool hasDecoder(std::string_view Label) {
    if (Label.size() != 2) {
        return false;
    }
    const char first = Label[0];
    const char second = Label[1];
    return (first == 'H' && second == '1') || (first == '1' && second >= '0' && second <= '6') ||
           (first == '2' && (second == '1' || second == '2')) || Label == "44" ||
           (first == 'Q' && isUpper(second)) || Label == "5Z" || Label == ":;" || Label == "SA";
}

} // namespace

std::optional<DecodedRecord> DecodeExtended(const ReferenceTables& tables, std::string_view Label,
                                            std::string_view Data) {
    // One record, filled in place and returned without a copy.
    std::optional<DecodedRecord> result;
    if (hasDecoder(Label) && !Data.empty()) {
        result.emplace();
        if (!decodeInto(*result, tables, Label, Data)) {
            result.reset();
        }
    }
    return result;
}

std::optional<DecodedRecord> DecodeExtended(const ReferenceTables& tables, const AcarsMessage& message) {
    return DecodeExtended(tables, message.Label, message.Data);
}

std::optional<DecodedRecord> DecodeAfterDesign(const ReferenceTables& tables, const AcarsMessage& message,
                                               bool designHandled, bool ExtendedDecoding) {
    if (!ExtendedDecoding || designHandled) {
        return std::nullopt;
    }
    return DecodeExtended(tables, message.Label, message.Data);
}

} // namespace acars
