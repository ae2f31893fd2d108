/*
 * Converts the label decodes held in a LabelRecord into DecodedRecords. recordOfDesignDecode first
 * checks isHandled, then visits the variant and sends ATIS, squitter and tagged-lines values to
 * one converter each; any other alternative gives nullopt. Each converter starts a record with its
 * kind and title, adds only non-empty text items and fills the typed fields. airportOf and addAt
 * are the shared helpers that turn present fields into airport references and times of day.
 */
#include "acars/decoders/design_decodes.h"

#include "acars/decoders/field_readers.h"

#include <type_traits>

namespace acars {

namespace {

using decoders::timeOfDay;

// Gives nothing when the field is absent or its code is empty; name and country are copied only
// when the field carries a looked-up airport, and stay default otherwise.
std::optional<AirportRef> airportOf(const AirportField& field) {
    if (!field.present || field.code.empty()) {
        return std::nullopt;
    }
    AirportRef airport{std::string(field.code), {}, {}};
    if (field.airport) {
        airport.name = field.airport->name;
        airport.country = field.airport->country;
    }
    return airport;
}

// Empty text adds no item, so callers can pass fields that were never filled without checking them
// first.
void addItem(std::vector<DecodedItem>& items, std::string_view key, std::string_view caption,
             std::string_view text) {
    if (!text.empty()) {
        items.push_back({std::string(key), std::string(caption), std::string(text), false});
    }
}

// "1230" and day "15": the time of day when it checks out, else kept as text.
void addAt(DecodedRecord& record, std::optional<TimeOfDay>& target, std::string_view key, std::string_view caption,
           const DayTime& at) {
    // An absent field leaves both target and record.day untouched.
    if (!at.present) {
        return;
    }
    // A time that timeOfDay rejects is kept as an item under key, so the text is not lost, and
    // target keeps its earlier value.
    if (const auto time = timeOfDay(at.time)) {
        target = time;
    } else {
        addItem(record.items, key, caption, at.time);
    }
    // The day is read whether or not the time was accepted; an unreadable day leaves record.day as
    // it was.
    if (const auto day = decoders::dayOfMonth(at.day)) {
        record.day = day;
    }
}

DecodedRecord fromAtis(const AtisRecord& atis) {
    DecodedRecord record;
    decoders::start(record, DecodedKind::AtisRequest, "ATIS request");
    if (const auto airport = airportOf(atis.airport)) {
        addItem(record.items, "atis_airport", "Airport", airport->code);
    }
    return record;
}

DecodedRecord fromSquitter(const SquitterRecord& squitter) {
    DecodedRecord record;
    decoders::start(record, DecodedKind::GroundStationSquitter, "Ground station squitter");
    addItem(record.items, "mode", "Mode", squitter.mode);
    addItem(record.items, "station", "Station", squitter.station);
    if (const auto airport = airportOf(squitter.airport)) {
        addItem(record.items, "station_airport", "Airport", airport->code);
    }
    addItem(record.items, "latitude", "Latitude", squitter.latitude);
    addItem(record.items, "longitude", "Longitude", squitter.longitude);
    if (squitter.hasFrequency) {
        std::string frequency(squitter.frequencyMhz);
        frequency += '.';
        frequency += squitter.frequencyKhz;
        addItem(record.items, "frequency_mhz", "Frequency", frequency);
    }
    return record;
}

DecodedRecord fromTaggedLines(const TaggedLinesRecord& lines) {
    DecodedRecord record;
    decoders::start(record, DecodedKind::ScheduleLines, "Schedule");
    if (lines.hasVersion) {
        addItem(record.items, "plane", "Plane", lines.plane);
    }
    if (lines.hasSchedule) {
        record.flight = lines.flight;
        // A local is used so that reportTime is overwritten only when the scheduled time checks
        // out.
        std::optional<TimeOfDay> scheduled;
        addAt(record, scheduled, "scheduled", "Scheduled", lines.scheduleAt);
        if (scheduled) {
            record.reportTime = scheduled;
        }
        record.origin = airportOf(lines.departure);
        record.destination = airportOf(lines.arrival);
    }
    switch (lines.third) {
    case TaggedLinesRecord::Third::ETA:
        addAt(record, record.eta, "eta_text", "ETA", lines.thirdAt);
        record.arrivalRunway = lines.runway;
        break;
    case TaggedLinesRecord::Third::REL: {
        std::optional<TimeOfDay> release;
        addAt(record, release, "release_text", "Release", lines.thirdAt);
        if (release) {
            std::string text;
            // Writes hour and minute as two digits each, so hour 9 and minute 5 give "0905".
            text += static_cast<char>('0' + release->hour / 10);
            text += static_cast<char>('0' + release->hour % 10);
            text += static_cast<char>('0' + release->minute / 10);
            text += static_cast<char>('0' + release->minute % 10);
            addItem(record.items, "release_time", "Release", text);
        }
        // Airports from the schedule take precedence; the first two tagged airports fill origin
        // and destination only where the schedule gave none or was absent.
        if (!record.origin) {
            record.origin = airportOf(lines.airports[0]);
        }
        if (!record.destination) {
            record.destination = airportOf(lines.airports[1]);
        }
        break;
    }
    case TaggedLinesRecord::Third::MTR:
    case TaggedLinesRecord::Third::WXR: {
        if (lines.third == TaggedLinesRecord::Third::WXR) {
            addItem(record.items, "weather_mode", "Weather", lines.mode);
        }
        // Keys count from 1, so the first airport gives "weather_airport_1"; an absent airport is
        // skipped but keeps its number, which can leave gaps in the keys.
        for (std::size_t i = 0; i < lines.airports.size(); ++i) {
            if (const auto airport = airportOf(lines.airports[i])) {
                const std::string key = "weather_airport_" + std::to_string(i + 1);
                addItem(record.items, key, "Airport", airport->code);
            }
        }
        break;
    }
    case TaggedLinesRecord::Third::None:
        break;
    }
    if (lines.hasInfo) {
        record.text = lines.infoLine;
    }
    return record;
}

} // namespace

std::optional<DecodedRecord> recordOfDesignDecode(const LabelRecord& record) {
    // Unhandled records return before the variant is visited.
    if (!isHandled(record)) {
        return std::nullopt;
    }
    return std::visit(
        [](const auto& value) -> std::optional<DecodedRecord> {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, AtisRecord>) {
                return fromAtis(value);
            } else if constexpr (std::is_same_v<T, SquitterRecord>) {
                return fromSquitter(value);
            } else if constexpr (std::is_same_v<T, TaggedLinesRecord>) {
                return fromTaggedLines(value);
            } else {
                // Covers monostate and every other alternative of the variant.
                return std::nullopt;
            }
        },
        record);
}

} // namespace acars
