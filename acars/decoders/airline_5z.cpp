// Label "5Z": airline messages, a type after "/", then its fields.
//
//   /B3 ATLIAD 14 R1C ...                     type B3 (departure clearance request) or C3 (off
//   /C3 IADDFW                                message): IATA origin and destination, day, runway
//                                             after "R"
//   /B3 TO DATA REQ    / KIAH KBOS 14 152532 R4R ...
//   /ET EXP TIME       / KEWR KBNA 20 122559/EON 1336
//                                             after "/ ": ICAO origin and destination, day, time,
//                                             runway after "R", estimated time on "/EON"
//   /TXT\r\nfree text                         a text message
//
// The fields stand on the first line; further lines are free text, kept as the message's text.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

namespace acars::decoders {

namespace {

std::string_view typeTitle(std::string_view type) {
    if (type == "B3") {
        return "Departure clearance request";
    }
    if (type == "C3") {
        return "Off message";
    }
    if (type == "ET") {
        return "Expected time";
    }
    return "Airline message";
}

} // namespace

bool decode5zText(const DecodeInput& input, DecodedRecord& record) {
    start(record, DecodedKind::AirlineMessage, "Text message");
    record.messageType = "TXT";
    record.text = input.body.substr(6);
    return !record.text.empty();
}

bool decode5zMessage(const DecodeInput& input, DecodedRecord& record) {
    const auto lineEnd = findEither(input.body, '\r', '\n');
    const std::string_view data = input.body.substr(0, lineEnd);
    if (lineEnd != std::string_view::npos) {
        std::string_view more = input.body.substr(lineEnd);
        while (!more.empty() && (more.front() == '\r' || more.front() == '\n')) {
            more.remove_prefix(1);
        }
        record.text = more;
    }
    if (data.size() < 5 || data[0] != '/' || !isAlnum(data[1]) || !isAlnum(data[2]) || data[3] != ' ') {
        return false;
    }
    const std::string_view type = data.substr(1, 2);
    start(record, DecodedKind::AirlineMessage, typeTitle(type));
    record.messageType = type;
    const std::string_view rest = data.substr(4);
    const auto marker = rest.find("/ ");
    const Pieces words(marker != std::string_view::npos ? rest.substr(marker + 2) : rest, ' ');
    std::size_t next = 0; // the word after the airports, day and time
    if (marker != std::string_view::npos) {
        if (!isIcao(words[0]) || !isIcao(words[1])) {
            return false;
        }
        record.origin = airportRef(input.tables, words[0]);
        record.destination = airportRef(input.tables, words[1]);
        record.day = dayOfMonth(words[2]);
        std::string_view time = words[3];
        time = time.substr(0, time.find('/'));
        if (const auto t = timeOfDay(time); t && t->second >= 0) {
            record.reportTime = t;
        }
        const auto eon = rest.find("/EON ");
        if (eon != std::string_view::npos) {
            record.eta = timeOfDay(rest.substr(eon + 5, 4));
        }
        next = 4;
    } else {
        // Only these two types are known to start with the pair of IATA codes; in any other type
        // six letters may be a word.
        if (type != "B3" && type != "C3") {
            return false;
        }
        const std::string_view pair = words[0];
        if (pair.size() != 6 || !isIata(pair.substr(0, 3)) || !isIata(pair.substr(3, 3))) {
            return false;
        }
        record.origin = airportRef(input.tables, pair.substr(0, 3));
        record.destination = airportRef(input.tables, pair.substr(3, 3));
        record.day = dayOfMonth(words[1]);
        next = 2;
    }
    const std::string_view runway = words[next];
    if (runway.size() >= 2 && runway.size() <= 4 && runway[0] == 'R' && isDigit(runway[1]) &&
        allOf(runway.substr(1), isAlnum)) {
        record.arrivalRunway = runway.substr(1);
    }
    return true;
}

} // namespace acars::decoders
