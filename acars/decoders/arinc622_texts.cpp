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
    auto message = DecodeArinc622(input.label, input.data);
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
