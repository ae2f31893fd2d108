/*
 * Turns the bit-packed body of a CPDLC message into an Arinc622Message: a header group, then one
 * group per message element holding its named items and one line of text. PerReader wraps
 * BitReader, turns each PER form into a value and remembers only the first fault. Every reader
 * below takes an Element, reads its fields in wire order, appends items to the element's group and
 * returns the text that fills the element's bracketed place. decodeCpdlc reads the header, then
 * readElement looks up each element's layout in the uplink or downlink table and hands each
 * parameter letter to readParameter; the recorded fault, if any, becomes the message's partial
 * reason.
 */
#include "acars/decoders/cpdlc.h"

#include "acars/decoders/bit_reader.h"
#include "acars/decoders/number_text.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace acars::decoders {

namespace {

// --- unaligned PER ---------------------------------------------------------------------------------

// Reads the PER forms the module uses: constrained whole numbers (the offset from the lower bound
// in the fewest bits that hold the range), enumerations and choice indexes (the same with a range
// of the alternatives), IA5 strings (a constrained length unless the size is fixed, then 7 bits a
// character) and the presence bits of optional components. The first fault is kept as the reason
// and every later read gives a neutral value, so a decoder can read on and check once.
class PerReader {
public:
    explicit PerReader(std::span<const std::uint8_t> bytes) : m_bits(bytes) {}

    // The field takes the fewest bits w with 2^w greater than upper minus lower. For 0..23 the
    // span is 23, so w grows 1, 2, 3, 4, 5 and stops at 32 > 23, giving 5 bits; 117000..138000
    // spans 21000 and takes 15 bits. When lower equals upper the width is 0, read(0) consumes
    // nothing and the result is lower itself.
    std::uint32_t whole(std::uint32_t lower, std::uint32_t upper, std::string_view what) {
        unsigned width = 0;
        // The shift is done in 64 bits so that 1 << 32 is defined when the loop reaches the 32-bit
        // cap, which is also the most BitReader reads at once.
        while (width < 32 && (std::uint64_t{1} << width) <= std::uint64_t{upper} - lower) {
            ++width;
        }
        // A cut leaves the BitReader at its end, so every later read of one bit or more on this
        // reader fails too and returns its lower bound.
        const auto raw = m_bits.read(width);
        if (!raw) {
            fail(std::string("cut inside ") + std::string(what));
            return lower;
        }
        // The bits carry the offset from lower: for 7..70 a raw 45 gives 52. The width can hold
        // more than the range (5 bits for 0..23 reach 31), so an offset past upper is refused and
        // lower returned, which keeps any index built from it inside its table.
        const std::uint64_t value = std::uint64_t{lower} + *raw;
        if (value > upper) {
            fail(std::string(what) + " out of range");
            return lower;
        }
        return static_cast<std::uint32_t>(value);
    }

    // A signed constrained whole number: the offset from a negative lower bound.
    int signedWhole(int lower, int upper, std::string_view what) {
        // The span is read as an unsigned offset and shifted back: -80..47 becomes 0..127 in 7
        // bits, so an offset of 100 gives 20 and an offset of 0 gives -80.
        const auto offset = whole(0, static_cast<std::uint32_t>(upper - lower), what);
        return lower + static_cast<int>(offset);
    }

    // A cut presence bit reads as absent, so the optional part it announces is skipped.
    bool flag() {
        const auto bit = m_bits.read(1);
        if (!bit) {
            fail("cut inside a presence bit");
            return false;
        }
        return *bit != 0;
    }

    // A fixed size sends no length field: an airport of 4..4 costs 28 bits of characters alone,
    // while a fix name of 1..5 first spends 3 bits on its length. Each character is a 7-bit code
    // taken as is. The loop tests ok(), so once any fault is recorded, including one in the
    // length, no characters are read and the result is only what was gathered before.
    std::string text(std::uint32_t minLength, std::uint32_t maxLength, std::string_view what) {
        const std::uint32_t length = minLength == maxLength ? minLength : whole(minLength, maxLength, what);
        std::string value;
        for (std::uint32_t i = 0; i < length && ok(); ++i) {
            const auto c = m_bits.read(7);
            if (!c) {
                fail(std::string("cut inside ") + std::string(what));
                break;
            }
            value += static_cast<char>(*c);
        }
        return value;
    }

