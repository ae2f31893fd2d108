// The two forms of a DecodedRecord: the summary text in the style of the design's summaries and
// the JSON object for the feed.

#include "acars/extended_decoding.h"
#include "acars/message_outputs.h"
#include "acars/reference_lookup.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace acars {

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string_view kindName(DecodedKind kind) {
    switch (kind) {
    case DecodedKind::PositionReport:
        return "position_report";
    case DecodedKind::PositionRequest:
        return "position_request";
    case DecodedKind::ProgressReport:
        return "progress_report";
    case DecodedKind::PerformanceReport:
        return "performance_report";
    case DecodedKind::FlightPlan:
        return "flight_plan";
    case DecodedKind::AtsApplication:
        return "arinc622";
    case DecodedKind::OutReport:
        return "out_report";
    case DecodedKind::OffReport:
        return "off_report";
    case DecodedKind::OnReport:
        return "on_report";
    case DecodedKind::InReport:
        return "in_report";
    case DecodedKind::ArrivalReport:
        return "arrival_estimate";
    case DecodedKind::FrequencyChange:
        return "frequency_change";
    case DecodedKind::MediaAdvisory:
        return "media_advisory";
    case DecodedKind::AirlineMessage:
        return "airline_message";
    case DecodedKind::ScheduleLines:
        return "schedule";
    case DecodedKind::GroundStationSquitter:
        return "ground_station_squitter";
    case DecodedKind::AtisRequest:
        return "atis_request";
    case DecodedKind::WeatherReport:
        return "weather_report";
    case DecodedKind::EventReport:
        return "event_report";
    case DecodedKind::LoadInformation:
        return "load_information";
    case DecodedKind::FaultReport:
        return "fault_report";
    case DecodedKind::Rejection:
        return "rejection";
    case DecodedKind::Response:
        return "response";
    case DecodedKind::Request:
        return "request";
    }
    return "unknown";
}

