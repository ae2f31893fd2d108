/*
 * Decodes ADS-C messages held in octets into an Arinc622Message made of tagged groups of items.
 * decodeAdsc picks the direction. The downlink loop looks each tag up in kDownlinkGroups and reads
 * the group through a BitReader set over the octets that remain. Fixed layout groups go through
 * readFields, and takeTypedValues then copies their scaled values into the message's typed fields;
 * the other groups have readers of their own. The uplink loop reads cancels and contract requests,
 * and each request gathers request groups until it meets a tag that is not one. Every reader fills
 * a shared reason string when it fails, which ends the loop and becomes partialReason.
 */
#include "acars/decoders/adsc.h"

#include "acars/decoders/bit_reader.h"
#include "acars/decoders/number_text.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

namespace acars::decoders {

namespace {

// --- the fields of the fixed layout groups -------------------------------------------------------

enum class Field {
    Spare,         // bits with no meaning, skipped
    Latitude,      // 21 bits signed
    Longitude,     // 21 bits signed
    Altitude,      // 16 bits signed, 4 ft
    ReportTime,    // 15 bits, 1/8 s past the hour
    Tcas,          // 1 bit: TCAS available to ADS
    Accuracy,      // 3 bits: figure of merit of the position
    NavRedundancy, // 1 bit: navigation units redundant
    Invalid,       // 1 bit: the angle that follows is not valid
    Angle,         // 12 bits signed, 180/2^11 degree
    GroundSpeed,   // 13 bits, 0.5 kt
    Mach,          // 13 bits, 0.0005
    VerticalRate,  // 12 bits signed, 16 ft/min
    Distance,      // 16 bits, 1/8 nm
    Seconds,       // 14 bits: time to go, seconds
    WindSpeed,     // 9 bits, 0.5 kt
    WindDirection, // 9 bits signed, 180/2^8 degree
    Temperature,   // 12 bits signed, 0.25 C
};

// One field of a fixed layout: bits is the width read from the stream, field picks the scaling in
// readFields, and key, caption and unit are copied into the item the field produces.
struct FieldLayout {
    unsigned bits;
    Field field;
    std::string_view key;
    std::string_view caption;
    std::string_view unit = {};
};

// What a group's values mean to the record's typed values.
enum class Role { Report, FlightId, PredictedRoute, EarthReference, AirReference, Meteo, AirframeId, Other };

// tag is matched against the octet that precedes the group. role tells takeTypedValues which typed
// values to fill.
struct GroupLayout {
    std::uint8_t tag;
    std::string_view key;
    std::string_view title;
    Role role;
    std::span<const FieldLayout> fields; // empty: the group has its own reader
};

// 80 bits, so ten octets. The spare field is read and dropped, so the values are stored as lat 0,
// lon 1, alt 2, time 3, TCAS 4, accuracy 5 and redundancy 6.
constexpr std::array<FieldLayout, 8> kReport{{
    {21, Field::Latitude, "lat", "Latitude"},
    {21, Field::Longitude, "lon", "Longitude"},
    {16, Field::Altitude, "alt", "Altitude", "ft"},
    {15, Field::ReportTime, "ts_sec", "Past hour", "s"},
    {2, Field::Spare, {}, {}},
    {1, Field::Tcas, "tcas_avail", "TCAS"},
    {3, Field::Accuracy, "pos_accuracy_nm", "Accuracy", "nm"},
    {1, Field::NavRedundancy, "nav_redundancy", "Redundant"},
}};

// 130 bits, which decodeDownlink rounds up to 17 octets. Value 3 is the next waypoint's ETA, and
// the waypoint after it has none.
constexpr std::array<FieldLayout, 7> kPredictedRoute{{
    {21, Field::Latitude, "next_wpt.lat", "Next lat"},
    {21, Field::Longitude, "next_wpt.lon", "Next lon"},
    {16, Field::Altitude, "next_wpt.alt", "Next alt", "ft"},
    {14, Field::Seconds, "next_wpt.eta_sec", "Next ETA", "s"},
    {21, Field::Latitude, "next_next_wpt.lat", "Then lat"},
    {21, Field::Longitude, "next_next_wpt.lon", "Then lon"},
    {16, Field::Altitude, "next_next_wpt.alt", "Then alt", "ft"},
}};

// 38 bits, five octets. The flag bit is stored raw as value 0, so takeTypedValues tests it against
// 0.
constexpr std::array<FieldLayout, 4> kEarthReference{{
    {1, Field::Invalid, "true_trk_valid", "Track ok"},
    {12, Field::Angle, "true_trk_deg", "Track", "deg"},
    {13, Field::GroundSpeed, "gnd_spd_kts", "Gnd speed", "kt"},
    {12, Field::VerticalRate, "vspd_ftmin", "Vert rate", "ft/min"},
}};

// Same 38 bit shape as the earth reference group. Only value 3, the vertical rate, reaches the
// typed values.
constexpr std::array<FieldLayout, 4> kAirReference{{
    {1, Field::Invalid, "true_hdg_valid", "Hdg ok"},
    {12, Field::Angle, "true_hdg_deg", "Heading", "deg"},
    {13, Field::Mach, "spd_mach", "Mach"},
    {12, Field::VerticalRate, "vspd_ftmin", "Vert rate", "ft/min"},
}};

// 31 bits, four octets. The direction's flag bit lands in value 1, between the speed and the
// direction.
constexpr std::array<FieldLayout, 4> kMeteo{{
    {9, Field::WindSpeed, "wind_spd_kts", "Wind", "kt"},
    {1, Field::Invalid, "wind_dir_valid", "Wind ok"},
    {9, Field::WindDirection, "wind_dir_true_deg", "Wind dir", "deg"},
    {12, Field::Temperature, "temp_c", "Temp", "C"},
}};

// 59 bits, eight octets. Its role is Other, so the values appear only as items.
constexpr std::array<FieldLayout, 5> kIntermediateProjection{{
    {16, Field::Distance, "dist_nm", "Distance", "nm"},
    {1, Field::Invalid, "true_trk_valid", "Track ok"},
    {12, Field::Angle, "true_trk_deg", "Track", "deg"},
    {16, Field::Altitude, "alt", "Altitude", "ft"},
    {14, Field::Seconds, "eta_sec", "ETA", "s"},
}};

// 72 bits, nine octets, with items only.
constexpr std::array<FieldLayout, 4> kFixedProjection{{
    {21, Field::Latitude, "lat", "Latitude"},
    {21, Field::Longitude, "lon", "Longitude"},
    {16, Field::Altitude, "alt", "Altitude", "ft"},
    {14, Field::Seconds, "eta_sec", "ETA", "s"},
}};

// Downlink groups. Tags 7, 9, 10 and 18 to 20 are reports of one layout: periodic, emergency and
// the event reports.
constexpr std::array<GroupLayout, 18> kDownlinkGroups{{
    {3, "ack", "Acknowledgement", Role::Other, {}},
    {4, "nack", "Negative acknowledgement", Role::Other, {}},
    {5, "noncomp_notify", "Noncompliance notification", Role::Other, {}},
    {6, "cancel_emergency_mode", "Cancel emergency mode", Role::Other, {}},
    {7, "basic_report", "Basic report", Role::Report, kReport},
    {9, "emerg_basic_report", "Emergency basic report", Role::Report, kReport},
    {10, "lat_dev_change_event", "Lateral deviation change event", Role::Report, kReport},
    {12, "flight_id", "Flight ID", Role::FlightId, {}},
    {13, "predicted_route", "Predicted route", Role::PredictedRoute, kPredictedRoute},
    {14, "earth_ref_data", "Earth reference data", Role::EarthReference, kEarthReference},
    {15, "air_ref_data", "Air reference data", Role::AirReference, kAirReference},
    {16, "meteo_data", "Meteo data", Role::Meteo, kMeteo},
    {17, "airframe_id", "Airframe ID", Role::AirframeId, {}},
    {18, "vspd_chg_event", "Vertical rate change event", Role::Report, kReport},
    {19, "alt_range_event", "Altitude range event", Role::Report, kReport},
    {20, "wpt_change_event", "Waypoint change event", Role::Report, kReport},
    {22, "intermediate_projection", "Intermediate projection", Role::Other, kIntermediateProjection},
    {23, "fixed_projection", "Fixed projection", Role::Other, kFixedProjection},
}};

// The accuracy a figure of merit stands for, nm; 0 means the navigation capability is lost (-1).
constexpr std::array<std::string_view, 8> kAccuracyNm{"-1", "30", "15", "8", "4", "1", "0.25", "0.05"};

std::string_view boolText(bool value) {
    return value ? "true" : "false";
}

// Two's complement angle of bits bits whose most significant bit weighs 90 degrees: 180/2^(bits-1)
// degrees a unit.
double angle(std::int32_t raw, unsigned bits) {
    // Two's complement angle of bits bits, where the most significant bit is worth 90 degrees, so
    // each unit is 180/2^(bits-1) degrees. For 21 bits, raw 524288 (2^19) gives 90 and raw
    // -1048576 gives -180. For 12 bits, raw 1024 gives 90.
    return raw * 180.0 / static_cast<double>(std::int64_t{1} << (bits - 1));
}

// Moves negative angles into 0 to 360. A 12 bit raw of -1024 gives -90, which becomes 270.
double heading(std::int32_t raw, unsigned bits) {
    const double degrees = angle(raw, bits);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// Appends one display item to the group. It is flagged as a number unless number is passed as
// false, and unit may stay empty.
void addItem(Arinc622Group& group, std::string_view key, std::string_view caption, std::string text,
             bool number = true, std::string_view unit = {}) {
    group.items.push_back(
        {std::string(key), std::string(caption), std::move(text), number, std::string(unit)});
}

// The values of a fixed layout group in field order (spare fields excluded), for the typed values.
using Values = std::array<double, 8>;

// Reads the fields of layout into group and values; false with reason set when the payload is cut,
// a latitude lies beyond the poles or a time past the hour beyond the hour.
bool readFields(BitReader& bits, std::span<const FieldLayout> fields, Arinc622Group& group, Values& values,
                std::string& reason) {
    // Counts only the fields that are kept. Spare fields continue before the index moves, so
    // values stay dense.
    std::size_t index = 0;
    for (const FieldLayout& layout : fields) {
        // Signed fields are read as two's complement. The rest, spare bits included, are read
        // unsigned, so that every field consumes its width and the ones after it stay aligned.
        const bool isSigned = layout.field == Field::Latitude || layout.field == Field::Longitude ||
                              layout.field == Field::Altitude || layout.field == Field::Angle ||
                              layout.field == Field::VerticalRate || layout.field == Field::WindDirection ||
                              layout.field == Field::Temperature;
        std::int64_t raw = 0;
        if (isSigned) {
            const auto value = bits.readSigned(layout.bits);
            if (!value) {
                reason = "cut inside " + group.title;
                return false;
            }
            raw = *value;
        } else {
            const auto value = bits.read(layout.bits);
            if (!value) {
                reason = "cut inside " + group.title;
                return false;
            }
            raw = *value;
        }
        // Fields that are not scaled below (flags, accuracy code, seconds) keep their raw integer
        // as the value.
        double value = static_cast<double>(raw);
        std::string text;
        switch (layout.field) {
        case Field::Spare:
            continue;
        case Field::Latitude:
            value = angle(static_cast<std::int32_t>(raw), layout.bits);
            // A 21 bit angle can reach -180 to just under 180. Only latitude can exceed its range,
            // so only latitude is checked.
            if (std::fabs(value) > 90.0) {
                reason = "latitude out of range in " + group.title;
                return false;
            }
            text = fixedText(value, 7);
            break;
        case Field::Longitude:
            value = angle(static_cast<std::int32_t>(raw), layout.bits);
            text = fixedText(value, 7);
            break;
        case Field::Altitude:
            // Four feet a unit: raw 8750 gives 35000 ft.
            value = static_cast<double>(raw * 4);
            text = integerText(raw * 4);
            break;
        case Field::ReportTime:
            // Eighths of a second: raw 28799 gives 3599.875, while raw 28800 gives 3600 and is
            // rejected.
            value = static_cast<double>(raw) / 8.0;
            if (value >= 3600.0) { // 15 bits reach 4095.875 s
                reason = "report time out of range in " + group.title;
                return false;
            }
            text = fixedText(value, 3);
            break;
        case Field::Tcas:
        case Field::NavRedundancy:
            text = boolText(raw != 0);
            break;
        case Field::Invalid:
            // The stored bit means the angle is not valid, so the item's text is its inverse and
            // answers "valid?": a bit of 0 gives "true".
            text = boolText(raw == 0);
            break;
        case Field::Accuracy:
            // Three bits give 0 to 7, always inside kAccuracyNm's eight entries. Code 0 shows
            // "-1".
            text = kAccuracyNm[static_cast<std::size_t>(raw)];
            break;
        case Field::Angle:
        case Field::WindDirection:
            // A 9 bit wind direction of raw 128 gives 128*180/256 = 90 degrees.
            value = heading(static_cast<std::int32_t>(raw), layout.bits);
            text = fixedText(value, 1);
            break;
        case Field::GroundSpeed:
        case Field::WindSpeed:
            // Half knots: raw 900 gives 450.0 kt.
            value = static_cast<double>(raw) / 2.0;
            text = fixedText(value, 1);
            break;
        case Field::Mach:
            // Units of 0.0005: raw 1600 gives Mach 0.8000.
            value = static_cast<double>(raw) / 2000.0;
            text = fixedText(value, 4);
            break;
        case Field::VerticalRate:
            // Sixteen ft/min a unit: raw -64 gives -1024.
            value = static_cast<double>(raw * 16);
            text = integerText(raw * 16);
            break;
        case Field::Distance:
            // Eighths of a nautical mile: raw 800 gives 100.000 nm.
            value = static_cast<double>(raw) / 8.0;
            text = fixedText(value, 3);
            break;
        case Field::Seconds:
            text = integerText(raw);
            break;
        case Field::Temperature:
            // Quarter degrees: raw -220 gives -55.00 C.
            value = static_cast<double>(raw) / 4.0;
            text = fixedText(value, 2);
            break;
        }
        // No layout stores more than seven values, which is within the eight slots of Values.
        if (index < values.size()) {
            values[index++] = value;
        }
        addItem(group, layout.key, layout.caption, std::move(text), true, layout.unit);
    }
    return true;
}

// The typed values of a group, from its values in field order.
void takeTypedValues(Role role, const Values& v, Arinc622Message& message) {
    // Groups are handled in message order, so a later group of the same role overwrites an earlier
    // one.
    switch (role) {
    case Role::Report:
        message.position = Arinc622Position{v[0], v[1]};
        message.altitudeFeet = static_cast<int>(v[2]);
        message.secondsPastHour = v[3];
        break;
    case Role::PredictedRoute:
        message.nextWaypoint = Arinc622Waypoint{{v[0], v[1]}, static_cast<int>(v[2]), static_cast<int>(v[3])};
        message.waypointAfter = Arinc622Waypoint{{v[4], v[5]}, static_cast<int>(v[6]), std::nullopt};
        break;
    // The track is taken only when the flag bit, stored raw in v[0], reads 0. Ground speed and
    // vertical rate are always taken.
    case Role::EarthReference:
        if (v[0] == 0) { // the track is flagged invalid
            message.trackDegrees = v[1];
        }
        message.groundSpeedKnots = v[2];
        message.verticalRateFeetPerMinute = static_cast<int>(v[3]);
        break;
    case Role::AirReference:
        // The air reference rate fills only a gap. An earth reference group earlier in the message
        // keeps its rate, and one later in the message overwrites this one.
        if (!message.verticalRateFeetPerMinute) {
            message.verticalRateFeetPerMinute = static_cast<int>(v[3]);
        }
        break;
    case Role::Meteo:
        message.windSpeedKnots = v[0];
        // Wind direction is set only when its flag bit reads 0. Speed and temperature are always
        // set.
        if (v[1] == 0) {
            message.windDirectionDegrees = v[2];
        }
        message.temperatureCelsius = v[3];
        break;
    case Role::FlightId:
    case Role::AirframeId:
    case Role::Other:
        break;
    }
}

// --- groups with a reader of their own -----------------------------------------------------------

// Flight ID: eight characters of 6 bits, the ISO 5 alphabet without its two high bits: 0x01..0x1A
// letters, 0x20 space, 0x30..0x39 digits.
bool readFlightId(BitReader& bits, Arinc622Group& group, Arinc622Message& message, std::string& reason) {
    // Eight 6 bit codes, 48 bits, exactly six octets.
    std::string id;
    for (int i = 0; i < 8; ++i) {
        const auto code = bits.read(6);
        if (!code) {
            reason = "cut inside " + group.title;
            return false;
        }
        // Codes with bit 0x20 clear are letters, and adding 0x40 gives ASCII: 0x01 becomes 'A' and
        // 0x1A becomes 'Z'. Codes with 0x20 set already match ASCII: 0x20 is a space and 0x31 is
        // '1'.
        id += static_cast<char>((*code & 0x20) == 0 ? *code + 0x40 : *code);
    }
    // Drops the trailing space padding: "UAL123  " becomes "UAL123".
    while (!id.empty() && id.back() == ' ') {
        id.pop_back();
    }
    addItem(group, "flight_id", "Flight ID", id, false);
    message.flightId = id;
    return true;
}

// 24 bit address, three octets, shown both in decimal and in hex.
bool readAirframeId(BitReader& bits, Arinc622Group& group, std::string& reason) {
    const auto address = bits.read(24);
    if (!address) {
        reason = "cut inside " + group.title;
        return false;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    // Six nibbles taken from the top down, so leading zeros are kept: 0x0A1B2C gives "0A1B2C".
    for (int shift = 20; shift >= 0; shift -= 4) {
        hex += kHex[(*address >> shift) & 15U];
    }
    addItem(group, "icao_id", "ICAO ID", integerText(*address));
    addItem(group, "icao_hex", "ICAO hex", hex, false);
    return true;
}

// One octet. On a cut it sets reason and returns nullopt, and callers then only return false.
std::optional<std::uint32_t> readByte(BitReader& bits, const Arinc622Group& group, std::string& reason) {
    const auto value = bits.read(8);
    if (!value) {
        reason = "cut inside " + group.title;
    }
    return value;
}

// Indexed by the reason code. Entry 0 is never shown, because readNack rejects 0 and anything from
// 14 up.
constexpr std::array<std::string_view, 14> kNackReasons{
    "",
    "Duplicate group tag",
    "Duplicate reporting interval tag",
    "Event contract request with no data",
    "Improper operational mode tag",
    "Cancel request of a contract which does not exist",
    "Requested contract already exists",
    "Undefined contract request tag",
    "Undefined error",
    "Not enough data in request",
    "Invalid altitude range: low limit >= high limit",
    "Vertical speed threshold is 0",
    "Aircraft intent projection time is 0",
    "Lateral deviation threshold is 0",
};

// Negative acknowledgement: the contract request number, a reason, and for reasons 1, 2 and 7 the
// number of the offending octet or tag.
bool readNack(BitReader& bits, Arinc622Group& group, std::string& reason) {
    const auto contract = readByte(bits, group, reason);
    if (!contract) {
        return false;
    }
    addItem(group, "contract_req_num", "Contract", integerText(*contract));
    const auto code = readByte(bits, group, reason);
    if (!code) {
        return false;
    }
    if (*code == 0 || *code >= kNackReasons.size()) {
        reason = "negative acknowledgement reason " + integerText(*code) + " out of range";
        return false;
    }
    addItem(group, "reason", "Reason", integerText(*code));
    addItem(group, "reason_text", "Reason", std::string(kNackReasons[*code]), false);
    // Only these three codes carry an extra octet. Code 7 names a tag, while 1 and 2 name an
    // octet.
    if (*code == 1 || *code == 2 || *code == 7) {
        const auto extra = readByte(bits, group, reason);
        if (!extra) {
            return false;
        }
        addItem(group, *code == 7 ? "err_tag" : "err_octet", *code == 7 ? "Bad tag" : "Bad octet",
                integerText(*extra));
    }
    return true;
}

// Noncompliance notification: the contract number, a count of groups, and for each the tag that
// cannot be complied with, whether the tag is unknown or the whole group unavailable, or else the
// numbers (4 bits each) of the parameters that are unavailable.
bool readNoncompliance(BitReader& bits, Arinc622Message& message, std::string& reason) {
    // The header's own item is added before the loop, because pushing new groups in the loop can
    // reallocate message.groups and leave head dangling.
    Arinc622Group& head = message.groups.back();
    const auto contract = readByte(bits, head, reason);
    // The count is read only after the contract, so reason keeps the first cut.
    const auto count = contract ? readByte(bits, head, reason) : std::nullopt;
    if (!contract || !count) {
        return false;
    }
    addItem(head, "contract_req_num", "Contract", integerText(*contract));
    for (std::uint32_t i = 0; i < *count; ++i) {
        Arinc622Group group{"noncomp_group", "Noncompliant group", {}};
        const auto tag = readByte(bits, group, reason);
        const auto flags = tag ? readByte(bits, group, reason) : std::nullopt;
        if (!tag || !flags) {
            return false;
        }
        addItem(group, "noncomp_tag", "Tag", integerText(*tag));
        // Flag octet: 0x80 means the tag is unknown, 0x40 means the group is unavailable, and the
        // low four bits count the parameter numbers that follow, each 4 bits wide.
        const bool unrecognized = (*flags & 0x80U) != 0;
        const bool unavailable = (*flags & 0x40U) != 0;
        if (unrecognized || unavailable) {
            addItem(group, "noncomp_cause", "Cause",
                    unrecognized ? "group_unrecognized" : "group_unavailable", false);
        } else {
            addItem(group, "noncomp_cause", "Cause", "params_unavailable", false);
            std::string params;
            // With flags 0x03, three nibbles are read (12 bits), then one spare nibble, for 16
            // bits, two whole octets.
            for (std::uint32_t p = 0; p < (*flags & 0x0FU); ++p) {
                const auto number = bits.read(4);
                if (!number) {
                    reason = "cut inside " + group.title;
                    return false;
                }
                if (!params.empty()) {
                    params += ' ';
                }
                params += integerText(*number);
            }
            // Parameter numbers fill whole octets: an odd count leaves a spare nibble.
            if ((*flags & 1U) != 0 && !bits.read(4)) {
                reason = "cut inside " + group.title;
                return false;
            }
            addItem(group, "params", "Params", params, false);
        }
        // Each noncompliant group becomes a group of its own after the header. If the notice fails
        // later, decodeDownlink drops these groups again.
        message.groups.push_back(std::move(group));
    }
    return true;
}

// --- uplink: contract requests -----------------------------------------------------------------

struct RequestLayout {
    std::uint8_t tag;
    std::string_view key;
    std::string_view title;
};

constexpr std::array<RequestLayout, 12> kRequestGroups{{
    {10, "report_when_lateral_dev_exceeds", "Report when lateral deviation exceeds"},
    {11, "report_interval", "Reporting interval"},
    {12, "flight_id", "Flight ID"},
    {13, "predicted_route", "Predicted route"},
    {14, "earth_ref_data", "Earth reference data"},
    {15, "air_ref_data", "Air reference data"},
    {16, "meteo_data", "Meteo data"},
    {17, "airframe_id", "Airframe ID"},
    {18, "report_when_vspd_is", "Report when vertical speed is"},
    {19, "report_when_alt_out_of_range", "Report when altitude out of range"},
    {20, "report_wpt_changes", "Report waypoint changes"},
    {21, "acft_intent_data", "Aircraft intent data"},
}};

// Linear search. A null result is what ends a contract request's run of groups.
const RequestLayout* requestLayout(std::uint32_t tag) {
    for (const RequestLayout& layout : kRequestGroups) {
        if (layout.tag == tag) {
            return &layout;
        }
    }
    return nullptr;
}

// Each case reads whole octets (8, 8, 8, 32, 0 or 16 bits), so readContractRequest can advance by
// position()/8 with no remainder.
bool readRequestGroup(BitReader& bits, const RequestLayout& layout, Arinc622Group& group, std::string& reason) {
    switch (layout.tag) {
    case 10: {
        const auto value = readByte(bits, group, reason);
        if (!value) {
            return false;
        }
        // Eighths of a nautical mile: 40 gives 5.000 nm.
        addItem(group, "lat_dev_treshold_nm", "Deviation", fixedText(*value / 8.0, 3), true, "nm");
        return true;
    }
    case 11: {
        // Rate (6 bits) times a scaling factor (2 bits); the factors as the field's reference
        // decoder reads them: 1, 8 and 64 seconds for 1 to 3, none for 0.
        const auto factor = bits.read(2);
        // The factor comes first in the octet and the rate second: factor 2 with rate 30 gives
        // 8*30 = 240 s, and factor 0 always gives 0.
        const auto rate = factor ? bits.read(6) : std::nullopt;
        if (!rate) {
            reason = "cut inside " + group.title;
            return false;
        }
        static constexpr std::array<int, 4> kFactor{0, 1, 8, 64};
        addItem(group, "interval_secs", "Interval", integerText(kFactor[*factor] * static_cast<int>(*rate)),
                true, "s");
        return true;
    }
    case 18: {
        const auto value = bits.readSigned(8);
        if (!value) {
            reason = "cut inside " + group.title;
            return false;
        }
        // The magnitude is in steps of 64 ft/min and the sign picks the side: -20 gives 1280
        // ft/min with "Above" false.
        addItem(group, "vspd_ftmin_threshold", "Vert rate", integerText(std::abs(*value) * 64), true,
                "ft/min");
        addItem(group, "higher_than", "Above", std::string(boolText(*value >= 0)));
        return true;
    }
    case 19: {
        // The ceiling is read before the floor, although the items list the floor first. Both are
        // four feet a unit, so 8750 gives 35000 ft.
        const auto ceiling = bits.readSigned(16);
        const auto floor = ceiling ? bits.readSigned(16) : std::nullopt;
        if (!floor) {
            reason = "cut inside " + group.title;
            return false;
        }
        addItem(group, "floor_alt", "Floor", integerText(*floor * 4), true, "ft");
        addItem(group, "ceiling_alt", "Ceiling", integerText(*ceiling * 4), true, "ft");
        return true;
    }
    // Waypoint change requests carry no data after their tag.
    case 20:
        return true;
    case 21: {
        const auto modulus = readByte(bits, group, reason);
        const auto minutes = modulus ? readByte(bits, group, reason) : std::nullopt;
        if (!minutes) {
            return false;
        }
        addItem(group, "modulus", "Every n", integerText(*modulus));
        addItem(group, "proj_time_mins", "Projection", integerText(*minutes), true, "min");
        return true;
    }
    // Tags 12 to 17 request a data group and carry only one modulus octet.
    default: {
        const auto modulus = readByte(bits, group, reason);
        if (!modulus) {
            return false;
        }
        addItem(group, "modulus", "Every n", integerText(*modulus));
        return true;
    }
    }
}

// A contract request: its number, then request groups up to the first tag that is not one (the
// next request of the message, or the end).
bool readContractRequest(std::span<const std::uint8_t> bytes, std::size_t& offset, Arinc622Message& message,
                         std::string& reason) {
    // The contract number goes on the header before the loop, because the loop's push_back may
    // reallocate groups and invalidate head.
    Arinc622Group& head = message.groups.back();
    if (offset >= bytes.size()) {
        reason = "cut inside " + head.title;
        return false;
    }
    addItem(head, "contract_num", "Contract", integerText(bytes[offset++]));
    while (offset < bytes.size()) {
        // Request group tags are 10 to 21 and uplink tags are 1 to 9, so the first tag outside the
        // table is left at offset for decodeUplink to read as the next uplink group.
        const RequestLayout* layout = requestLayout(bytes[offset]);
        if (layout == nullptr) {
            break;
        }
        ++offset;
        Arinc622Group group{std::string(layout->key), std::string(layout->title), {}};
        // A new reader for each group starts at the octet after its tag, and offset then advances
        // by the octets that group consumed.
        BitReader bits(bytes.subspan(offset));
        if (!readRequestGroup(bits, *layout, group, reason)) {
            return false;
        }
        offset += bits.position() / 8;
        message.groups.push_back(std::move(group));
    }
    return true;
}

struct UplinkLayout {
    std::uint8_t tag;
    std::string_view key;
    std::string_view title;
    bool request;
};

// request selects readContractRequest. Otherwise the group carries at most one contract number
// octet.
constexpr std::array<UplinkLayout, 6> kUplinkGroups{{
    {1, "cancel_all_contracts", "Cancel all contracts and terminate connection", false},
    {2, "cancel_contract", "Cancel contract", false},
    {6, "cancel_emergency_mode", "Cancel emergency mode", false},
    {7, "periodic_contract_req", "Periodic contract request", true},
    {8, "event_contract_req", "Event contract request", true},
    {9, "emerg_periodic_contract_req", "Emergency periodic contract request", true},
}};

void decodeUplink(std::span<const std::uint8_t> bytes, Arinc622Message& message) {
    std::size_t offset = 0;
    std::string reason;
    // A failing reader sets reason, and that alone ends the loop, which is why
    // readContractRequest's result is not checked.
    while (offset < bytes.size() && reason.empty()) {
        const std::uint8_t tag = bytes[offset++];
        const UplinkLayout* layout = nullptr;
        for (const UplinkLayout& candidate : kUplinkGroups) {
            if (candidate.tag == tag) {
                layout = &candidate;
            }
        }
        if (layout == nullptr) {
            reason = "unknown uplink tag " + integerText(tag);
            break;
        }
        message.groups.push_back({std::string(layout->key), std::string(layout->title), {}});
        if (layout->request) {
            readContractRequest(bytes, offset, message, reason);
        } else if (tag != 1) {
            if (offset >= bytes.size()) {
                reason = "cut inside " + message.groups.back().title;
                break;
            }
            addItem(message.groups.back(), "contract_num", "Contract", integerText(bytes[offset++]));
        }
    }
    // Empty when every octet was read as a whole group.
    message.partialReason = reason;
}

void decodeDownlink(std::span<const std::uint8_t> bytes, Arinc622Message& message) {
    std::size_t offset = 0;
    std::string reason;
    while (offset < bytes.size() && reason.empty()) {
        const std::uint8_t tag = bytes[offset++];
        const GroupLayout* layout = nullptr;
        for (const GroupLayout& candidate : kDownlinkGroups) {
            if (candidate.tag == tag) {
                layout = &candidate;
            }
        }
        if (layout == nullptr) {
            reason = "unknown downlink tag " + integerText(tag);
            break;
        }
        // Kept as an index because readNoncompliance pushes groups and can invalidate the group
        // reference taken next.
        const std::size_t index = message.groups.size();
        message.groups.push_back({std::string(layout->key), std::string(layout->title), {}});
        Arinc622Group& group = message.groups.back(); // valid until a noncompliance notice adds groups
        BitReader bits(bytes.subspan(offset));
        bool read = true;
        // Tag 6 matches no branch below, so it stays read with no items and consumes no octets.
        // Tags 22 and 23 read their fields, but their role fills no typed value.
        if (!layout->fields.empty()) {
            Values values{};
            read = readFields(bits, layout->fields, group, values, reason);
            if (read) {
                takeTypedValues(layout->role, values, message);
            }
        } else if (layout->role == Role::FlightId) {
            read = readFlightId(bits, group, message, reason);
        } else if (layout->role == Role::AirframeId) {
            read = readAirframeId(bits, group, reason);
        } else if (tag == 3) {
            const auto contract = readByte(bits, group, reason);
            read = contract.has_value();
            if (read) {
                addItem(group, "contract_num", "Contract", integerText(*contract));
            }
        } else if (tag == 4) {
            read = readNack(bits, group, reason);
        } else if (tag == 5) {
            read = readNoncompliance(bits, message, reason);
        }
        // On failure the group keeps its title with no items, and any groups a noncompliance
        // notice added after it are removed. Nothing after it is read.
        if (!read) {
            // A group is read whole or not at all.
            message.groups[index].items.clear();
            message.groups.resize(index + 1);
            break;
        }
        // Every group ends on an octet boundary; its spare bits are not read.
        offset += (bits.position() + 7) / 8;
    }
    message.partialReason = reason;
}

} // namespace

// An empty payload only sets the reason and adds no group.
void decodeAdsc(std::span<const std::uint8_t> bytes, LinkDirection direction, Arinc622Message& message) {
    if (bytes.empty()) {
        message.partialReason = "empty ADS-C message";
        return;
    }
    if (direction == LinkDirection::Uplink) {
        decodeUplink(bytes, message);
    } else {
        decodeDownlink(bytes, message);
    }
}

// The reason is the high nibble of the first octet: 0x80 gives 8, "normal disconnect". Any code
// not listed reads "unknown", and empty input adds no group.
void decodeAdscDisconnect(std::span<const std::uint8_t> bytes, Arinc622Message& message) {
    Arinc622Group group{"reason", "Disconnect reason", {}};
    if (bytes.empty()) {
        message.partialReason = "disconnect request without a reason";
        return;
    }
    const int code = bytes[0] >> 4;
    std::string_view text = "unknown";
    switch (code) {
    case 0:
        text = "reason not specified";
        break;
    case 1:
        text = "congestion";
        break;
    case 2:
        text = "application not available";
        break;
    case 8:
        text = "normal disconnect";
        break;
    default:
        break;
    }
    addItem(group, "reason_code", "Code", integerText(code));
    addItem(group, "reason_text", "Reason", std::string(text), false);
    message.groups.push_back(std::move(group));
}

} // namespace acars::decoders