    // Only the first reason is kept, since later faults usually follow from the first.
    void fail(std::string reason) {
        if (m_error.empty()) {
            m_error = std::move(reason);
        }
    }
    // Loops whose counts come from the wire test this so they stop as soon as something went
    // wrong.
    [[nodiscard]] bool ok() const { return m_error.empty(); }
    [[nodiscard]] const std::string& error() const { return m_error; }
    // Bits not yet read; decodeCpdlc checks it to find whole bytes left after the last element.
    [[nodiscard]] std::size_t remaining() const { return m_bits.remaining(); }

private:
    BitReader m_bits;
    std::string m_error;
};

// --- parameters ------------------------------------------------------------------------------------

// One element being read: its group of items, and the message for typed values.
struct Element {
    // The reader shared by all elements of one message; its position runs on from one element into
    // the next.
    PerReader& per;
    // The group this element's items are appended to; readElement points it at the group it has
    // just pushed.
    Arinc622Group& group;
    // Receives typed copies such as the flight, position, altitude, wind and temperature that some
    // readers take out of the element.
    Arinc622Message& message;
};

// Adds an item; a key that the element already has (two altitudes of a block) gets a number.
void item(Element& e, std::string_view key, std::string_view caption, std::string text, bool number = false,
          std::string_view unit = {}) {
    // Numbering example: the first "alt_qnh" is stored as is; a second finds one match and becomes
    // "alt_qnh_2"; a third finds "alt_qnh" and "alt_qnh_2" and becomes "alt_qnh_3". Any existing
    // key that begins with the key and an underscore also counts as a match.
    std::string name(key);
    int copies = 1;
    for (const Arinc622Item& existing : e.group.items) {
        if (existing.key == name || existing.key.starts_with(name + "_")) {
            ++copies;
        }
    }
    if (copies > 1) {
        name += '_' + integerText(copies);
    }
    e.group.items.push_back(
        {std::move(name), std::string(caption), std::move(text), number, std::string(unit)});
}

// Hours and minutes each as two digits around a colon, as in 14:05; the header's time stamp
// appends seconds the same way.
std::string timeText(std::uint32_t hours, std::uint32_t minutes) {
    std::string out;
    appendTwoDigits(out, hours);
    out += ':';
    appendTwoDigits(out, minutes);
    return out;
}

// Hours 0..23 take 5 bits and minutes 0..59 take 6, 11 bits in all; a field lost to a fault reads
// as 0. The item and the returned text are the same string, so callers can place it in their
// sentence.
std::string readTime(Element& e, std::string_view key = "time", std::string_view caption = "Time") {
    const auto hours = e.per.whole(0, 23, "time");
    const auto minutes = e.per.whole(0, 59, "time");
    std::string text = timeText(hours, minutes);
    item(e, key, caption, text);
    return text;
}

// One alternative of a scaled choice: lower and upper bound the wire value, which is multiplied by
// step and printed with decimals places. The item keeps the bare number and unit; prefix and
// suffix only dress the returned text.
struct Scaled {
    std::string_view key;
    std::string_view caption;
    std::string_view unit;
    std::uint32_t lower;
    std::uint32_t upper;
    double step; // value of one step
    int decimals;
    std::string_view prefix;
    std::string_view suffix;
};

// A choice of scaled numbers: the altitude, speed, distance and frequency families.
std::string readScaledChoice(Element& e, std::span<const Scaled> choices, std::string_view what) {
    // Eight alternatives take a 3-bit index, two take 1 bit. Choosing flight_level then reads
    // 30..600 in 10 bits: 350 gives "350" in the item and "FL350" in the text, while alt_qnh with
    // 350 gives "3500" and "3500 FT". A refused index comes back as 0, so choices[index] stays
    // inside the array.
    const auto index = e.per.whole(0, static_cast<std::uint32_t>(choices.size() - 1), what);
    const Scaled& choice = choices[index];
    const auto raw = e.per.whole(choice.lower, choice.upper, what);
    // raw already includes the lower bound, so step scales the real value: Mach 82 times 0.01
    // gives 0.82, printed "M0.82".
    const std::string number = fixedText(raw * choice.step, choice.decimals);
    item(e, choice.key, choice.caption, number, true, choice.unit);
    return std::string(choice.prefix) + number + std::string(choice.suffix);
}

// The position in this array is the wire's choice index, so reordering entries changes how every
// altitude is read.
constexpr std::array<Scaled, 8> kAltitudes{{
    {"alt_qnh", "Altitude", "ft", 0, 2500, 10, 0, "", " FT"},
    {"alt_qnh_meters", "Altitude", "m", 0, 16000, 1, 0, "", " M"},
    {"alt_qfe", "QFE alt", "ft", 0, 2100, 10, 0, "", " FT QFE"},
    {"alt_qfe_meters", "QFE alt", "m", 0, 7000, 1, 0, "", " M QFE"},
    {"alt_gnss", "GNSS alt", "ft", 0, 150000, 1, 0, "", " FT GNSS"},
    {"alt_gnss_meters", "GNSS alt", "m", 0, 50000, 1, 0, "", " M GNSS"},
    {"flight_level", "Flight lvl", "", 30, 600, 1, 0, "FL", ""},
    {"flight_level_metric", "Flight lvl", "m", 100, 2000, 10, 0, "", " M STD"},
}};

// The altitude in feet where the choice gives feet (for the record's altitude).
std::optional<int> altitudeFeet(const Arinc622Item& item) {
    // Takes the leading number of the item text: a flight level "350" gives 35000 ft and a QNH
    // altitude "3500" gives 3500. The metric flight level is tested before flight_level because
    // both keys share that prefix.
    const int value = std::atoi(item.text.c_str());
    if (item.key.starts_with("flight_level_metric")) {
        return std::nullopt;
    }
    if (item.key.starts_with("flight_level")) {
        return value * 100;
    }
    // These prefixes catch the metre alternatives, whose keys end in "_meters".
    if (item.key.starts_with("alt_qnh_") || item.key.starts_with("alt_qfe_") ||
        item.key.starts_with("alt_gnss_")) {
        return std::nullopt;
    }
    return value;
}

// An altitude costs a 3-bit choice followed by the chosen field.
std::string readAltitude(Element& e) {
    return readScaledChoice(e, kAltitudes, "altitude");
}

// Speeds come in tens (7..38 gives 70 to 380 kt) and Mach in hundredths; as with altitudes, the
// array order is the wire's choice order.
constexpr std::array<Scaled, 8> kSpeeds{{
    {"speed_indicated", "IAS", "kt", 7, 38, 10, 0, "", " KT"},
    {"speed_indicated_metric", "IAS", "km/h", 10, 137, 10, 0, "", " KM/H"},
    {"speed_true", "TAS", "kt", 7, 70, 10, 0, "", " KT TAS"},
    {"speed_true_metric", "TAS", "km/h", 10, 137, 10, 0, "", " KM/H TAS"},
    {"speed_gnd", "Gnd speed", "kt", 7, 70, 10, 0, "", " KT GS"},
    {"speed_gnd_metric", "Gnd speed", "km/h", 10, 265, 10, 0, "", " KM/H GS"},
    {"speed_mach", "Mach", "", 61, 92, 0.01, 2, "M", ""},
    {"speed_mach_large", "Mach", "", 93, 604, 0.01, 2, "M", ""},
}};

std::string readSpeed(Element& e) {
    return readScaledChoice(e, kSpeeds, "speed");
}

// Offsets from a route, whole nautical miles or kilometres starting at 1.
constexpr std::array<Scaled, 2> kDistanceOffsets{{
    {"dist_offset_nm", "Offset", "nm", 1, 128, 1, 0, "", " NM"},
    {"dist_offset_km", "Offset", "km", 1, 256, 1, 0, "", " KM"},
}};

// Distance in tenths of a nautical mile (0..9999 gives 0.0 to 999.9 NM) or in whole kilometres.
constexpr std::array<Scaled, 2> kDistances{{
    {"dist_nm", "Distance", "nm", 0, 9999, 0.1, 1, "", " NM"},
    {"dist_km", "Distance", "km", 1, 1024, 1, 0, "", " KM"},
}};

// Bearings 1..360 in 9 bits, magnetic or true by the 1-bit choice.
constexpr std::array<Scaled, 2> kDegrees{{
    {"deg_mag", "Degrees", "deg mag", 1, 360, 1, 0, "", " DEG"},
    {"deg_true", "Degrees", "deg true", 1, 360, 1, 0, "", " DEG TRUE"},
}};

// Vertical rate in hundreds of feet or tens of metres a minute; 0..60 gives up to 6000 ft/min.
constexpr std::array<Scaled, 2> kVerticalRates{{
    {"vert_rate_english", "Vert rate", "ft/min", 0, 60, 100, 0, "", " FT/MIN"},
    {"vert_rate_metric", "Vert rate", "m/min", 0, 200, 10, 0, "", " M/MIN"},
}};

// Altimeter in hundredths of an inch (2200..3200 gives 22.00 to 32.00 IN) or tenths of a
// hectopascal (750.0 to 1250.0).
constexpr std::array<Scaled, 2> kAltimeters{{
    {"altimeter_english", "Altimeter", "inHg", 2200, 3200, 0.01, 2, "", " IN"},
    {"altimeter_metric", "Altimeter", "hPa", 7500, 12500, 0.1, 1, "", " HPA"},
}};

std::string readEnumeration(Element& e, std::span<const std::string_view> names, std::string_view key,
                            std::string_view caption) {
    // The index spans the list: eleven directions take 4 bits, three tolerances 2 bits. A value
    // past the last name is refused and read as 0, so names[index] is always in range.
    const auto index = e.per.whole(0, static_cast<std::uint32_t>(names.size() - 1), caption);
    std::string text(names[index]);
    item(e, key, caption, text);
    return text;
}

constexpr std::array<std::string_view, 11> kDirections{
    "LEFT", "RIGHT",     "EITHER SIDE", "NORTH",     "SOUTH",     "EAST",
    "WEST", "NORTHEAST", "NORTHWEST",   "SOUTHEAST", "SOUTHWEST",
};

std::string readDirection(Element& e) {
    return readEnumeration(e, kDirections, "dir", "Direction");
}

// Degrees and minutes in tenths (optional), north or south; east or west.
std::optional<double> readAngle(Element& e, bool latitude, std::string& text) {
    // Wire order: the minutes presence bit, degrees (7 bits up to 90, 8 bits up to 180), tenths of
    // a minute 0..599 in 10 bits when present, then a hemisphere bit. Example: 52 degrees and 74
    // tenths give 52 + 74/600 = 52.1233 and the text "52 07.4N"; a set hemisphere bit makes the
    // value negative and the letter S or W.
    const bool hasMinutes = e.per.flag();
    const auto degrees = e.per.whole(0, latitude ? 90 : 180, latitude ? "latitude" : "longitude");
    const auto tenths = hasMinutes ? e.per.whole(0, 599, "minutes") : 0;
    const bool negative = e.per.whole(0, 1, "hemisphere") == 1;
    const double value = degrees + tenths / 600.0;
    // Checked only after all four reads, so a fault anywhere leaves text unchanged and gives no
    // value.
    if (!e.per.ok()) {
        return std::nullopt;
    }
    // Degrees may reach 90 or 180 exactly but not with minutes on top: 90 degrees and 1 tenth
    // exceed 90 and are refused.
    if (value > (latitude ? 90.0 : 180.0)) {
        e.per.fail(latitude ? "latitude out of range" : "longitude out of range");
        return std::nullopt;
    }
    // "52 07.4N", "003 38.5E": degrees in their full width, minutes in two digits and tenths.
    const std::string whole = integerText(degrees);
    // Degrees are zero-padded: 5 becomes "05" as a latitude and "005" as a longitude.
    const std::size_t width = latitude ? 2 : 3;
    text.assign(whole.size() < width ? width - whole.size() : 0, '0');
    text += whole;
    if (hasMinutes) {
        text += ' ';
        appendTwoDigits(text, tenths / 10);
        text += '.';
        text += static_cast<char>('0' + tenths % 10);
    }
    text += latitude ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E');
    return negative ? -value : value;
}

std::optional<Arinc622Position> readLatLon(Element& e, std::string& text) {
    std::string latitudeText;
    std::string longitudeText;
    const auto latitude = readAngle(e, true, latitudeText);
    // Longitude is read only after a good latitude. On any failure neither item is added and text
    // is left as it was.
    const auto longitude = latitude ? readAngle(e, false, longitudeText) : std::nullopt;
    if (!latitude || !longitude) {
        return std::nullopt;
    }
    text = latitudeText + ' ' + longitudeText;
    item(e, "lat", "Latitude", fixedText(*latitude, 5), true);
    item(e, "lon", "Longitude", fixedText(*longitude, 5), true);
    return Arinc622Position{*latitude, *longitude};
}

// A position: a fix, a navaid, an airport, coordinates, or a fix with bearing and distance.
// position is set when the choice gives coordinates.
std::string readPosition(Element& e, std::optional<Arinc622Position>* position = nullptr) {
    // The choice takes 3 bits; a refused 5..7 or a fault reads as 0, and after a fault the fix
    // name reads no characters and comes back empty.
    const auto choice = e.per.whole(0, 4, "position");
    std::string text;
    switch (choice) {
    case 0:
        text = e.per.text(1, 5, "fix name");
        item(e, "fix", "Fix", text);
        break;
    case 1:
        text = e.per.text(1, 4, "navaid");
        item(e, "navaid", "Navaid", text);
        break;
    case 2:
        // An airport is exactly four characters, so no length bits precede it.
        text = e.per.text(4, 4, "airport");
        item(e, "airport", "Airport", text);
        break;
    case 3: {
        // Only this alternative reports coordinates to the caller; readPositionReport uses them
        // for the message's position.
        const auto coordinates = readLatLon(e, text);
        if (position != nullptr) {
            *position = coordinates;
        }
        break;
    }
    // The text is the fix name, then the bearing and the distance texts each after a blank;
    // flagged coordinates only add lat and lon items.
    default: {
        const bool hasCoordinates = e.per.flag();
        text = e.per.text(1, 5, "fix name");
        item(e, "fix", "Fix", text);
        if (hasCoordinates) {
            std::string coordinates;
            readLatLon(e, coordinates);
        }
        text += ' ' + readScaledChoice(e, kDegrees, "degrees");
        text += ' ' + readScaledChoice(e, kDistances, "distance");
        break;
    }
    }
    return text;
}

constexpr std::array<std::string_view, 8> kFacilityFunctions{
    "CENTER", "APPROACH", "TOWER", "FINAL", "GROUND", "CLEARANCE", "DEPARTURE", "CONTROL",
};

std::string readUnitName(Element& e) {
    // One bit picks a four-letter designation (0) or a name of 3..18 characters (1); the facility
    // function follows in 3 bits.
    const bool byName = e.per.whole(0, 1, "facility") == 1;
    std::string text = byName ? e.per.text(3, 18, "facility name") : e.per.text(4, 4, "facility designation");
    item(e, byName ? "icao_facility_name" : "icao_facility_designation", "Facility", text);
    text += ' ' + readEnumeration(e, kFacilityFunctions, "icao_facility_function", "Function");
    return text;
}

std::string readFrequency(Element& e) {
    // Two bits pick the band: 0 HF, 1 VHF, 2 UHF, 3 satellite channel.
    const auto band = e.per.whole(0, 3, "frequency");
    switch (band) {
    case 0: {
        // HF in whole kilohertz, 2850..28000 in 15 bits.
        const auto khz = e.per.whole(2850, 28000, "HF frequency");
        item(e, "hf", "HF", integerText(khz), true, "kHz");
        return integerText(khz) + " KHZ";
    }
    case 1:
    case 2: {
        // VHF takes 15 bits and UHF 18 bits, both in kilohertz, shown in megahertz with three
        // decimals: 118275 becomes "118.275".
        const auto khz = band == 1 ? e.per.whole(117000, 138000, "VHF frequency")
                                   : e.per.whole(225000, 399975, "UHF frequency");
        const std::string mhz = fixedText(khz / 1000.0, 3);
        item(e, band == 1 ? "vhf" : "uhf", band == 1 ? "VHF" : "UHF", mhz, true, "MHz");
        return mhz + " MHZ";
    }
    default: {
        // Twelve characters of a numeric string, 4 bits each: 0 a space, 1 to 10 the digits.
        std::string channel;
        // Each character is 4 bits of 0..10: code 1 becomes '0' and code 10 becomes '9'. The loop
        // stops early after a fault, leaving a shorter channel.
        for (int i = 0; i < 12 && e.per.ok(); ++i) {
            const auto code = e.per.whole(0, 10, "satellite channel");
            channel += code == 0 ? ' ' : static_cast<char>('0' + code - 1);
        }
        item(e, "sat_channel", "Sat chan", channel);
        return channel;
    }
    }
}

std::string readProcedureName(Element& e) {
    static constexpr std::array<std::string_view, 3> kTypes{"ARRIVAL", "APPROACH", "DEPARTURE"};
    // The transition's presence bit and the type come before the name on the wire, but the text
    // puts the name first, as in "NAME ARRIVAL TRANSITION".
    const bool hasTransition = e.per.flag();
    std::string text = readEnumeration(e, kTypes, "procedure_type", "Proc type");
    const std::string name = e.per.text(1, 6, "procedure");
    item(e, "procedure", "Procedure", name);
    text = name + ' ' + text;
    if (hasTransition) {
        const std::string transition = e.per.text(1, 5, "transition");
        item(e, "procedure_transition", "Transition", transition);
        text += ' ' + transition;
    }
    return text;
}

// The outbound leg of a hold: a distance, or a time in tenths of a minute.
std::string readLegType(Element& e) {
    static constexpr std::array<Scaled, 2> kLegDistances{{
        {"leg_dist_english", "Leg", "nm", 1, 999, 0.1, 1, "", " NM"},
        {"leg_dist_metric", "Leg", "km", 1, 128, 1, 0, "", " KM"},
    }};
    // One bit: 0 a leg distance, 1 a leg time.
    const bool byTime = e.per.whole(0, 1, "leg type") == 1;
    if (!byTime) {
        return readScaledChoice(e, kLegDistances, "leg distance");
    }
    // Tenths of a minute 1..99 in 7 bits: 15 prints "1.5 MIN".
    const auto tenths = e.per.whole(1, 99, "leg time");
    const std::string minutes = fixedText(tenths / 10.0, 1);
    item(e, "leg_time", "Leg time", minutes, true, "min");
    return minutes + " MIN";
}

std::string readHoldClearance(Element& e) {
    // The leg's presence bit comes first, then position, altitude, bearing and turn direction
    // always, and the leg last.
    const bool hasLeg = e.per.flag();
    std::string text = readPosition(e);
    text += ' ' + readAltitude(e);
    text += ' ' + readScaledChoice(e, kDegrees, "degrees");
    text += ' ' + readDirection(e);
    if (hasLeg) {
        text += ' ' + readLegType(e);
    }
    return text;
}

// A runway: number 1..36 and L, R, C or none.
std::string readRunway(Element& e, std::string_view key) {
    static constexpr std::array<std::string_view, 4> kSides{"L", "R", "C", ""};
    // The number takes 6 bits and the side 2 bits: 9 with side 0 gives "09L", and side 3 adds no
    // letter.
    const auto number = e.per.whole(1, 36, "runway");
    const auto side = e.per.whole(0, 3, "runway");
    std::string text;
    appendTwoDigits(text, number);
    text += kSides[side];
    item(e, key, "Runway", text);
    return text;
}

// A fix, with coordinates when the sender adds them.
std::string readPublishedIdentifier(Element& e) {
    // Coordinates, when flagged, only add lat and lon items; the returned text is the name alone.
    const bool hasCoordinates = e.per.flag();
    std::string text = e.per.text(1, 5, "fix name");
    item(e, "fix", "Fix", text);
    if (hasCoordinates) {
        std::string coordinates;
        readLatLon(e, coordinates);
    }
    return text;
}

// One point or leg of a route by its choice index: a fix, coordinates, the crossing of two
// bearings, a fix with bearing and distance, an airway, or a named track with its points. The
// first four are also the points a course is intercepted from.
std::string readRouteChoice(Element& e, std::uint32_t choice) {
    // The choice numbers 0..5 follow the wire. The crossing of two bearings joins its halves with
    // "/" and puts each bearing right after its fix name with no blank.
    std::string text;
    switch (choice) {
    case 0:
        return readPublishedIdentifier(e);
    case 1:
        readLatLon(e, text);
        return text;
    case 2:
        for (int i = 0; i < 2 && e.per.ok(); ++i) {
            if (i > 0) {
                text += '/';
            }
            text += readPublishedIdentifier(e);
            text += readScaledChoice(e, kDegrees, "degrees");
        }
        return text;
    case 3:
        text = readPublishedIdentifier(e);
        text += ' ' + readScaledChoice(e, kDegrees, "degrees");
        text += ' ' + readScaledChoice(e, kDistances, "distance");
        return text;
    case 4:
        text = e.per.text(1, 5, "airway");
        item(e, "airway_id", "Airway", text);
        return text;
    default: {
        text = e.per.text(3, 6, "track name");
        item(e, "trk_name", "Track", text);
        // Track points 1..128 in 7 bits, each a latitude and longitude pair; the loop stops at the
        // first fault.
        const auto points = e.per.whole(1, 128, "track points");
        for (std::uint32_t i = 0; i < points && e.per.ok(); ++i) {
            std::string point;
            readLatLon(e, point);
            text += ' ' + point;
        }
        return text;
    }
    }
}

std::string readRouteInformation(Element& e) {
    // The choice of all six route alternatives takes 3 bits.
    return readRouteChoice(e, e.per.whole(0, 5, "route information"));
}

// --- additional route information --------------------------------------------------------------

// An altitude with its tolerance: "AT OR ABOVE FL350".
std::string readAtwAltitude(Element& e) {
    static constexpr std::array<std::string_view, 3> kTolerances{"AT", "AT OR ABOVE", "AT OR BELOW"};
    std::string text = readEnumeration(e, kTolerances, "alt_tolerance", "Tolerance");
    return text + ' ' + readAltitude(e);
}

// One or two altitudes of a waypoint (a window when two).
std::string readAtwAltitudes(Element& e) {
    // One or two altitudes in a single bit; two form a window such as "AT OR ABOVE ... AT OR BELOW
    // ...".
    const auto count = e.per.whole(1, 2, "altitude count");
    std::string text;
    for (std::uint32_t i = 0; i < count && e.per.ok(); ++i) {
        text += (i > 0 ? " " : "") + readAtwAltitude(e);
    }
    return text;
}

// Runs read count times (count itself read as a constrained number), each part's text after a
// blank.
template <typename Reader>
std::string readSequence(Element& e, std::uint32_t maxCount, std::string_view what, Reader read) {
    // The count runs from 1 to maxCount: 4 takes 2 bits, 8 takes 3, 32 takes 5. Every part, the
    // first included, starts with a blank, which readRouteInformationAdditional strips from the
    // front of its whole text.
    const auto count = e.per.whole(1, maxCount, what);
    std::string text;
    for (std::uint32_t i = 0; i < count && e.per.ok(); ++i) {
        text += ' ' + read();
    }
    return text;
}

// A waypoint placed along the track a distance before (MINUS) or after (PLUS) a position, with
// the speed and altitudes to keep there.
std::string readAlongTrackWaypoint(Element& e) {
    static constexpr std::array<std::string_view, 2> kSides{"PLUS", "MINUS"};
    // Both presence bits precede the position, which is the wire order, not the text order.
    const bool hasSpeed = e.per.flag();
    const bool hasAltitudes = e.per.flag();
    std::string text = "ATW " + readPosition(e);
    text += ' ' + readEnumeration(e, kSides, "atw_dist_tolerance", "Along track");
    text += ' ' + readScaledChoice(e, kDistances, "distance");
    if (hasSpeed) {
        text += ' ' + readSpeed(e);
    }
    if (hasAltitudes) {
        text += ' ' + readAtwAltitudes(e);
    }
    return text;
}

// Report at every crossing of a latitude or longitude, from the one given, every increment degrees.
std::string readReportingPoints(Element& e) {
    static constexpr std::array<std::string_view, 2> kNorthSouth{"N", "S"};
    static constexpr std::array<std::string_view, 2> kEastWest{"E", "W"};
    const bool hasIncrement = e.per.flag();
    // One bit picks latitude (0) or longitude (1); the hemisphere letter and degrees (7 or 8 bits)
    // follow, giving for example "REPORT 45N EVERY 5 DEG" with an increment of 1..20 in 5 bits.
    const bool byLongitude = e.per.whole(0, 1, "reporting points") == 1;
    const std::string side = byLongitude ? readEnumeration(e, kEastWest, "rpt_lon_dir", "Lon dir")
                                         : readEnumeration(e, kNorthSouth, "rpt_lat_dir", "Lat dir");
    const auto degrees =
        byLongitude ? e.per.whole(0, 180, "reporting longitude") : e.per.whole(0, 90, "reporting latitude");
    item(e, byLongitude ? "rpt_lon_deg" : "rpt_lat_deg", byLongitude ? "Rpt lon" : "Rpt lat",
         integerText(degrees), true, "deg");
    std::string text = "REPORT " + integerText(degrees) + side;
    if (hasIncrement) {
        const auto increment = e.per.whole(1, 20, "degree increment");
        item(e, "deg_increment", "Every", integerText(increment), true, "deg");
        text += " EVERY " + integerText(increment) + " DEG";
    }
    return text;
}

std::string readInterceptCourseFrom(Element& e) {
    // Only the first four route alternatives can be intercepted from, so the choice takes 2 bits.
    std::string text = "INTERCEPT FROM " + readRouteChoice(e, e.per.whole(0, 3, "intercept course"));
    return text + ' ' + readScaledChoice(e, kDegrees, "degrees");
}

// A hold at a waypoint; every part but the place is optional, announced by seven presence bits.
std::string readHoldAtWaypoint(Element& e) {
    // All seven bits come before the position; in order they announce a minimum speed, an
    // altitude, a maximum speed, a turn direction, a bearing, an expected further clearance time
    // and a leg.
    std::array<bool, 7> present{};
    for (bool& bit : present) {
        bit = e.per.flag();
    }
    std::string text = "HOLD AT " + readPosition(e);
    if (present[0]) {
        text += " MIN " + readSpeed(e);
    }
    if (present[1]) {
        text += ' ' + readAtwAltitude(e);
    }
    if (present[2]) {
        text += " MAX " + readSpeed(e);
    }
    if (present[3]) {
        text += ' ' + readDirection(e);
    }
    if (present[4]) {
        text += ' ' + readScaledChoice(e, kDegrees, "degrees");
    }
    if (present[5]) {
        text += " EFC " + readTime(e, "efc_time", "EFC");
    }
    if (present[6]) {
        text += ' ' + readLegType(e);
    }
    return text;
}

std::string readWaypointSpeedAltitude(Element& e) {
    const bool hasSpeed = e.per.flag();
    const bool hasAltitudes = e.per.flag();
    std::string text = "AT " + readPosition(e);
    if (hasSpeed) {
        text += ' ' + readSpeed(e);
    }
    if (hasAltitudes) {
        text += ' ' + readAtwAltitudes(e);
    }
    return text;
}

// A required time of arrival at a position, with its tolerance in tenths of a minute.
std::string readRequiredTimeOfArrival(Element& e) {
    static constexpr std::array<std::string_view, 3> kTolerances{"AT", "AT OR AFTER", "AT OR BEFORE"};
    // The tolerance's presence bit comes first and the time is read before the enumeration, yet
    // the text reads "RTA position AT OR AFTER 14:05 WITHIN 1.5 MIN"; the tolerance is tenths of a
    // minute 1..150 in 8 bits.
    const bool hasTolerance = e.per.flag();
    std::string text = "RTA " + readPosition(e);
    const std::string time = readTime(e, "rta_time", "RTA");
    text += ' ' + readEnumeration(e, kTolerances, "rta_time_tolerance", "RTA tolerance") + ' ' + time;
    if (hasTolerance) {
        const auto tenths = e.per.whole(1, 150, "RTA tolerance");
        const std::string minutes = fixedText(tenths / 10.0, 1);
        item(e, "rta_tolerance", "RTA within", minutes, true, "min");
        text += " WITHIN " + minutes + " MIN";
    }
    return text;
}

// Additional route information: six optional parts announced by presence bits, in this order.
std::string readRouteInformationAdditional(Element& e) {
    // The six bits announce, in order, along-track waypoints, reporting points, intercept courses,
    // holds, waypoint speeds and altitudes, and required times of arrival.
    std::array<bool, 6> present{};
    for (bool& bit : present) {
        bit = e.per.flag();
    }
    std::string text;
    if (present[0]) {
        text += readSequence(e, 8, "along-track waypoints", [&e] { return readAlongTrackWaypoint(e); });
    }
    if (present[1]) {
        text += ' ' + readReportingPoints(e);
    }
    if (present[2]) {
        text += readSequence(e, 4, "intercept courses", [&e] { return readInterceptCourseFrom(e); });
    }
    if (present[3]) {
        text += readSequence(e, 8, "holds", [&e] { return readHoldAtWaypoint(e); });
    }
    if (present[4]) {
        text += readSequence(e, 32, "waypoint speeds and altitudes",
                             [&e] { return readWaypointSpeedAltitude(e); });
    }
    if (present[5]) {
        text +=
            readSequence(e, 32, "required times of arrival", [&e] { return readRequiredTimeOfArrival(e); });
    }
    // Drops the blank that starts the first part, so the result never begins with one.
    return text.empty() ? text : text.substr(1);
}

// A route clearance: ten optional parts announced by presence bits, the last the additional route
// information.
std::string readRouteClearance(Element& e) {
    // All ten bits are read before any part; each announces one part in the fixed order below.
    std::array<bool, 10> present{};
    for (bool& bit : present) {
        bit = e.per.flag();
    }
    std::string text;
    // Puts a blank between parts but none before the first, then the caption and the value.
    const auto add = [&text](std::string_view caption, const std::string& value) {
        if (!text.empty()) {
            text += ' ';
        }
        text += caption;
        text += value;
    };
    if (present[0]) {
        const std::string airport = e.per.text(4, 4, "departure airport");
        item(e, "airport_dep", "From", airport);
        add("FROM ", airport);
    }
    if (present[1]) {
        const std::string airport = e.per.text(4, 4, "destination airport");
        item(e, "airport_dst", "To", airport);
        add("TO ", airport);
    }
    if (present[2]) {
        add("RWY ", readRunway(e, "runway_dep"));
    }
    if (present[3]) {
        add("", readProcedureName(e));
    }
    if (present[4]) {
        add("ARR RWY ", readRunway(e, "runway_arr"));
    }
    if (present[5]) {
        add("", readProcedureName(e));
    }
    if (present[6]) {
        add("", readProcedureName(e));
    }
    if (present[7]) {
        const std::string airway = e.per.text(1, 5, "airway intercept");
        item(e, "airway_intercept", "Intercept", airway);
        add("INTERCEPT ", airway);
    }
    if (present[8]) {
        // Route parts 1..128 in 7 bits, joined by single blanks.
        const auto count = e.per.whole(1, 128, "route");
        std::string route;
        for (std::uint32_t i = 0; i < count && e.per.ok(); ++i) {
            if (i > 0) {
                route += ' ';
            }
            route += readRouteInformation(e);
        }
        add("", route);
    }
    // Skipped after a fault so that no empty part is appended.
    if (present[9] && e.per.ok()) {
        add("", readRouteInformationAdditional(e));
    }
    return text;
}

// --- predeparture clearance (UM73) ---------------------------------------------------------------

// The aircraft's equipment as the flight plan's letters: approach aids on board, the
// communication and navigation equipment serviceable (up to 16), and the transponder.
std::string readAircraftEquipment(Element& e) {
    // Each letter's position is its wire index: 0 gives 'A', 2 gives 'D'.
    static constexpr std::string_view kComNavLetters = "ACDEFGHILMOPRTUV";
    static constexpr std::string_view kTransponderLetters = "NACXPIS";
    const bool hasStatus = e.per.flag();
    const bool approachAids = e.per.flag();
    item(e, "comnav_approach_avail", "Appr aids", approachAids ? "true" : "false");
    std::string letters;
    if (hasStatus) {
        const auto count = e.per.whole(1, 16, "equipment count");
        for (std::uint32_t i = 0; i < count && e.per.ok(); ++i) {
            // Indexes take 4 bits and all sixteen values name a letter, so the lookup stays in
            // range.
            letters += kComNavLetters[e.per.whole(0, 15, "equipment")];
        }
        item(e, "comnav_equipment", "Equipment", letters);
    }
    // Seven letters in 3 bits; a refused 7 reads as 0 and gives 'N'.
    const char transponder = kTransponderLetters[e.per.whole(0, 6, "transponder")];
    item(e, "ssr_equipment", "Transponder", std::string(1, transponder));
    // Without the status part the letters are empty and the text is just "/" and the transponder
    // letter.
    return letters + '/' + transponder;
}

// The clearance a crew gets before departure: flight, type and equipment, the expected departure
// time, the route clearance, an altitude restriction, the departure frequency, the squawk and
// the revision of the clearance.
std::string readPredepartureClearance(Element& e) {
    // The three presence bits precede the flight identification, whose length 2..7 takes 3 bits.
    const bool hasType = e.per.flag();
    const bool hasEquipment = e.per.flag();
    const bool hasAltitude = e.per.flag();
    std::string text = e.per.text(2, 7, "flight identification");
    item(e, "flight_id", "Flight", text);
    // The message's flight is set only when nothing has failed so far.
    if (e.per.ok()) {
        e.message.flightId = text;
    }
    if (hasType) {
        const std::string type = e.per.text(2, 5, "aircraft type");
        item(e, "aircraft_type", "Type", type);
        text += ' ' + type;
    }
    if (hasEquipment) {
        text += ' ' + readAircraftEquipment(e);
    }
    text += " EDCT " + readTime(e, "edct", "EDCT");
    text += " CLEARED " + readRouteClearance(e);
    if (hasAltitude) {
        text += " MAINTAIN " + readAltitude(e);
    }
    // The departure frequency is always VHF in kilohertz, 15 bits, shown in megahertz.
    const auto khz = e.per.whole(117000, 138000, "departure frequency");
    const std::string mhz = fixedText(khz / 1000.0, 3);
    item(e, "dep_freq", "Dep freq", mhz, true, "MHz");
    text += " DEP FREQ " + mhz + " MHZ";
    std::string squawk;
    // Four octal digits of 3 bits each; the loop does not stop on a fault, and digits read after
    // one come out '0'.
    for (int i = 0; i < 4; ++i) {
        squawk += static_cast<char>('0' + e.per.whole(0, 7, "beacon code"));
    }
    item(e, "beacon_code", "Code", squawk);
    // Revision 1..16 in 4 bits.
    const auto revision = e.per.whole(1, 16, "clearance revision");
    item(e, "pdc_revision", "Revision", integerText(revision), true);
    return text + " SQUAWK " + squawk + " REVISION " + integerText(revision);
}

// The position report of element DM48: current position, time and altitude, then optional parts
// announced by 19 presence bits in this order.
std::string readPositionReport(Element& e) {
    // All nineteen bits are read first; position, time and altitude always follow them.
    std::array<bool, 19> present{};
    for (bool& bit : present) {
        bit = e.per.flag();
    }
    std::optional<Arinc622Position> current;
    std::string text = readPosition(e, &current);
    text += " AT " + readTime(e, "time_at_pos_current", "Time");
    // The item count before readAltitude is the index of the item it adds, so the altitude can be
    // found even though the position added items before it.
    const std::size_t altitudeItem = e.group.items.size();
    text += ' ' + readAltitude(e);
    // The message's position and altitude are set only if position, time and altitude were all
    // read without a fault.
    if (e.per.ok()) {
        e.message.position = current;
        if (altitudeItem < e.group.items.size()) {
            e.message.altitudeFeet = altitudeFeet(e.group.items[altitudeItem]);
        }
    }
    static constexpr std::array<std::string_view, 3> kTurbulence{"LIGHT", "MODERATE", "SEVERE"};
    static constexpr std::array<std::string_view, 4> kIcing{"TRACE", "LIGHT", "MODERATE", "SEVERE"};
    static constexpr std::array<std::string_view, 2> kVertical{"UP", "DOWN"};
    // Parts are read in bit order, and the loop ends at the first fault.
    for (std::size_t part = 0; part < present.size() && e.per.ok(); ++part) {
        if (!present[part]) {
            continue;
        }
        switch (part) {
        case 0:
            text += " NEXT " + readPosition(e);
            break;
        case 1:
            text += " AT " + readTime(e, "eta_at_fix_next", "ETA next");
            break;
        case 2:
            text += " THEN " + readPosition(e);
            break;
        case 3:
            text += " ETA DEST " + readTime(e, "eta_at_dest", "ETA dest");
            break;
        case 4:
            text += " FUEL " + readTime(e, "rem_fuel_time", "Fuel left");
            break;
        case 5: {
            // One bit picks the unit: Celsius -80..47 in 7 bits or Fahrenheit -105..150 in 8 bits;
            // only Celsius is copied to the message.
            const bool fahrenheit = e.per.whole(0, 1, "temperature") == 1;
            const int value = fahrenheit ? e.per.signedWhole(-105, 150, "temperature")
                                         : e.per.signedWhole(-80, 47, "temperature");
            item(e, fahrenheit ? "temp_deg_f" : "temp_deg_c", "Temp", integerText(value), true,
                 fahrenheit ? "F" : "C");
            text += " TEMP " + integerText(value) + (fahrenheit ? " F" : " C");
            if (!fahrenheit) {
                e.message.temperatureCelsius = value;
            }
            break;
        }
        case 6: {
            // Direction 1..360 in 9 bits, a unit bit, then speed in 9 bits of km/h or 8 bits of
            // knots; only knots are copied to the message.
            const auto direction = e.per.whole(1, 360, "wind direction");
            const bool metric = e.per.whole(0, 1, "wind speed") == 1;
            const auto speed = metric ? e.per.whole(0, 511, "wind speed") : e.per.whole(0, 255, "wind speed");
            item(e, "wind_dir", "Wind dir", integerText(direction), true, "deg");
            item(e, metric ? "wind_speed_metric" : "wind_speed_english", "Wind", integerText(speed), true,
                 metric ? "km/h" : "kt");
            text += " WIND " + integerText(direction) + '/' + integerText(speed) + (metric ? " KM/H" : " KT");
            if (!metric) {
                e.message.windDirectionDegrees = direction;
                e.message.windSpeedKnots = speed;
            }
            break;
        }
        case 7:
            text += " TURBULENCE " + readEnumeration(e, kTurbulence, "turbulence", "Turbulence");
            break;
        case 8:
            text += " ICING " + readEnumeration(e, kIcing, "icing", "Icing");
            break;
        case 9:
            text += ' ' + readSpeed(e);
            break;
        case 10: {
            // Tens of knots 7..70 in 6 bits: 45 gives 450 kt. The key is the one the ground speed
            // alternative of a speed choice uses, so a second such item gets a number.
            const auto tens = e.per.whole(7, 70, "ground speed");
            item(e, "speed_gnd", "Gnd speed", integerText(tens * 10), true, "kt");
            e.message.groundSpeedKnots = tens * 10;
            text += " GS " + integerText(tens * 10) + " KT";
            break;
        }
        case 11:
            text += ' ' + readEnumeration(e, kVertical, "vert_dir", "Vert dir");
            text += ' ' + readScaledChoice(e, kVerticalRates, "vertical rate");
            break;
        case 12:
            text += " TRACK " + readScaledChoice(e, kDegrees, "track");
            break;
        case 13:
            text += " HEADING " + readScaledChoice(e, kDegrees, "heading");
            break;
        case 14:
            text += ' ' + readScaledChoice(e, kDistances, "distance");
            break;
        case 15: {
            // Length 1..256 in 8 bits, then 7 bits a character.
            const std::string info = e.per.text(1, 256, "supplementary information");
            item(e, "supplementary_info", "Info", info);
            text += ' ' + info;
            break;
        }
        case 16:
            text += " REPORTED " + readPosition(e);
            break;
        case 17:
            text += " AT " + readTime(e, "reported_wpt_time", "Rep time");
            break;
        // Part 18, the last: an altitude.
        default:
            text += ' ' + readAltitude(e);
            break;
        }
    }
    return text;
}

// Reads one parameter; its text for the element's bracketed place.
std::string readParameter(Element& e, char letter) {
    // Each letter of an element layout names the parameter read here; an unknown letter records a
    // fault, so the element stops reading.
    switch (letter) {
    case 'A':
        return readAltitude(e);
    case 'T':
        return readTime(e);
    case 'P':
        return readPosition(e);
    case 'S':
        return readSpeed(e);
    case 'O':
        return readScaledChoice(e, kDistanceOffsets, "distance offset");
    case 'd':
        return readDirection(e);
    case 'G':
        return readScaledChoice(e, kDegrees, "degrees");
    case 'U':
        return readUnitName(e);
    case 'F':
        return readFrequency(e);
    case 'B': {
        std::string code;
        // Four octal digits of 3 bits each, as in the predeparture clearance's squawk.
        for (int i = 0; i < 4; ++i) {
            code += static_cast<char>('0' + e.per.whole(0, 7, "beacon code"));
        }
        item(e, "beacon_code", "Code", code);
        return code;
    }
    case 'M':
        return readScaledChoice(e, kAltimeters, "altimeter");
    case 'I': {
        // A single character of fixed size, so 7 bits and no length.
        std::string code = e.per.text(1, 1, "ATIS code");
        item(e, "atis_code", "ATIS", code);
        return code;
    }
    case 'E': {
        // Seventeen names take 5 bits; the array order is the wire order.
        static constexpr std::array<std::string_view, 17> kErrors{
            "application error",
            "duplicate message identification number",
            "unrecognized message reference number",
            "end service with pending messages",
            "end service with no valid response",
            "insufficient message storage capacity",
            "no available message identification number",
            "commanded termination",
            "insufficient data",
            "unexpected data",
            "invalid data",
            "reserved error 1",
            "reserved error 2",
            "reserved error 3",
            "reserved error 4",
            "reserved error 5",
            "reserved error 6",
        };
        return readEnumeration(e, kErrors, "err_info", "Error");
    }
    case 'C': {
        std::string facility = e.per.text(4, 4, "facility designation");
        item(e, "icao_facility_designation", "Facility", facility);
        return facility;
    }
    case '4': {
        static constexpr std::array<std::string_view, 2> kTables{"LABEL A", "LABEL B"};
        return readEnumeration(e, kTables, "tp4table", "TP4 table");
    }
    case 'X': {
        std::string text = e.per.text(1, 256, "free text");
        item(e, "free_text", "Text", text);
        return text;
    }
    case 'V':
        return readScaledChoice(e, kVerticalRates, "vertical rate");
    case 'o': {
        static constexpr std::array<std::string_view, 2> kToFrom{"TO", "FROM"};
        return readEnumeration(e, kToFrom, "to_from", "To/from");
    }
    case 'Q':
        return readProcedureName(e);
    case 'H':
        return readHoldClearance(e);
    case 'W':
        return readTime(e, "rem_fuel_time", "Fuel left");
    case 'w': {
        // Persons 1..1024 in 10 bits.
        const auto persons = e.per.whole(1, 1024, "persons on board");
        item(e, "persons_onboard", "Persons", integerText(persons), true);
        return integerText(persons);
    }
    case 'K':
        return readPositionReport(e);
    case 'N': {
        // Version 0..15 in 4 bits.
        const auto version = e.per.whole(0, 15, "version number");
        item(e, "ver_num", "Version", integerText(version), true);
        return integerText(version);
    }
    case 'Y':
        return readScaledChoice(e, kDistances, "distance");
    case 'R':
        return readRouteClearance(e);
    case 'L':
        return readPredepartureClearance(e);
    default:
        e.per.fail("unknown parameter");
        return {};
    }
}

// The element's text with each bracketed place replaced by its parameter's text in turn.
std::string elementText(std::string_view pattern, const std::vector<std::string>& values) {
    // Each "[...]" place takes the next value in turn: a pattern "MAINTAIN [altitude]" with the
    // value "FL350" gives "MAINTAIN FL350". Places beyond the values stay as written, and a "["
    // with no "]" after it is copied as a plain character.
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '[') {
            const auto close = pattern.find(']', i);
            if (close != std::string_view::npos) {
                text += next < values.size() ? values[next] : std::string(pattern.substr(i, close - i + 1));
                ++next;
                i = close;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}

// Reads one element; false when it could not be read whole (the reason is in per).
bool readElement(PerReader& per, LinkDirection direction, Arinc622Message& message) {
    const bool up = direction == LinkDirection::Uplink;
    // The element number's range comes from the table size for the direction; a fault returns
    // before any group is added.
    const auto number = up ? per.whole(0, kCpdlcUplinkElements.size() - 1, "element number")
                           : per.whole(0, kCpdlcDownlinkElements.size() - 1, "element number");
    if (!per.ok()) {
        return false;
    }
    const CpdlcElementLayout& layout = up ? kCpdlcUplinkElements[number] : kCpdlcDownlinkElements[number];
    const std::string name = (up ? "UM" : "DM") + integerText(number);
    // The group is pushed before the parameters so their items land in it; Element keeps a
    // reference to message.groups.back(), and the parameter readers add items and typed fields but
    // no groups.
    message.groups.push_back({up ? "uplink_element" : "downlink_element", name, {}});
    Element e{per, message.groups.back(), message};
    std::vector<std::string> values;
    // Stops after the first failing parameter; its later places get no values.
    for (const char letter : layout.parameters) {
        values.push_back(readParameter(e, letter));
        if (!per.ok()) {
            break;
        }
    }
    // A layout with no text is shown as "(reserved UM..)" or "(reserved DM..)".
    std::string text = layout.text.empty() ? "(reserved " + name + ")" : elementText(layout.text, values);
    // After a fault the text falls back to the unfilled pattern, or the element name, rather than
    // a half-filled sentence.
    if (!per.ok()) {
        text = std::string(layout.text.empty() ? name : layout.text);
    }
    // Inserted at the front after reading so the element's identifier is its group's first item.
    e.group.items.insert(e.group.items.begin(), {"element_id", "Element", name, false});
    e.group.title = name + ' ' + text;
    message.elementTexts.push_back(text);
    return per.ok();
}

} // namespace

void decodeCpdlc(std::span<const std::uint8_t> bytes, LinkDirection direction, Arinc622Message& message) {
    if (bytes.empty()) {
        return; // a connection message may carry no ATC message at all
    }
    PerReader per(bytes);
    // The first bit says whether more elements follow the first; the presence bits of reference
    // number and time stamp come next, in that order.
    const bool hasMoreElements = per.flag();
    // The header: message number, then reference number and time stamp when present.
    const bool hasReference = per.flag();
    const bool hasTimestamp = per.flag();
    Arinc622Group header{"header", "Header", {}};
    // Message numbers 0..63 take 6 bits.
    header.items.push_back({"msg_id", "Msg no", integerText(per.whole(0, 63, "message number")), true});
    if (hasReference) {
        header.items.push_back(
            {"msg_ref", "Ref no", integerText(per.whole(0, 63, "reference number")), true});
    }
    if (hasTimestamp) {
        // Hours, minutes and seconds in 5, 6 and 6 bits, shown as "14:05:30".
        const auto hours = per.whole(0, 23, "time stamp");
        const auto minutes = per.whole(0, 59, "time stamp");
        const auto seconds = per.whole(0, 59, "time stamp");
        std::string stamp = timeText(hours, minutes);
        stamp += ':';
        appendTwoDigits(stamp, seconds);
        header.items.push_back({"timestamp", "Timestamp", stamp, false});
    }
    // A fault in the header leaves the message without any group, only its reason.
    if (!per.ok()) {
        message.partialReason = per.error();
        return;
    }
    message.groups.push_back(std::move(header));
    // Further elements are read only when the first was read whole and the first bit was set.
    // Their count 1..4 takes 2 bits; the loop ends at the first fault, which per keeps, so
    // readElement's result is not needed there.
    if (readElement(per, direction, message) && hasMoreElements) {
        // Up to four further elements: a count of 1..4 in 2 bits.
        const auto count = per.whole(1, 4, "element count");
        for (std::uint32_t i = 0; i < count && per.ok(); ++i) {
            readElement(per, direction, message);
        }
    }
    // Up to 7 bits fill the last octet; a whole octet or more left over was not explained.
    if (per.ok() && per.remaining() >= 8) {
        per.fail("bytes left after the last element");
    }
    // An empty reason means everything was read; otherwise it names the first fault.
    message.partialReason = per.error();
}

} // namespace acars::decoders