void appendInt(std::string& out, long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// A decimal number with a fixed count of decimals (at most 6), rounded half away from zero.
void appendFixed(std::string& out, double value, int decimals) {
    static constexpr std::array<long long, 7> kScale{1, 10, 100, 1000, 10000, 100000, 1000000};
    const long long scale = kScale[static_cast<std::size_t>(decimals)];
    const long long scaled = std::llround(std::fabs(value) * static_cast<double>(scale));
    if (value < 0 && scaled != 0) {
        out += '-';
    }
    appendInt(out, scaled / scale);
    out += '.';
    char digits[8];
    long long fraction = scaled % scale;
    for (int i = decimals - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    out.append(digits, static_cast<std::size_t>(decimals));
}

void appendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

void appendTime(std::string& out, const TimeOfDay& time) {
    appendTwoDigits(out, time.hour);
    out += ':';
    appendTwoDigits(out, time.minute);
    if (time.second >= 0) {
        out += ':';
        appendTwoDigits(out, time.second);
    }
}

// "43.520 N 123.290 W": degrees with three decimals (about 100 m) and the hemisphere.
void appendPosition(std::string& out, const GeoPosition& position) {
    appendFixed(out, std::fabs(position.latitude), 3);
    out += position.latitude < 0 ? " S " : " N ";
    appendFixed(out, std::fabs(position.longitude), 3);
    out += position.longitude < 0 ? " W" : " E";
}

// --- summary -----------------------------------------------------------------------------------

// One line: a blank, the caption and its colon in ten characters, a blank, the value. So
// " Departure: " and " Mode:      " line up as the design's summaries do.
void startLine(std::string& out, std::string_view caption) {
    char start[16] = " ";
    std::size_t length = 1;
    for (const char c : caption.substr(0, 12)) {
        start[length++] = c;
    }
    start[length++] = ':';
    while (length < 11) {
        start[length++] = ' ';
    }
    start[length++] = ' ';
    out.append(start, length);
}

void line(std::string& out, std::string_view caption, std::string_view value) {
    startLine(out, caption);
    out += value;
    out += kCrLf;
}

void itemLine(std::string& out, const DecodedItem& item) {
    startLine(out, item.caption);
    out += item.text;
    if (!item.unit.empty()) {
        out += ' ';
        out += item.unit;
    }
    out += kCrLf;
}

void timeLine(std::string& out, std::string_view caption, const std::optional<TimeOfDay>& time) {
    if (time) {
        startLine(out, caption);
        appendTime(out, *time);
        out += kCrLf;
    }
}

void airportLine(std::string& out, std::string_view caption, const std::optional<AirportRef>& airport) {
    if (airport) {
        startLine(out, caption);
        out += airport->code;
        out += ' ';
        if (!airport->name.empty()) {
            // The summary lines the names up as the design's summaries do.
            appendAirportForDisplay(out, AirportName{airport->name, airport->country});
        }
        out += kCrLf;
    }
}

void waypointText(std::string& out, const Waypoint& point) {
    out += point.name;
    if (point.position) {
        if (!point.name.empty()) {
            out += ' ';
        }
        appendPosition(out, *point.position);
    }
    if (point.bearing && point.distanceTenthsNm) {
        out += ' ';
        appendInt(out, *point.bearing);
        out += " deg ";
        appendInt(out, *point.distanceTenthsNm / 10);
        out += '.';
        appendInt(out, *point.distanceTenthsNm % 10);
        out += " NM";
    }
}

} // namespace

void appendDecodedSummary(std::string& out, const DecodedRecord& r) {
    out += r.title;
    out += kCrLf;
    if (!r.sublabel.empty()) {
        line(out, "Sublabel", r.sublabel);
    }
    if (!r.messageType.empty() && r.kind == DecodedKind::AirlineMessage) {
        line(out, "Type", r.messageType);
    }
    if (!r.flight.empty()) {
        line(out, "Flight", r.flight);
    }
    if (r.position) {
        startLine(out, "Position");
        appendPosition(out, *r.position);
        out += kCrLf;
    }
    if (r.altitudeFeet) {
        startLine(out, "Altitude");
        appendInt(out, *r.altitudeFeet);
        out += " ft";
        out += kCrLf;
    }
    const std::array<std::pair<std::string_view, const std::optional<Waypoint>*>, 3> fixes{
        {{"Over", &r.fixPassed}, {"Next", &r.nextFix}, {"Then", &r.fixAfter}}};
    for (const auto& [caption, fix] : fixes) {
        if (!*fix) {
            continue;
        }
        startLine(out, caption);
        waypointText(out, **fix);
        if ((*fix)->time) {
            out += " at ";
            appendTime(out, *(*fix)->time);
        }
        out += kCrLf;
    }
    if (r.temperatureCelsius) {
        startLine(out, "Temp");
        appendInt(out, *r.temperatureCelsius);
        out += " C";
        out += kCrLf;
    }
    if (r.windDirection && r.windSpeedKnots) {
        startLine(out, "Wind");
        appendInt(out, *r.windDirection);
        out += " deg ";
        appendInt(out, *r.windSpeedKnots);
        out += " kt";
        out += kCrLf;
    }
    if (r.groundSpeedKnots) {
        startLine(out, "Speed");
        appendInt(out, *r.groundSpeedKnots);
        out += " kt";
        out += kCrLf;
    }
    if (r.day) {
        startLine(out, "Day");
        appendTwoDigits(out, *r.day);
        out += kCrLf;
    }
    timeLine(out, "Time", r.reportTime);
    airportLine(out, "Departure", r.origin);
    airportLine(out, "Arrival", r.destination);
    timeLine(out, "Out", r.outTime);
    timeLine(out, "Off", r.offTime);
    timeLine(out, "On", r.onTime);
    timeLine(out, "In", r.inTime);
    timeLine(out, "ETA", r.eta);
    if (!r.departureRunway.empty()) {
        line(out, "Takeoff", r.departureRunway);
    }
    if (!r.arrivalRunway.empty()) {
        line(out, "Runway", r.arrivalRunway);
    }
    if (!r.fuel.empty()) {
        line(out, "Fuel", r.fuel);
    }
    if (!r.routeStatus.empty()) {
        line(out, "Status", r.routeStatus);
    }
    if (!r.companyRoute.empty()) {
        line(out, "Company", r.companyRoute);
    }
    if (!r.departureProcedure.empty()) {
        line(out, "SID", r.departureProcedure);
    }
    if (!r.arrivalProcedure.empty()) {
        line(out, "STAR", r.arrivalProcedure);
    }
    if (!r.approachProcedure.empty()) {
        line(out, "Approach", r.approachProcedure);
    }
    if (!r.route.empty()) {
        startLine(out, "Route");
        bool first = true;
        for (const Waypoint& point : r.route) {
            if (!first) {
                out += ' ';
            }
            if (!point.airway.empty()) {
                out += point.airway;
                out += ' ';
            }
            waypointText(out, point);
            first = false;
        }
        out += kCrLf;
    }
    if (r.frequencyKhz) {
        startLine(out, "Frequency");
        appendFixed(out, *r.frequencyKhz / 1000.0, 3);
        out += " MHz";
        out += kCrLf;
    }
    if (r.kind == DecodedKind::MediaAdvisory) {
        startLine(out, "Link");
        out += r.currentLink;
        out += r.linkEstablished ? " established" : " lost";
        out += kCrLf;
        startLine(out, "Available");
        for (std::size_t i = 0; i < r.availableLinks.size(); ++i) {
            if (i > 0) {
                out += ", ";
            }
            out += r.availableLinks[i];
        }
        out += kCrLf;
    }
    if (!r.text.empty()) {
        line(out, "Text", r.text);
    }
    if (!r.partialReason.empty()) {
        line(out, "Partial", r.partialReason);
    }
    for (const DecodedItem& item : r.items) {
        itemLine(out, item);
    }
    for (const DecodedGroup& group : r.groups) {
        out += group.title;
        out += kCrLf;
        for (const DecodedItem& item : group.items) {
            itemLine(out, item);
        }
    }
}

std::string FormatDecodedSummary(const DecodedRecord& record) {
    std::string out;
    out.reserve(256);
    appendDecodedSummary(out, record);
    return out;
}

// --- JSON --------------------------------------------------------------------------------------

namespace {

// A JSON string of 8-bit card text: quotes, backslashes and control characters escaped; the runs
// between them go through the station's one Latin-1 to UTF-8 conversion.
void appendJsonString(std::string& out, std::string_view latin1) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < latin1.size(); ++i) {
        const char c = latin1[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c != '"' && c != '\\' && byte >= 0x20) {
            continue;
        }
        appendLatin1AsUtf8(out, latin1.substr(runStart, i - runStart));
        runStart = i + 1;
        if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += '\\';
            out += c;
        }
    }
    appendLatin1AsUtf8(out, latin1.substr(runStart));
    out += '"';
}

