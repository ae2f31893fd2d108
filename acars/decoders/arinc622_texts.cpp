// Labels "A6", "AA", "B6", "BA" and "H1": ARINC 622 texts (ADS-C and FANS-1/A CPDLC), read by
// arinc622.h into their own record and written here into the stage's record:
//
//   /BOMASAI.ADS.VT-ANB072501A070A988CA73248F0E5DC10200000F5EE1ABC000102B885E0A19F5
//
//   items    msg_type, gs_addr, air_addr, direction, crc_ok (the envelope, under the field's JSON
//            names); the record's checksum state and partial reason besides
//   groups   one an ADS-C group (basic report, predicted route, meteo ...), or the CPDLC header
//            and one an element, titled with the element's text ("UM20 CLIMB TO AND MAINTAIN FL350")
//   typed    position, altitude, ground speed, temperature, wind of a report; the predicted
//            route's next waypoint and the one after it; the flight id
//   times    an ADS-C report gives its time as seconds past the hour and the next waypoint's as
//            seconds to go from it: with the block's reception time they become the report's
//            time of day and the next waypoint's (see reportTimeOfDay)
//
// The whole content is the envelope's (the CRC ends it), so the decoder reads the text as
// received rather than the body the registry unwraps for the FMC families.

#include "acars/decoders/arinc622.h"
#include "acars/decoders/decoder_families.h"

#include <cmath>

namespace acars::decoders {

namespace {

GeoPosition geoPosition(const Arinc622Position& position) {
    return GeoPosition{position.latitude, position.longitude};
}

Waypoint routePoint(const Arinc622Waypoint& point) {
    Waypoint waypoint;
    waypoint.position = geoPosition(point.position);
    return waypoint;
}

constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerDay = 24 * kSecondsPerHour;
// A report is sent before it is received: a time past the hour later than the reception's by more
// than this belongs to the hour before (a clock a little ahead of the station's is no such case).
constexpr int kClockSkewSeconds = 120;

TimeOfDay timeOfDay(int secondOfDay) {
    secondOfDay = ((secondOfDay % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
    return TimeOfDay{secondOfDay / kSecondsPerHour, secondOfDay / 60 % 60, secondOfDay % 60};
}

// The second of the day of a report made secondsPastHour past an hour and received at
// receivedSecondOfDay: the reception's hour, or the one before when the report's minute has not
// come yet in the reception's hour.
int reportSecondOfDay(double secondsPastHour, int receivedSecondOfDay) {
    const int past = static_cast<int>(secondsPastHour); // whole seconds: a time of day has no fraction
    const int receivedHour = receivedSecondOfDay / kSecondsPerHour;
    const int receivedPast = receivedSecondOfDay % kSecondsPerHour;
    const int hour = past > receivedPast + kClockSkewSeconds ? receivedHour - 1 : receivedHour;
    return hour * kSecondsPerHour + past;
}

std::optional<int> rounded(const std::optional<double>& value) {
    if (!value) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(*value));
}

void envelopeItem(DecodedRecord& record, std::string_view key, std::string_view caption, std::string text,
                  bool number = false) {
    record.items.push_back({std::string(key), std::string(caption), std::move(text), number});
}

} // namespace

bool decodeArinc622Text(const DecodeInput& input, DecodedRecord& record) {
    auto message = DecodeArinc622(input.label, input.data, directionOfBlock(input.block.blockIdentifier));
    if (!message) {
        return false;
    }
    record.kind = DecodedKind::AtsApplication;
    record.title = imiTitle(message->imi);
    record.sublabel = message->sublabel;
    record.messageType = imiCode(message->imi);
    record.checksum = message->crcOk ? ChecksumState::Verified : ChecksumState::Failed;
    record.checksumAlgorithm = "CRC-16/GENIBUS";
    record.partialReason = message->partialReason;

    envelopeItem(record, "msg_type", "Type", std::string(imiJsonKey(message->imi)));
    envelopeItem(record, "gs_addr", "Ground", message->groundAddress);
    envelopeItem(record, "air_addr", "Aircraft", message->airAddress);
    if (message->direction) {
        envelopeItem(record, "direction", "Direction",
                     *message->direction == LinkDirection::Uplink ? "uplink" : "downlink");
    }
    envelopeItem(record, "crc_ok", "CRC ok", message->crcOk ? "true" : "false");

    if (message->position) {
        record.position = geoPosition(*message->position);
    }
    record.altitudeFeet = message->altitudeFeet;
    record.groundSpeedKnots = rounded(message->groundSpeedKnots);
    record.temperatureCelsius = rounded(message->temperatureCelsius);
    if (message->windDirectionDegrees && message->windSpeedKnots) {
        record.windDirection = rounded(message->windDirectionDegrees);
        record.windSpeedKnots = rounded(message->windSpeedKnots);
    }
    record.flight = message->flightId;
    if (message->nextWaypoint) {
        record.nextFix = routePoint(*message->nextWaypoint);
    }
    if (message->waypointAfter) {
        record.fixAfter = routePoint(*message->waypointAfter);
    }
    if (message->secondsPastHour && input.block.receivedSecondOfDay) {
        const int report = reportSecondOfDay(*message->secondsPastHour, *input.block.receivedSecondOfDay);
        record.reportTime = timeOfDay(report);
        if (record.nextFix && message->nextWaypoint->etaSeconds) {
            record.nextFix->time = timeOfDay(report + *message->nextWaypoint->etaSeconds);
        }
    }
    for (Arinc622Group& group : message->groups) {
        DecodedGroup decoded{std::move(group.key), std::move(group.title), {}};
        decoded.items.reserve(group.items.size());
        for (Arinc622Item& item : group.items) {
            decoded.items.push_back({std::move(item.key), std::move(item.caption), std::move(item.text),
                                     item.number, std::move(item.unit)});
        }
        record.groups.push_back(std::move(decoded));
    }
    return true;
}

} // namespace acars::decoders
