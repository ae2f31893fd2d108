#pragma once
// The second decoding stage: decoders for contents that the label decoders of the design leave
// undecoded, the ones that real traffic carries most: FMC reports of label "H1" (position,
// progress and performance reports, flight plans, position requests, behind the "#M1B" and
// "- #M1B" prefixes and ground address headers), out/off/on/in reports of labels "10" to "16",
// "22", "44" and the "Q" labels with their position reports, label "21" and "22" reports, "5Z"
// airline messages, ":;" frequency changes and "SA" media advisories.
//
// Every decoder fills a DecodedRecord of typed fields (positions in degrees, times of day,
// airports, altitude, fuel ...), from which FormatDecodedSummary writes the summary in the style
// of the design's summaries and FormatDecodedJson the feed's "decoded" object. A decoder checks
// every field it reads (digits, ranges of times, latitudes and longitudes, ICAO codes) and gives
// no record at all when the fields that make a message what it is do not check out; an optional
// field that does not check out is left out. So unknown or malformed content gives no summary
// rather than a wrong value.
//
// Content is the card's 8-bit text; the record keeps its texts as they came (Latin-1), and only
// the JSON form converts them to UTF-8.

#include "acars/acars_message.h"
#include "acars/reference_tables.h"

#include <optional>
#include <string>
#include <string_view>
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
// and country the reference tables give for it (empty when not found).
struct AirportRef {
    std::string code;
    std::string name;
};

// A point of a route or a report: a name (a fix, a navaid, or empty for a bare position), its
// position when the message gives one, the airway that leads to it, and a time when one is given.
struct Waypoint {
    std::string name;
    std::optional<GeoPosition> position;
    std::string airway;
    std::optional<TimeOfDay> time;
};

enum class DecodedKind {
    PositionReport,
    PositionRequest,
    ProgressReport,
    PerformanceReport,
    FlightPlan,
    OutReport,
    OffReport,
    OnReport,
    InReport,
    ArrivalReport,
    FrequencyChange,
    MediaAdvisory,
    AirlineMessage,
};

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
};

// Decodes a message that the design's decoders leave undecoded; nullopt when no decoder of this
// stage recognises the content. Airport names come from the tables.
std::optional<DecodedRecord> DecodeExtended(const ReferenceTables& tables, std::string_view Label,
                                            std::string_view Data);
std::optional<DecodedRecord> DecodeExtended(const ReferenceTables& tables, const AcarsMessage& message);

// The stage as the station runs it, after DecodeLabelContent: nothing when the setting
// ExtendedDecoding is off or when the design's decoders handled the message.
std::optional<DecodedRecord> DecodeAfterDesign(const ReferenceTables& tables, const AcarsMessage& message,
                                               bool designHandled, bool ExtendedDecoding);

// The summary: a title line and one line per field, each ending with CR LF, captions as in the
// design's summaries (" Departure: ").
std::string FormatDecodedSummary(const DecodedRecord& record);
void appendDecodedSummary(std::string& out, const DecodedRecord& record);

// The record's fields as one JSON object (UTF-8), for the feed's "decoded" field.
std::string FormatDecodedJson(const DecodedRecord& record);

// The log block with the design's summary when its decoders wrote one (DecodedText not empty),
// else with the extended stage's summary in the same place and the same frame.
std::string FormatLogBlock(const AcarsMessage& message, std::string_view DecodedText,
                           const std::optional<DecodedRecord>& extended);

} // namespace acars