class JsonObject {
public:
    explicit JsonObject(std::string& out) : m_out(out) { m_out += '{'; }
    ~JsonObject() { m_out += '}'; }
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;

    std::string& key(std::string_view name) {
        if (!m_first) {
            m_out += ',';
        }
        m_first = false;
        appendJsonString(m_out, name);
        m_out += ':';
        return m_out;
    }
    void text(std::string_view name, std::string_view value) {
        if (!value.empty()) {
            appendJsonString(key(name), value);
        }
    }
    void integer(std::string_view name, const std::optional<int>& value) {
        if (value) {
            appendInt(key(name), *value);
        }
    }
    void time(std::string_view name, const std::optional<TimeOfDay>& value) {
        if (value) {
            std::string& out = key(name);
            out += '"';
            appendTime(out, *value);
            out += '"';
        }
    }

private:
    std::string& m_out;
    bool m_first = true;
};

void appendJsonPosition(std::string& out, const GeoPosition& position) {
    JsonObject object(out);
    appendFixed(object.key("latitude"), position.latitude, 5);
    appendFixed(object.key("longitude"), position.longitude, 5);
}

void appendJsonAirport(std::string& out, const AirportRef& airport) {
    JsonObject object(out);
    object.text("code", airport.code);
    object.text("name", airport.name);
    object.text("country", airport.country);
}

void appendJsonWaypoint(std::string& out, const Waypoint& point) {
    JsonObject object(out);
    object.text("name", point.name);
    object.text("airway", point.airway);
    if (point.position) {
        appendJsonPosition(object.key("position"), *point.position);
    }
    object.time("time", point.time);
    object.integer("bearing_deg", point.bearing);
    if (point.distanceTenthsNm) {
        appendFixed(object.key("distance_nm"), *point.distanceTenthsNm / 10.0, 1);
    }
}

// -?digits(.digits)?: the numbers decoders write; anything else goes out as a string.
bool isPlainNumber(std::string_view text) {
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    if (i == first || (text[first] == '0' && i - first > 1)) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        const std::size_t point = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        if (i == point) {
            return false;
        }
    }
    return i == text.size();
}

