// Label "H1", IMI "FPN": the flight plan of the flight management computer, and the route
// elements that other reports carry ("/RP:..." in a progress report).
//
//   FPN/FNAAL1956/RP:DA:KPHL:AA:KPHX:CR:PHLPHX61:R:27L(26O):D:PHL3:A:EAGUL6.ZUN:AP:ILS26..AIR,...
//   FPNEEE6   no element at all: an empty flight plan (only its checksum follows the IMI)
//
//   elements FN (flight), TS (timestamp) and the others of fmc_elements.cpp
//   Rx   a route element: "RP" planned, "RI" inactive, "RA" alternate, "RF" filed, "RM" modified,
//        "RS" secondary; key and value pairs separated by colons:
//          DA  origin (a route may follow it after ".")
//          AA  destination (likewise)
//          CR  company route (a route may follow it after "."; a runway in parentheses may be
//              glued to its name)
//          R   runways: departure, arrival in parentheses
//          D   departure procedure (a route may follow it after "..")
//          A   arrival procedure
//          AP  approach procedure (a route may follow it after "..")
//          F   route
//          WS  step climb at a fix (left out); the route goes on after ".."
//        "RF" without pairs: the fixes of the route, each after a "."
//
// A route: fixes joined by ".." (direct) or by "." airway "." (along an airway); a fix may carry
// its position after a comma ("AIR,N40010W080490").
//
// The alternate route's airports are the alternate's, not the flight's: they go to a group of
// their own and never into the flight's origin and destination.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/fmc_elements.h"
#include "acars/text_utils.h"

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

void appendRoute(std::vector<Waypoint>& route, std::string_view value) {
    auto more = readRoute(value);
    route.insert(route.end(), more.begin(), more.end());
}

// One route element's fields before they go to the record (or to the alternate's group).
struct RouteElement {
    std::optional<AirportRef> origin;
    std::optional<AirportRef> destination;
    std::string companyRoute;
    std::string companyRouteRunway;
    std::string departureRunway;
    std::string arrivalRunway;
    std::string departureProcedure;
    std::string arrivalProcedure;
    std::string approachProcedure;
    std::vector<Waypoint> route;
};

void readPairs(const ReferenceTables& tables, RouteElement& element, std::string_view pairsText) {
    Tokens pairs(pairsText, ':');
    for (std::string_view key, item; pairs.next(key) && pairs.next(item);) {
        if (key == "DA" || key == "AA") {
            const std::string_view code = item.substr(0, 4);
            if (!isIcao(code)) {
                continue;
            }
            (key == "DA" ? element.origin : element.destination) = airportRef(tables, code);
            if (item.size() > 4 && item[4] == '.') {
                appendRoute(element.route, text::stripBlanks(item.substr(4)));
            }
        } else if (key == "CR") {
            const auto dot = item.find('.');
            std::string_view name = item.substr(0, dot);
            // "KORDKLAX(28L)": a runway glued to the route's name. Samples put it at either end
            // (17L of "EWRDFW01" is Dallas's, 28L of "KORDKLAX" Chicago's), so it is kept as the
            // route's runway without saying which.
            const auto open = name.find('(');
            if (open != std::string_view::npos && name.back() == ')') {
                element.companyRouteRunway = name.substr(open + 1, name.size() - open - 2);
                name = name.substr(0, open);
            }
            element.companyRoute = name;
            if (dot != std::string_view::npos) {
                appendRoute(element.route, item.substr(dot));
            }
        } else if (key == "R") {
            const auto open = item.find('(');
            element.departureRunway = item.substr(0, open);
            if (open != std::string_view::npos && item.back() == ')') {
                element.arrivalRunway = item.substr(open + 1, item.size() - open - 2);
            }
        } else if (key == "D") {
            // "ADRI1F..IRLEP.A574..PJG": the procedure, then a route after "..".
            const auto direct = item.find("..");
            element.departureProcedure = item.substr(0, direct);
            if (direct != std::string_view::npos) {
                appendRoute(element.route, item.substr(direct));
            }
        } else if (key == "WS") {
            // "N61000W030000,370..N61000W040000..": a step climb at a fix (left out), then the
            // route goes on.
            const auto direct = item.find("..");
            if (direct != std::string_view::npos) {
                appendRoute(element.route, item.substr(direct));
            }
        } else if (key == "A") {
            element.arrivalProcedure = item;
        } else if (key == "AP") {
            const auto direct = item.find("..");
            element.approachProcedure = item.substr(0, direct);
            if (direct != std::string_view::npos) {
                appendRoute(element.route, item.substr(direct));
            }
        } else if (key == "F") {
            appendRoute(element.route, item);
        }
    }
}

