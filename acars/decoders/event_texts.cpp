// Labels "13" to "18": event texts of the out/off/on/in system, a title line, then tagged values
// on further lines.
//
//   /13 OUT EVENT      / KSFO KEWR 12 231445/TIME 2314
//   /14 OFF EVENT      / KIAD EDDF 09 025055/TIME 0250\r\n/LOC +38.9603,-077.4595
//   /15 ON EVENT       / KCMH KSFO 12 044401/TIME 0444\r\n/LOC N373705,W1222208
//   /16 1ST PDOOR OPEN / KLAX KSEA 12 053340/TIME 0533\r\n/BR SET 0529\r\n/LOC S101043,W1530624
//   /17 POST RPT       / KIAD KSFO 12 034537/TIME 0343\r\n/FOB 0215/.../RWY 28R /...
//   /18 POST TIMES SECS/ KLAX KSEA 12 053340/IN TIME 0530/PDOOR 053340/...
//
//   "/" label, the event (OUT, OFF, ON, IN EVENT name the report's kind; others name an event of
//   their own), "/ " origin, destination, day, time of the report (hhmmss); then
//   TIME      the time of the event (hhmm)
//   IN TIME   the time in (hhmm, the blank may be missing)
//   LOC       the position: degrees, minutes and seconds, or signed decimal degrees; blank when
//             not known
//   FOB       fuel on board
//   RWY       runway
//   others    left out (doors, brakes, auto-land values)

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/dms_positions.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

#include <array>

namespace acars::decoders {

namespace {

struct EventKind {
    std::string_view event;
    DecodedKind kind;
    std::string_view title;
};

constexpr std::array<EventKind, 4> kEvents{{
    {"OUT EVENT", DecodedKind::OutReport, "Out of gate report"},
    {"OFF EVENT", DecodedKind::OffReport, "Takeoff report"},
    {"ON EVENT", DecodedKind::OnReport, "Landing report"},
    {"IN EVENT", DecodedKind::InReport, "In gate report"},
}};

std::optional<TimeOfDay>* eventTime(DecodedRecord& record) {
    switch (record.kind) {
    case DecodedKind::OutReport:
        return &record.outTime;
    case DecodedKind::OffReport:
        return &record.offTime;
    case DecodedKind::OnReport:
        return &record.onTime;
    case DecodedKind::InReport:
        return &record.inTime;
    default:
        return nullptr;
    }
}

// "+38.9603,-077.4595": signed decimal degrees.
std::optional<GeoPosition> signedDecimalPosition(std::string_view value) {
    const auto comma = value.find(',');
    if (comma == std::string_view::npos || value.empty()) {
        return std::nullopt;
    }
    std::string latitude(value.substr(0, comma));
    std::string longitude(value.substr(comma + 1));
    if (latitude.empty() || longitude.empty() || (latitude[0] != '+' && latitude[0] != '-') ||
        (longitude[0] != '+' && longitude[0] != '-')) {
        return std::nullopt;
    }
    latitude[0] = latitude[0] == '+' ? 'N' : 'S';
    longitude[0] = longitude[0] == '+' ? 'E' : 'W';
    return decimalPosition(latitude, longitude);
}

} // namespace

bool decodeEventText(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    // "/13 " then the event up to "/ ".
    if (body.size() < 5 || body.substr(1, 2) != input.label || body[3] != ' ') {
        return false;
    }
    const auto marker = body.find("/ ", 4);
    if (marker == std::string_view::npos) {
        return false;
    }
    const std::string_view event = text::stripBlanks(body.substr(4, marker - 4));
    std::string_view rest = body.substr(marker + 2);
    const auto slash = rest.find('/');
    const Pieces words(rest.substr(0, slash), ' ');
    if (event.empty() || !isIcao(words[0]) || !isIcao(words[1])) {
        return false;
    }
    const EventKind* kind = nullptr;
    for (const EventKind& candidate : kEvents) {
        if (event == candidate.event) {
            kind = &candidate;
        }
    }
    if (kind != nullptr) {
        start(record, kind->kind, kind->title);
    } else {
        start(record, DecodedKind::EventReport, "Event report");
        record.messageType = event;
    }
    record.origin = airportRef(input.tables, words[0]);
    record.destination = airportRef(input.tables, words[1]);
    record.day = dayOfMonth(words[2]);
    record.reportTime = timeOfDay(words[3]);
    if (slash == std::string_view::npos) {
        return true;
    }
    // The tagged values, across lines.
    std::string joined;
    for (const char c : rest.substr(slash + 1)) {
        if (c != '\r' && c != '\n') {
            joined += c;
        }
    }
    Tokens tags(joined, '/');
    for (std::string_view tag; tags.next(tag);) {
        if (startsWith(tag, "TIME ")) {
            if (auto* target = eventTime(record)) {
                *target = timeOfDay(text::stripBlanks(tag.substr(5)));
            } else {
                record.items.push_back({"event_time", "Event", std::string(text::stripBlanks(tag.substr(5))), false});
            }
        } else if (startsWith(tag, "IN TIME")) {
            record.inTime = timeOfDay(text::stripBlanks(tag.substr(7)));
        } else if (startsWith(tag, "LOC ")) {
            const std::string_view value = text::stripBlanks(tag.substr(4));
            record.position = dmsPosition(value);
            if (!record.position) {
                record.position = signedDecimalPosition(value);
            }
        } else if (startsWith(tag, "FOB ")) {
            const std::string_view fuel = text::stripBlanks(tag.substr(4));
            if (!fuel.empty() && fuel.size() <= 6 && allOf(fuel, isDigit)) {
                record.fuel = fuel;
            }
        } else if (startsWith(tag, "RWY ")) {
            const std::string_view runway = text::stripBlanks(tag.substr(4));
            if (runway.size() >= 2 && runway.size() <= 3 && isDigit(runway[0]) && isDigit(runway[1])) {
                record.arrivalRunway = runway;
            }
        }
    }
    if (kind != nullptr && !*eventTime(record)) {
        record.partialReason = "the time of the event is missing or out of range";
    }
    return true;
}

} // namespace acars::decoders
