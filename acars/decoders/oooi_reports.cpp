// Labels "10" to "14" and "22": out of gate, takeoff, landing and in gate reports.
//
// Long form, the event's time on the next line or right after:
//   OUT01    ETH309/22220151HKJKHAAB\r\n0151 ...
//   preamble OUT01 (OUT, OFF, ONN, INN and a two-digit version), flight (right or left aligned
//   in blanks), "/", day of departure, day, time of the report, origin, destination, event time.
// With a position after the "/" (label "22"):
//   OFF02XA0000/N38568 W077261251152KIADEPRZ1152****1958
//   position (blanks for leading zeros), day, time, origin, destination, takeoff time, "****",
//   estimated time of arrival.
// Compact form:
//   OUT0105400525LSZHEGLL    event time, then the airports (origin and destination, or the
//   ONN011317EGJB            station of an on or in report), ".FOB" fuel on board
// As a list (label "22"):
//   OFF02\r\nKBWI,KIND,1237,18.4   origin, destination, takeoff time, fuel

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

#include <array>

namespace acars::decoders {

namespace {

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

bool longForm(const ReferenceTables& tables, DecodedRecord& record, std::string_view rest, std::size_t slash) {
    const std::string_view flight = text::stripBlanks(rest.substr(0, slash));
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
            !timeOfDay(after.substr(4, 4)) || !isIcao(after.substr(8, 4)) || !isIcao(after.substr(12, 4))) {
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

bool compactForm(const ReferenceTables& tables, DecodedRecord& record, std::string_view rest) {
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

} // namespace

bool decodeOooiReport(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view data = input.body;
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
        return longForm(input.tables, record, rest, slash);
    }
    return compactForm(input.tables, record, rest);
}

bool decodeOffList(const DecodeInput& input, DecodedRecord& record) {
    const Pieces fields(input.body.substr(7), ',');
    if (!isIcao(fields[0]) || !isIcao(fields[1])) {
        return false;
    }
    const auto time = timeOfDay(fields[2]);
    if (!time) {
        return false;
    }
    start(record, DecodedKind::OffReport, "Takeoff report");
    record.origin = airportRef(input.tables, fields[0]);
    record.destination = airportRef(input.tables, fields[1]);
    record.offTime = time;
    return true;
}

} // namespace acars::decoders
