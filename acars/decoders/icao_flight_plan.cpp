// ICAO flight plans (the ATS "FPL" message) sent to the aircraft under label "1M":
//
//   (FPL-UAL123-IS-B789/H-SDE2E3FGHIJ1J5M1RWXYZ/LB1D1-KSFO0100-N0487F370 DCT PORTE J584 ENI DCT
//   -KLAX0055 KONT-PBN/A1B1C1D1L1 DOF/260311 REG/N22992)
//
// Between "(FPL-" and ")", fields separated by "-" (line ends count as blanks):
//   7  aircraft identification (the flight)
//   8  flight rules (I IFR, V VFR, Y IFR then VFR, Z VFR then IFR) and type of flight
//   9  [number] aircraft type "/" wake turbulence category
//   10 equipment "/" surveillance equipment (left out)
//   13 departure aerodrome and estimated off-block time (hhmm)
//   15 cruising speed (N knots, K km/h, M Mach) and level (F flight level, S, A, M), then the
//      route: points, and the airways (or DCT, direct) that lead to them
//   16 destination aerodrome and total estimated elapsed time (hhmm), then alternates
//   18 other information, "KEY/value" items: REG the registration, DOF the date of flight
//      (yymmdd, its day is read); the others are left out.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/label_fields.h"
#include "acars/text_utils.h"

#include <string>

namespace acars::decoders {

namespace {

// An airway designator ("J584", "UL9", "Q100") or DCT: letters, then digits, then at most a
// letter. Points are letters only (navaids, fixes) or coordinates, which start with digits.
bool isAirway(std::string_view token) {
    if (token == "DCT") {
        return true;
    }
    std::size_t i = 0;
    while (i < token.size() && isUpper(token[i])) {
        ++i;
    }
    const std::size_t letters = i;
    while (i < token.size() && isDigit(token[i])) {
        ++i;
    }
    const std::size_t digits = i - letters;
    if (i < token.size() && isUpper(token[i])) {
        ++i;
    }
    return letters >= 1 && letters <= 2 && digits >= 1 && digits <= 3 && i == token.size();
}

bool isSpeed(std::string_view value) {
    return value.size() >= 4 && value.size() <= 5 &&
           (value[0] == 'N' || value[0] == 'K' || value[0] == 'M') && allOf(value.substr(1), isDigit);
}

std::string_view flightRules(char rules) {
    switch (rules) {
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

// "N0487F370 DCT PORTE J584 ENI DCT": speed, level and route.
bool readCruiseAndRoute(std::string_view field, DecodedRecord& record) {
    Tokens tokens(field, ' ');
    std::string_view token;
    while (tokens.next(token) && token.empty()) {
    }
    // The speed has 4 or 5 characters; the level follows at once ("F370", "S1130", "A045", "VFR").
    std::size_t speedLength = 0;
    for (std::size_t length = 5; length >= 4; --length) {
        if (token.size() > length && isSpeed(token.substr(0, length)) && !isDigit(token[length])) {
            speedLength = length;
            break;
        }
    }
    if (speedLength == 0) {
        return false;
    }
    addItem(record, "cruise_speed", "Speed", std::string(token.substr(0, speedLength)));
    addItem(record, "cruise_level", "Level", std::string(token.substr(speedLength)));
    std::string_view airway;
    while (tokens.next(token)) {
        if (token.empty()) {
            continue;
        }
        if (isAirway(token)) {
            airway = token;
            continue;
        }
        Waypoint point;
        point.name = token.substr(0, token.find('/')); // "ENI/N0480F390": a change of speed and level
        point.airway = airway;
        record.route.push_back(std::move(point));
        airway = {};
    }
    return true;
}

} // namespace

bool decodeIcaoFlightPlan(const DecodeInput& input, DecodedRecord& record) {
    const auto open = input.body.find("(FPL-");
    const auto close = open == std::string_view::npos ? open : input.body.find(')', open);
    if (close == std::string_view::npos) {
        return false;
    }
    std::string inner(input.body.substr(open + 5, close - open - 5));
    for (char& c : inner) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    const Pieces fields(inner, '-');
    const std::string_view callsign = text::stripBlanks(fields[0]);
    const std::string_view rules = text::stripBlanks(fields[1]);
    const std::string_view aircraft = text::stripBlanks(fields[2]);
    const std::string_view departure = text::stripBlanks(fields[4]);
    const std::string_view destinationField = text::stripBlanks(fields[6]);
    const std::string_view destination = destinationField.substr(0, destinationField.find(' '));
    const auto slash = aircraft.find('/');
    if (fields.size() < 7 || !isFlight(callsign) || rules.size() != 2 || flightRules(rules[0]).empty() ||
        slash == std::string_view::npos || departure.size() != 8 || !isIcao(departure.substr(0, 4)) ||
        destination.size() != 8 || !isIcao(destination.substr(0, 4))) {
        return false;
    }
    start(record, DecodedKind::FlightPlan, "ICAO flight plan");
    record.flight = callsign;
    record.origin = airportRef(input.tables, departure.substr(0, 4));
    record.destination = airportRef(input.tables, destination.substr(0, 4));
    addItem(record, "flight_rules", "Rules", std::string(flightRules(rules[0])));
    // "B789/H", or with a number of aircraft first: "2F16/M".
    std::size_t typeStart = 0;
    while (typeStart < slash && isDigit(aircraft[typeStart])) {
        ++typeStart;
    }
    addItem(record, "aircraft_type", "Aircraft", std::string(aircraft.substr(typeStart, slash - typeStart)));
    addItem(record, "wake_category", "Wake", std::string(aircraft.substr(slash + 1)));
    bool allRead = true;
    // The planned off-block time, not the report of an out event.
    if (timeOfDay(departure.substr(4))) {
        std::string text;
        text += departure.substr(4, 2);
        text += ':';
        text += departure.substr(6, 2);
        addItem(record, "off_block_time", "Off-block", text);
    } else {
        allRead = false;
    }
    if (timeOfDay(destination.substr(4))) {
        std::string text;
        text += destination.substr(4, 2);
        text += ':';
        text += destination.substr(6, 2);
        addItem(record, "elapsed_time", "EET", text);
    } else {
        allRead = false;
    }
    Tokens alternates(destinationField.substr(destination.size()), ' ');
    std::string_view alternate;
    while (alternates.next(alternate)) {
        if (isIcao(alternate)) {
            addItem(record, "alternate", "Alternate", std::string(alternate));
        }
    }
    if (!readCruiseAndRoute(text::stripBlanks(fields[5]), record)) {
        allRead = false;
    }
    // Field 18 may itself hold "-" ("RMK/TCAS-EQUIPPED"): everything after field 16 is read.
    std::string_view other = inner;
    for (std::size_t dash = 0; dash < 7 && !other.empty(); ++dash) {
        const auto next = other.find('-');
        other = next == std::string_view::npos ? std::string_view{} : other.substr(next + 1);
    }
    Tokens items(other, ' ');
    std::string_view item;
    while (items.next(item)) {
        if (startsWith(item, "REG/") && isRegistration(item.substr(4))) {
            addItem(record, "tail", "Registration", std::string(item.substr(4)));
        } else if (startsWith(item, "DOF/") && item.size() == 10 && allOf(item.substr(4), isDigit)) {
            record.day = dayOfMonth(item.substr(8, 2));
        }
    }
    if (!allRead) {
        record.partialReason = "a time, speed or level out of form is left out";
    }
    return true;
}

} // namespace acars::decoders
