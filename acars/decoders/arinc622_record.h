#pragma once
// What an ARINC 622 text decodes to: the envelope every such text shares (the ground station's
// address, the imbedded message identifier (IMI), the aircraft's address, the CRC check) and the
// application message it carries, ADS-C or FANS-1/A CPDLC, as titled groups of values plus the
// typed values the rest of the station uses (a position for the map, altitude, speeds, times).
//
// A text that cannot be read whole (a failed CRC, a cut or non-hex payload, a field out of its
// range) still gives a record: what was read before the fault, and the reason in partialReason.
// Nothing after the fault is guessed.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace acars::decoders {

// Uplink: ground to aircraft; downlink: aircraft to ground. ADS-C and CPDLC read the same bytes
// differently in each direction.
enum class LinkDirection { Uplink, Downlink };

enum class Arinc622Imi {
    AdsC,                   // ".ADS": ADS-C message
    AdsCDisconnect,         // ".DIS": ADS-C disconnect request
    CpdlcMessage,           // ".AT1": FANS-1/A CPDLC message
    CpdlcConnectRequest,    // ".CR1"
    CpdlcConnectConfirm,    // ".CC1"
    CpdlcDisconnectRequest, // ".DR1"
};

// One value: key is its JSON name, caption its summary caption, text its value as written (a
// number when number is set: digits, sign and point only), unit what the summary writes after it.
struct Arinc622Item {
    std::string key;
    std::string caption;
    std::string text;
    bool number = false;
    std::string unit{};
};

// One ADS-C group, the CPDLC header or one CPDLC message element.
struct Arinc622Group {
    std::string key;
    std::string title;
    std::vector<Arinc622Item> items;
};

// Latitude north positive, longitude east positive, degrees.
struct Arinc622Position {
    double latitude = 0;
    double longitude = 0;
};

// A point ahead on the route: where, at which altitude, and in how many seconds (ADS-C predicted
// route: the next waypoint carries its time to go, the one after it none).
struct Arinc622Waypoint {
    Arinc622Position position;
    int altitudeFeet = 0;
    std::optional<int> etaSeconds;
};

struct Arinc622Message {
    Arinc622Imi imi = Arinc622Imi::AdsC;
    std::optional<LinkDirection> direction; // unknown on an H1 text without prefix or block
    std::string sublabel;                   // "M1" of an H1 text's "#M1B" or "- #M1" prefix
    std::string mfi;                        // "B6" of an H1 text's "/B6 " message function identifier
    std::string groundAddress;              // "BOMASAI": 7 characters, or 4
    std::string airAddress;                 // the aircraft as sent, 7 characters padded with "." on the left
    bool crcOk = false;
    std::size_t payloadBytes = 0; // application bytes, CRC excluded
    std::string partialReason;    // empty when the text was read whole

    std::vector<Arinc622Group> groups;

    // Typed values taken from the groups.
    std::optional<Arinc622Position> position;
    std::optional<int> altitudeFeet;
    std::optional<double> secondsPastHour; // time of an ADS-C report
    std::optional<double> groundSpeedKnots;
    std::optional<double> trackDegrees;
    std::optional<int> verticalRateFeetPerMinute;
    std::optional<double> temperatureCelsius;
    std::optional<double> windDirectionDegrees;
    std::optional<double> windSpeedKnots;
    std::string flightId;
    std::optional<Arinc622Waypoint> nextWaypoint;
    std::optional<Arinc622Waypoint> waypointAfter;
    // CPDLC: the message's elements in their text form, e.g. "CLIMB TO AND MAINTAIN FL350".
    std::vector<std::string> elementTexts;
};

} // namespace acars::decoders
