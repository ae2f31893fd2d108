#pragma once
// The record the second decoding stage fills: typed fields (positions in degrees, times of day,
// airports, altitude, fuel ...) shared by every family of decoders, from which the summary and the
// feed's "decoded" object are written (decoded_format.cpp). A family whose content has no typed
// field here writes it as an item of a group (DecodedGroup): a caption, a JSON key and a value,
// rendered in the summary and the JSON like the typed fields.
//
// Texts are kept as they came (8-bit card text, Latin-1); only the JSON form converts them to UTF-8.

#include <optional>
#include <string>
#include <vector>

namespace acars {

// A position in degrees: latitude north positive, longitude east positive.
struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
};

// A time of day, UTC; second is -1 where the message gives hours and minutes only.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = -1;
};

// An airport by its code (ICAO, four letters; IATA, three, in some airline messages) and the name
// and country the reference tables give for it (empty when not found), as the tables hold them:
// any fixed width is the business of whoever shows them.
struct AirportRef {
    std::string code;
    std::string name;
    std::string country;
};

// A point of a route or a report: a name (a fix, a navaid, or empty for a bare position), its
// position when the message gives one, the airway that leads to it, and a time when one is given.
struct Waypoint {
    std::string name;
    std::optional<GeoPosition> position;
    std::string airway;
    std::optional<TimeOfDay> time;
    // A place given as bearing and distance from a named one ("BLH176-0093": 176 degrees, 9.3 NM
    // from BLH).
    std::optional<int> bearing;             // degrees
    std::optional<int> distanceTenthsNm;    // tenths of a nautical mile
};

// One value without a typed field of its own: the summary shows "caption: text", the JSON
// "key": text (or the text as a number when number is set: digits, sign and point only).
struct DecodedItem {
    std::string key;
    std::string caption;
    std::string text;
    bool number = false;
    std::string unit{}; // after the value in the summary only ("ft"); the JSON key names it
};

// A titled set of items, e.g. one group of a report that carries several; JSON: an object in the
// record's "groups" list with "type" (key), "title" and its items.
struct DecodedGroup {
    std::string key;
    std::string title;
    std::vector<DecodedItem> items;
};

enum class DecodedKind {
    PositionReport,
    PositionRequest,
    ProgressReport,
    PerformanceReport,
    FlightPlan,
    AtsApplication, // ARINC 622: ADS-C, FANS-1/A CPDLC
    OutReport,
    OffReport,
    OnReport,
    InReport,
    ArrivalReport,
    FrequencyChange,
    MediaAdvisory,
    AirlineMessage,
    Request,         // the ground or the aircraft asks for a report ("REQPOS")
    Response,        // an acknowledgement of one ("RESPOS")
    Rejection,       // a refusal of one ("REJPOS")
    FaultReport,     // failures and warnings of the maintenance computer
    LoadInformation, // takeoff data per runway
    EventReport,     // out/off/on/in and door events of the "/13 OUT EVENT" texts
    WeatherReport,   // winds and temperatures along the route
    // The design's own decodes (label_decoders.h), as records for the feed.
    AtisRequest,
    GroundStationSquitter,
    ScheduleLines,
};

// What the text's own checksum says: none carried (or none that this station knows), verified,
// or not matching the text (damaged on the way).
enum class ChecksumState { NotCarried, Verified, Failed };

struct DecodedRecord {
    DecodedKind kind = DecodedKind::PositionReport;
    std::string title;       // first line of the summary, e.g. "Position report"
    std::string sublabel;    // "M1" of a "#M1B" prefix; empty without one
    std::string flight;      // flight number as the content gives it
    std::string messageType; // "B3", "C3", ... of a "5Z" message, "QR" ... of a "Q" label

    std::optional<GeoPosition> position;
    std::optional<int> altitudeFeet;
    std::optional<int> temperatureCelsius;
    std::optional<int> windDirection; // degrees
    std::optional<int> windSpeedKnots;
    std::optional<int> groundSpeedKnots;
    std::string fuel; // as reported: units differ by airline and aircraft

    std::optional<int> day; // day of the month
    std::optional<TimeOfDay> reportTime;
    std::optional<TimeOfDay> outTime;
    std::optional<TimeOfDay> offTime;
    std::optional<TimeOfDay> onTime;
    std::optional<TimeOfDay> inTime;
    std::optional<TimeOfDay> eta;

    std::optional<AirportRef> origin;
    std::optional<AirportRef> destination;
    std::string departureRunway;
    std::string arrivalRunway;

    // Position reports: the fix passed, the next one and the one after it.
    std::optional<Waypoint> fixPassed;
    std::optional<Waypoint> nextFix;
    std::optional<Waypoint> fixAfter;
    // Flight plans.
    std::string routeStatus; // "planned", "inactive"
    std::string companyRoute;
    std::string departureProcedure;
    std::string arrivalProcedure;
    std::string approachProcedure;
    std::vector<Waypoint> route;

    std::optional<int> frequencyKhz; // ":;": the new frequency

    // "SA" media advisories.
    bool linkEstablished = false;
    std::string currentLink; // e.g. "VHF ACARS"
    std::vector<std::string> availableLinks;
    std::string text; // free text of a media advisory or a "5Z" text message

    // Whether the text is known whole. partialReason is empty for a whole record; otherwise it says
    // why fields may be missing (a failed checksum, a cut text, a field out of range). A partial
    // record holds only fields that checked out.
    ChecksumState checksum = ChecksumState::NotCarried;
    std::string checksumAlgorithm; // "CRC-16/X-25", "CRC-16/GENIBUS"
    std::string partialReason;

    // Values of a family without typed fields of their own.
    std::vector<DecodedItem> items;
    std::vector<DecodedGroup> groups;
};

} // namespace acars
