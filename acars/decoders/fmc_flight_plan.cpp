// Label "H1", preamble "FPN": the flight plan of the flight management computer.
//
//   FPN/FNAAL1956/RP:DA:KPHL:AA:KPHX:CR:PHLPHX61:R:27L(26O):D:PHL3:A:EAGUL6.ZUN:AP:ILS26..AIR,...
//
//   FN   flight number
//   TS   timestamp
//   Rx:  a route element: "RP" planned, "RI" inactive, others; key and value pairs separated by
//        colons:
//          DA  origin (a route may follow it after ".")
//          AA  destination (likewise)
//          CR  company route (a route may follow it after ".")
//          R   runways: departure, arrival in parentheses
//          D   departure procedure
//          A   arrival procedure
//          AP  approach procedure (a route may follow it after "..")
//          F   route
//
// A route: fixes joined by ".." (direct) or by "." airway "." (along an airway); a fix may carry
// its position after a comma ("AIR,N40010W080490").

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

#include <algorithm>
#include <utility>

namespace acars::decoders {

namespace {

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

void appendRoute(DecodedRecord& record, std::string_view value) {
    auto more = readRoute(value);
    record.route.insert(record.route.end(), more.begin(), more.end());
}

} // namespace

bool decodeFmcFlightPlan(const DecodeInput& input, DecodedRecord& record) {
    start(record, DecodedKind::FlightPlan, "Flight plan");
    bool hasRoute = false;
    Tokens elements(input.body.substr(4), '/');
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
                (key == "DA" ? record.origin : record.destination) = airportRef(input.tables, code);
                if (item.size() > 4 && item[4] == '.') {
                    appendRoute(record, text::stripBlanks(item.substr(4)));
                }
            } else if (key == "CR") {
                const auto dot = item.find('.');
                record.companyRoute = item.substr(0, dot);
                if (dot != std::string_view::npos) {
                    appendRoute(record, item.substr(dot));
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
                    appendRoute(record, item.substr(direct));
                }
            } else if (key == "F") {
                appendRoute(record, item);
            }
        }
    }
    return hasRoute && (record.origin || record.destination || !record.route.empty());
}

} // namespace acars::decoders