void appendJsonItems(JsonObject& object, const std::vector<DecodedItem>& items) {
    for (const DecodedItem& item : items) {
        if (item.number && isPlainNumber(item.text)) {
            object.key(item.key) += item.text;
        } else {
            appendJsonString(object.key(item.key), item.text);
        }
    }
}

void appendJsonWaypoints(std::string& out, const std::vector<Waypoint>& points) {
    out += '[';
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendJsonWaypoint(out, points[i]);
    }
    out += ']';
}

} // namespace

std::string FormatDecodedJson(const DecodedRecord& r) {
    std::string out;
    out.reserve(256);
    {
        JsonObject object(out);
        object.text("type", kindName(r.kind));
        object.text("title", r.title);
        object.text("sublabel", r.sublabel);
        object.text("message_type", r.messageType);
        object.text("flight", r.flight);
        if (r.position) {
            appendJsonPosition(object.key("position"), *r.position);
        }
        object.integer("altitude_ft", r.altitudeFeet);
        object.integer("temperature_c", r.temperatureCelsius);
        object.integer("wind_direction_deg", r.windDirection);
        object.integer("wind_speed_kt", r.windSpeedKnots);
        object.integer("ground_speed_kt", r.groundSpeedKnots);
        object.text("fuel", r.fuel);
        object.integer("day", r.day);
        object.time("report_time", r.reportTime);
        object.time("out_time", r.outTime);
        object.time("off_time", r.offTime);
        object.time("on_time", r.onTime);
        object.time("in_time", r.inTime);
        object.time("eta", r.eta);
        if (r.origin) {
            appendJsonAirport(object.key("origin"), *r.origin);
        }
        if (r.destination) {
            appendJsonAirport(object.key("destination"), *r.destination);
        }
        object.text("departure_runway", r.departureRunway);
        object.text("arrival_runway", r.arrivalRunway);
        if (r.fixPassed) {
            appendJsonWaypoint(object.key("fix_passed"), *r.fixPassed);
        }
        if (r.nextFix) {
            appendJsonWaypoint(object.key("next_fix"), *r.nextFix);
        }
        if (r.fixAfter) {
            appendJsonWaypoint(object.key("fix_after"), *r.fixAfter);
        }
        object.text("route_status", r.routeStatus);
        object.text("company_route", r.companyRoute);
        object.text("departure_procedure", r.departureProcedure);
        object.text("arrival_procedure", r.arrivalProcedure);
        object.text("approach_procedure", r.approachProcedure);
        if (!r.route.empty()) {
            appendJsonWaypoints(object.key("route"), r.route);
        }
        object.integer("frequency_khz", r.frequencyKhz);
        if (r.kind == DecodedKind::MediaAdvisory) {
            object.key("link_established") += r.linkEstablished ? "true" : "false";
            object.text("current_link", r.currentLink);
            std::string& links = object.key("available_links");
            links += '[';
            for (std::size_t i = 0; i < r.availableLinks.size(); ++i) {
                if (i > 0) {
                    links += ',';
                }
                appendJsonString(links, r.availableLinks[i]);
            }
            links += ']';
        }
        object.text("text", r.text);
        if (r.checksum != ChecksumState::NotCarried) {
            object.text("checksum", r.checksum == ChecksumState::Verified ? "verified" : "failed");
            object.text("checksum_algorithm", r.checksumAlgorithm);
        }
        if (!r.partialReason.empty()) {
            object.key("partial") += "true";
            object.text("partial_reason", r.partialReason);
        }
        appendJsonItems(object, r.items);
        if (!r.groups.empty()) {
            std::string& groups = object.key("groups");
            groups += '[';
            for (std::size_t i = 0; i < r.groups.size(); ++i) {
                if (i > 0) {
                    groups += ',';
                }
                JsonObject group(groups);
                group.text("type", r.groups[i].key);
                group.text("title", r.groups[i].title);
                appendJsonItems(group, r.groups[i].items);
            }
            groups += ']';
        }
    }
    return out;
}

std::string FormatLogBlock(const AcarsMessage& message, std::string_view DecodedText,
                           const std::optional<DecodedRecord>& extended) {
    if (!DecodedText.empty() || !extended) {
        return FormatLogBlock(message, DecodedText);
    }
    return FormatLogBlock(message, FormatDecodedSummary(*extended));
}

} // namespace acars
