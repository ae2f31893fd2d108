#include "acars/decoders/fmc_elements.h"

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

#include <array>

namespace acars::decoders {

namespace {

using ElementReader = bool (*)(const DecodeInput& input, DecodedRecord& record, std::string_view value);

bool readFlight(const DecodeInput&, DecodedRecord& record, std::string_view value) {
    if (value.empty() || value.size() > 8 || !allOf(value, isAlnum)) {
        return false;
    }
    record.flight = value;
    return true;
}

bool readTimestampElement(const DecodeInput&, DecodedRecord& record, std::string_view value) {
    readTimestamp(record, value);
    return record.reportTime.has_value();
}

// "DTEGPF,23O,67,214405,298262": destination, its runway, fuel remaining at it, estimated time of
// arrival, then a value left out. "DT,KMDW,31R,62,031854,524,N38584W077333,171,732" starts with an
// empty field; its position is left out (whose it is, the aircraft's or the destination's, the
// form does not say).
bool readDestination(const DecodeInput& input, DecodedRecord& record, std::string_view value) {
    if (!value.empty() && value.front() == ',') {
        value.remove_prefix(1);
    }
    const Pieces pieces(value, ',');
    if (!isIcao(pieces[0])) {
        return false;
    }
    record.destination = airportRef(input.tables, pieces[0]);
    const std::string_view runway = pieces[1];
    if (!runway.empty() && runway.size() <= 4 && allOf(runway, isAlnum) && isDigit(runway[0])) {
        record.arrivalRunway = runway;
    }
    const std::string_view fuel = pieces[2];
    if (!fuel.empty() && fuel.size() <= 6 && allOf(fuel, isDigit)) {
        record.fuel = fuel;
    }
    record.eta = timeOfDay(pieces[3]);
    return true;
}

// "ET031846": day of the month and the estimated time of arrival (a day of one digit: "ET31539").
bool readEta(const DecodeInput&, DecodedRecord& record, std::string_view value) {
    if (value.size() != 5 && value.size() != 6) {
        return false;
    }
    const std::size_t dayDigits = value.size() - 4;
    const auto day = number(value.substr(0, dayDigits));
    const auto time = timeOfDay(value.substr(dayDigits));
    if (!day || *day < 1 || *day > 31 || !time) {
        return false;
    }
    record.day = day;
    record.eta = time;
    return true;
}

bool readFuel(const DecodeInput&, DecodedRecord& record, std::string_view value) {
    if (value.empty() || value.size() > 6 || !allOf(value, isDigit)) {
        return false;
    }
    record.fuel = value;
    return true;
}

// "AFKDOV,KBHM": origin and destination.
bool readAirfields(const DecodeInput& input, DecodedRecord& record, std::string_view value) {
    const Pieces pieces(value, ',');
    if (pieces.size() != 2 || !isIcao(pieces[0]) || !isIcao(pieces[1])) {
        return false;
    }
    record.origin = airportRef(input.tables, pieces[0]);
    record.destination = airportRef(input.tables, pieces[1]);
    return true;
}

// "ID50007B,RCH4086,ABB02R70E037": the aircraft's identification, flight, mission (left out).
bool readIdentification(const DecodeInput& input, DecodedRecord& record, std::string_view value) {
    const Pieces pieces(value, ',');
    bool any = false;
    if (!pieces[0].empty() && pieces[0].size() <= 8 && allOf(pieces[0], isAlnum)) {
        record.items.push_back({"aircraft_id", "Aircraft", std::string(pieces[0]), false});
        any = true;
    }
    return readFlight(input, record, pieces[1]) || any;
}

// "DC03032024,173207": date and time of the report; only the time is read (the order of day and
// month differs between sources).
bool readDateCode(const DecodeInput&, DecodedRecord& record, std::string_view value) {
    const Pieces pieces(value, ',');
    const auto time = timeOfDay(pieces[1]);
    if (!time) {
        return false;
    }
    record.reportTime = time;
    return true;
}

bool readPositionElement(const DecodeInput&, DecodedRecord& record, std::string_view value) {
    return readPositionFields(record, value);
}

bool readFreeText(const DecodeInput&, DecodedRecord& record, std::string_view value) {
    if (value.empty()) {
        return false;
    }
    record.text = value;
    return true;
}

// "CG225": the centre of gravity in tenths of a percent of the mean aerodynamic chord.
bool readCentreOfGravity(const DecodeInput&, DecodedRecord& record, std::string_view value) {
    const Pieces pieces(value, ',');
    const auto tenths = pieces[0].size() == 3 ? number(pieces[0]) : std::nullopt;
    if (!tenths) {
        return false;
    }
    std::string text = std::to_string(*tenths / 10) + "." + std::to_string(*tenths % 10);
    record.items.push_back({"center_of_gravity", "CG %MAC", std::move(text), true});
    return true;
}

// "PR1337,262,320,222,,60,24,275103,M53,180,...": performance data. Field 2 is a flight level
// and field 8 a static air temperature; field 7 a wind (direction, speed). The block is the
// performance computer's own (a report's level and temperature are in its own fields), so it goes
// to a group of its own; a performance report ("PER") takes level and temperature from it.
bool readPerformance(const DecodeInput&, DecodedRecord& record, std::string_view value) {
    const Pieces pieces(value, ',');
    DecodedGroup group{"performance", "Performance data", {}};
    const std::string_view level = pieces[2];
    if (!level.empty() && level.size() <= 3 && allOf(level, isDigit)) {
        group.items.push_back({"altitude_ft", "Altitude", std::to_string(*number(level) * 100), true, "ft"});
        if (record.kind == DecodedKind::PerformanceReport) {
            record.altitudeFeet = *number(level) * 100;
        }
    }
    const std::string_view wind = pieces[7];
    if (wind.size() == 6 && allOf(wind, isDigit) && *number(wind.substr(0, 3)) <= 360) {
        group.items.push_back({"wind_direction_deg", "Wind", std::to_string(*number(wind.substr(0, 3))), true, "deg"});
        group.items.push_back({"wind_speed_kt", "Wind spd", std::to_string(*number(wind.substr(3))), true, "kt"});
    }
    if (const auto temperature = signedTemperature(pieces[8])) {
        group.items.push_back({"temperature_c", "Temp", std::to_string(*temperature), true, "C"});
        if (record.kind == DecodedKind::PerformanceReport) {
            record.temperatureCelsius = temperature;
        }
    }
    if (group.items.empty()) {
        return false;
    }
    record.groups.push_back(std::move(group));
    return true;
}

// "LR,000855,SWA786,KBWI,KBOS,04R,25,1285,...": a landing report: after a value left out, the
// flight, origin, destination and the runway landed on; the values after them are left out.
bool readLandingReport(const DecodeInput& input, DecodedRecord& record, std::string_view value) {
    const Pieces pieces(value, ',');
    if (!isIcao(pieces[3]) || !isIcao(pieces[4])) {
        return false;
    }
    readFlight(input, record, pieces[2]);
    record.origin = airportRef(input.tables, pieces[3]);
    record.destination = airportRef(input.tables, pieces[4]);
    const std::string_view runway = pieces[5];
    if (!runway.empty() && runway.size() <= 4 && allOf(runway, isAlnum) && isDigit(runway[0])) {
        record.arrivalRunway = runway;
    }
    return true;
}

// "SM031612,420,032139,031623,416,031631,413,032130,212,032139,209": the flight's summary: engine
// start, fuel then, engine stop, then out, off, on and in each with the fuel then; times as day
// of the month, hours, minutes; fuel as the aircraft reports it. A time out of range is left out
// and the record marked partial.
bool readSummary(const DecodeInput&, DecodedRecord& record, std::string_view value) {
    constexpr std::size_t kSummaryFields = 11;
    const Pieces pieces(value, ',');
    if (pieces.size() != kSummaryFields) {
        return false;
    }
    const auto dayTime = [&record](std::string_view field) -> std::optional<TimeOfDay> {
        const auto time =
            field.size() == 6 && dayOfMonth(field.substr(0, 2)) ? timeOfDay(field.substr(2)) : std::nullopt;
        if (!time) {
            record.partialReason = "a time of the summary is out of range: left out";
        }
        return time;
    };
    const auto clock = [](const TimeOfDay& time) {
        return std::string{char('0' + time.hour / 10), char('0' + time.hour % 10), ':',
                           char('0' + time.minute / 10), char('0' + time.minute % 10)};
    };
    const auto fuel = [&record](std::string_view field, std::string_view key, std::string_view caption) {
        if (!field.empty() && field.size() <= 6 && allOf(field, isDigit)) {
            record.items.push_back(
                {std::string(key), std::string(caption), std::to_string(*number(field)), true});
        }
    };
    if (const auto started = dayTime(pieces[0])) {
        record.items.push_back({"engine_start", "Eng start", clock(*started), false});
    }
    fuel(pieces[1], "fuel_engine_start", "Fuel start");
    if (const auto stopped = dayTime(pieces[2])) {
        record.items.push_back({"engine_stop", "Eng stop", clock(*stopped), false});
    }
    record.outTime = dayTime(pieces[3]);
    fuel(pieces[4], "fuel_out", "Fuel out");
    record.offTime = dayTime(pieces[5]);
    fuel(pieces[6], "fuel_off", "Fuel off");
    record.onTime = dayTime(pieces[7]);
    fuel(pieces[8], "fuel_on", "Fuel on");
    record.inTime = dayTime(pieces[9]);
    fuel(pieces[10], "fuel_in", "Fuel in");
    if (record.outTime) {
        record.day = dayOfMonth(pieces[3].substr(0, 2));
    }
    return true;
}

template <char Kind> bool readRoute(const DecodeInput& input, DecodedRecord& record, std::string_view value) {
    return readRouteElement(input, record, value, Kind);
}

struct ElementEntry {
    std::string_view id;
    ElementReader read;
};

// The elements read, after ARINC 702A's names for them.
constexpr std::array kElements{
    ElementEntry{"FN", readFlight},           // flight number
    ElementEntry{"TS", readTimestampElement}, // timestamp
    ElementEntry{"DT", readDestination},      // destination data
    ElementEntry{"ET", readEta},              // estimated time of arrival
    ElementEntry{"FB", readFuel},             // fuel on board
    ElementEntry{"AF", readAirfields},        // origin and destination
    ElementEntry{"ID", readIdentification},   // aircraft identification
    ElementEntry{"DC", readDateCode},         // date and time
    ElementEntry{"PS", readPositionElement},  // position report
    ElementEntry{"PR", readPerformance},      // performance data
    ElementEntry{"FX", readFreeText},         // free text
    ElementEntry{"CG", readCentreOfGravity},  // centre of gravity
    ElementEntry{"LR", readLandingReport},    // landing report
    ElementEntry{"SM", readSummary},          // flight summary
    ElementEntry{"RP", readRoute<'P'>},       // planned route
    ElementEntry{"RI", readRoute<'I'>},       // inactive route
    ElementEntry{"RA", readRoute<'A'>},       // alternate route
    ElementEntry{"RF", readRoute<'F'>},       // route as filed
    ElementEntry{"RM", readRoute<'M'>},       // modified route
    ElementEntry{"RS", readRoute<'S'>},       // secondary route
};

// The time at the next fix is an estimate a few hours at most after the time of the report; a
// six-digit value that is not (some avionics write day, hours and minutes there: "031759" for
// the 3rd at 17:59) is left out rather than read as hours, minutes and seconds.
bool plausibleNextTime(const DecodedRecord& record, const TimeOfDay& next) {
    const std::optional<TimeOfDay>& before =
        record.fixPassed && record.fixPassed->time ? record.fixPassed->time : record.reportTime;
    if (!before || next.second < 0) {
        return true;
    }
    constexpr int kDayMinutes = 24 * 60;
    constexpr int kMaxAheadMinutes = 4 * 60;
    const int ahead = ((next.hour - before->hour) * 60 + next.minute - before->minute + kDayMinutes) % kDayMinutes;
    return ahead <= kMaxAheadMinutes;
}

} // namespace

std::optional<Waypoint> readFix(std::string_view value) {
    if (value.empty()) {
        return std::nullopt;
    }
    if (const auto position = minutesPosition(value)) {
        return Waypoint{{}, position, {}, {}, {}, {}};
    }
    // Place, bearing and distance: letters, three digits of bearing, "-", four digits of distance
    // in tenths of a nautical mile.
    if (value.size() >= 9 && value[value.size() - 5] == '-') {
        const std::string_view place = value.substr(0, value.size() - 8);
        const auto bearing = number(value.substr(value.size() - 8, 3));
        const auto distance = number(value.substr(value.size() - 4));
        if (!place.empty() && place.size() <= 5 && allOf(place, isUpper) && bearing && *bearing <= 360 &&
            distance) {
            return Waypoint{std::string(place), {}, {}, {}, bearing, distance};
        }
    }
    // A name: letters and digits (a "-" inside some: "CSN-01"), at least one letter.
    bool letter = false;
    for (const char c : value) {
        if (!isAlnum(c) && c != '-') {
            return std::nullopt;
        }
        letter = letter || isUpper(c);
    }
    if (value.size() > 7 || !letter || !isUpper(value.front())) {
        return std::nullopt;
    }
    return Waypoint{std::string(value), {}, {}, {}, {}, {}};
}

void readTimestamp(DecodedRecord& record, std::string_view value) {
    const Pieces pieces(value, ',');
    if (const auto time = timeOfDay(pieces[0]); time && time->second >= 0) {
        record.reportTime = time;
    }
    // "TS140122,141124N38321W078003,,140122,...": a position report right after the date.
    if (pieces.size() > 2 && pieces[1].size() > 6 && !record.position) {
        const auto comma = value.find(',');
        readPositionFields(record, value.substr(comma + 1 + 6));
    }
}

bool readPositionFields(DecodedRecord& record, std::string_view fields) {
    enum Slot { FixPassed, TimePassed, Level, NextFix, NextTime, FixAfter, Temperature, Wind, End };
    Tokens tokens(fields, ',');
    std::string_view field;
    tokens.next(field);
    const auto position = minutesPosition(field);
    if (!position) {
        return false;
    }
    record.position = position;
    int slot = FixPassed;
    while (slot < End && tokens.next(field)) {
        if (field.empty()) {
            ++slot;
            continue;
        }
        const auto temperature = signedTemperature(field);
        // "M48" is a temperature, never a fix.
        const auto fix = temperature ? std::nullopt : readFix(field);
        const auto time = field.size() == 4 || field.size() == 6 ? timeOfDay(field) : std::nullopt;
        const auto level = field.size() <= 3 ? number(field) : std::nullopt;
        const bool wind = (field.size() == 5 || field.size() == 6) && allOf(field, isDigit) &&
                          *number(field.substr(0, 3)) <= 360;
        int fits = End;
        for (int candidate = slot; candidate < End && fits == End; ++candidate) {
            switch (candidate) {
            case FixPassed:
            case NextFix:
            case FixAfter:
                fits = fix ? candidate : End;
                break;
            case TimePassed:
            case NextTime:
                // A time belongs to the fix right before it, when that fix is there.
                fits = time ? candidate : End;
                break;
            case Level:
                fits = level ? candidate : End;
                break;
            case Temperature:
                fits = temperature ? candidate : End;
                break;
            default:
                fits = wind ? candidate : End;
                break;
            }
        }
        switch (fits) {
        case FixPassed:
            record.fixPassed = fix;
            break;
        case NextFix:
            record.nextFix = fix;
            break;
        case FixAfter:
            record.fixAfter = fix;
            break;
        case TimePassed:
            if (record.fixPassed) {
                record.fixPassed->time = time;
            } else if (!record.reportTime) {
                record.reportTime = time; // no fix passed: the time of the position
            }
            break;
        case NextTime:
            if (record.nextFix && plausibleNextTime(record, *time)) {
                record.nextFix->time = time;
            }
            break;
        case Level:
            record.altitudeFeet = *level * 100;
            break;
        case Temperature:
            record.temperatureCelsius = temperature;
            break;
        case Wind:
            record.windDirection = number(field.substr(0, 3));
            record.windSpeedKnots = number(field.substr(3));
            break;
        default:
            // A field that fits no slot left (malformed, or of a kind this reader does not
            // know) takes the place of the next slot, as an empty one does.
            ++slot;
            continue;
        }
        slot = fits + 1;
    }
    return true;
}

int readFmcElements(const DecodeInput& input, DecodedRecord& record, std::string_view elements) {
    int recognised = 0;
    Tokens tokens(elements, '/');
    for (std::string_view element; tokens.next(element);) {
        const std::string_view id = element.substr(0, 2);
        for (const ElementEntry& entry : kElements) {
            if (entry.id == id) {
                recognised += entry.read(input, record, element.substr(2)) ? 1 : 0;
                break;
            }
        }
    }
    return recognised;
}

} // namespace acars::decoders