std::string routeText(const std::vector<Waypoint>& route) {
    std::string text;
    for (const Waypoint& fix : route) {
        if (!text.empty()) {
            text += ' ';
        }
        if (!fix.airway.empty()) {
            text += fix.airway;
            text += ' ';
        }
        text += fix.name.empty() ? "(position)" : fix.name;
    }
    return text;
}

void toAlternateGroup(DecodedRecord& record, RouteElement&& element) {
    DecodedGroup group{"alternate_route", "Alternate route", {}};
    if (element.origin) {
        group.items.push_back({"origin", "Departure", element.origin->code, false});
    }
    if (element.destination) {
        group.items.push_back({"destination", "Arrival", element.destination->code, false});
    }
    if (!element.companyRoute.empty()) {
        group.items.push_back({"company_route", "Company", element.companyRoute, false});
    }
    if (!element.route.empty()) {
        group.items.push_back({"route", "Route", routeText(element.route), false});
    }
    if (!group.items.empty()) {
        record.groups.push_back(std::move(group));
    }
}

template <typename T> void keep(T& target, T&& value) {
    if (!value.empty()) {
        target = std::move(value);
    }
}

void toRecord(DecodedRecord& record, RouteElement&& element) {
    if (element.origin) {
        record.origin = std::move(element.origin);
    }
    if (element.destination) {
        record.destination = std::move(element.destination);
    }
    keep(record.companyRoute, std::move(element.companyRoute));
    if (!element.companyRouteRunway.empty()) {
        record.items.push_back({"company_route_runway", "Route rwy", element.companyRouteRunway, false});
    }
    keep(record.departureRunway, std::move(element.departureRunway));
    keep(record.arrivalRunway, std::move(element.arrivalRunway));
    keep(record.departureProcedure, std::move(element.departureProcedure));
    keep(record.arrivalProcedure, std::move(element.arrivalProcedure));
    keep(record.approachProcedure, std::move(element.approachProcedure));
    record.route.insert(record.route.end(), element.route.begin(), element.route.end());
}

} // namespace

bool readRouteElement(const DecodeInput& input, DecodedRecord& record, std::string_view value,
                      char routeKind) {
    RouteElement element;
    if (!value.empty() && value.front() == ':') {
        readPairs(input.tables, element, value.substr(1));
    } else if (routeKind == 'F') {
        // "RFSCOOB.KEMPR.ECG": the fixes alone.
        Tokens fixes(value, '.');
        for (std::string_view fix; fixes.next(fix);) {
            if (!fix.empty()) {
                element.route.push_back(Waypoint{std::string(fix), {}, {}, {}, {}, {}});
            }
        }
    } else {
        return false;
    }
    if (!element.origin && !element.destination && element.route.empty()) {
        return false;
    }
    if (routeKind == 'A') {
        toAlternateGroup(record, std::move(element));
        return true;
    }
    switch (routeKind) {
    case 'P':
        record.routeStatus = "planned";
        break;
    case 'I':
        record.routeStatus = "inactive";
        break;
    case 'F':
        record.routeStatus = "filed";
        break;
    case 'M':
        record.routeStatus = "modified";
        break;
    default:
        record.routeStatus = "secondary";
        break;
    }
    toRecord(record, std::move(element));
    return true;
}

bool decodeFmcFlightPlan(const DecodeInput& input, DecodedRecord& record) {
    start(record, DecodedKind::FlightPlan, "Flight plan");
    readFmcElements(input, record, input.body.substr(4));
    return record.origin || record.destination || !record.route.empty();
}

// "FPN" and its checksum alone: the computer's flight plan holds nothing yet.
bool decodeFmcEmptyFlightPlan(const DecodeInput& input, DecodedRecord& record) {
    // Nothing but the checksum after the IMI (a damaged text cut back to "FPN" is not one).
    const std::string_view data = input.data;
    if (input.body != "FPN" || data.size() < 7 || data.substr(data.size() - 7, 3) != "FPN") {
        return false;
    }
    start(record, DecodedKind::FlightPlan, "Flight plan, empty");
    return true;
}

} // namespace acars::decoders
