// Label "H1", "OHMA": a report of the aircraft's onboard health management, a JSON document
// compressed with zlib (RFC 1950) and written in base64 (RFC 4648, "+/" or "-_"), optionally
// behind a ground address ("/RTNBOCR.") or a sublabel ("#T1B/RTNBOCR."):
//
//   OHMAeJy1Ul2PojAU/SubPiuhlA/ljQHMkAElgDuTXTakqx2nCaAp1WQz8b/vFXTGEcw+LX26veece88p7...
//
// inflates to {"version":"2.0","message":"<a JSON document as a string>"}; the inner document
// names the aircraft and its flight ("tailNumber", "flightNumber", "departureAirportCode",
// "arrivalAirportCode"), the time of the report ("messageDate") and its events ("eventType").
// A message that is not a document ("undefined") is kept as the record's text.
//
// A text whose base64 or compressed stream ends early is cut short: what it gives and a partial
// record that says so. The inflated document is capped (kMaxInflated): a text of a few hundred
// characters never needs more, and a larger one is left partial rather than filling memory.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

#include <string>
#include <zlib.h>

namespace acars::decoders {

namespace {

constexpr std::size_t kMaxInflated = 256 * 1024;
constexpr std::size_t kMaxValue = 64;
constexpr std::string_view kCutShort = "the compressed report is cut short: fields after the cut are missing";

int base64Value(char c) {
    if (isUpper(c)) {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (isDigit(c)) {
        return c - '0' + 52;
    }
    if (c == '+' || c == '-') {
        return 62;
    }
    if (c == '/' || c == '_') {
        return 63;
    }
    return -1;
}

// Decodes base64, passing over line ends and stopping at padding; false on any other character.
// whole is false when the last group is incomplete (the text was cut).
bool decodeBase64(std::string_view text, std::string& bytes, bool& whole) {
    unsigned bits = 0;
    int count = 0;
    int sextets = 0;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            continue;
        }
        if (c == '=') {
            break;
        }
        const int value = base64Value(c);
        if (value < 0) {
            return false;
        }
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        ++sextets;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFFU);
        }
    }
    whole = sextets % 4 != 1;
    return true;
}

enum class Inflated { Whole, Cut, Damaged };

Inflated inflateText(const std::string& compressed, std::string& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return Inflated::Damaged;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    char chunk[4096];
    int status = Z_OK;
    while (status == Z_OK && out.size() < kMaxInflated) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            status = Z_BUF_ERROR; // all input used, the stream not ended
        }
    }
    inflateEnd(&stream);
    if (status == Z_STREAM_END) {
        return Inflated::Whole;
    }
    if (status == Z_BUF_ERROR || status == Z_OK) {
        return Inflated::Cut;
    }
    return Inflated::Damaged;
}

// The JSON string that starts at from (after its opening quote), unescaped; stops at its closing
// quote (closed) or the end of the text. \uXXXX below 0x100 becomes that byte, any other is left
// out.
std::string jsonString(std::string_view text, std::size_t from, std::size_t limit, bool& closed) {
    std::string value;
    closed = false;
    for (std::size_t i = from; i < text.size() && value.size() < limit; ++i) {
        const char c = text[i];
        if (c == '"') {
            closed = true;
            break;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            value += c;
            continue;
        }
        const char escaped = text[++i];
        switch (escaped) {
        case 'n':
        case 'r':
        case 't':
            value += ' ';
            break;
        case 'u':
            if (i + 4 < text.size() && allOf(text.substr(i + 1, 4), isHex) && text.substr(i + 1, 2) == "00") {
                const std::string_view low = text.substr(i + 3, 2);
                const auto digit = [](char h) { return isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10; };
                value += static_cast<char>(digit(low[0]) * 16 + digit(low[1]));
            }
            i += 4;
            break;
        default:
            value += escaped; // \" \\ \/ and the like
        }
    }
    return value;
}

// The string value of the first "key": "..." in a JSON text; empty when there is none or when the
// text ends inside it (a value cut short is not known), unless cutAllowed.
std::string firstValue(std::string_view json, std::string_view key, std::size_t limit = kMaxValue,
                       bool cutAllowed = false) {
    std::string quoted = "\"";
    quoted += key;
    quoted += "\":";
    auto at = json.find(quoted);
    if (at == std::string_view::npos) {
        return {};
    }
    at += quoted.size();
    while (at < json.size() && json[at] == ' ') {
        ++at;
    }
    if (at >= json.size() || json[at] != '"') {
        return {};
    }
    bool closed = false;
    std::string value = jsonString(json, at + 1, limit, closed);
    if (!closed && !cutAllowed) {
        value.clear();
    }
    return value;
}

// Every distinct "eventType" value, joined by ", ".
std::string eventTypes(std::string_view json) {
    std::string types;
    constexpr std::string_view kKey = "\"eventType\":\"";
    for (auto at = json.find(kKey); at != std::string_view::npos; at = json.find(kKey, at + 1)) {
        bool closed = false;
        const std::string type = jsonString(json, at + kKey.size(), kMaxValue, closed);
        if (!closed || type.empty() || types.find(type) != std::string::npos) {
            continue;
        }
        if (!types.empty()) {
            types += ", ";
        }
        types += type;
    }
    return types;
}

} // namespace

bool decodeOhmaReport(const DecodeInput& input, DecodedRecord& record) {
    const auto marker = input.data.find("OHMA");
    constexpr std::size_t kMaxBeforeMarker = 20; // "#T1B/RTNBOCR."
    if (marker == std::string_view::npos || marker > kMaxBeforeMarker) {
        return false;
    }
    std::string compressed;
    bool wholeBase64 = true;
    if (!decodeBase64(input.data.substr(marker + 4), compressed, wholeBase64) || compressed.size() < 2) {
        return false;
    }
    std::string document;
    const Inflated inflated = inflateText(compressed, document);
    if (document.empty()) {
        return false;
    }
    start(record, DecodedKind::AirlineMessage, "Health management report");
    if (inflated != Inflated::Whole || !wholeBase64) {
        record.partialReason = document.size() >= kMaxInflated
                                   ? "the report is longer than this station reads: the rest is left out"
                                   : std::string(kCutShort);
    }
    // The inner document, itself a JSON string of the outer one.
    const std::string message = firstValue(document, "message", kMaxInflated, true);
    if (message.empty() || message.front() != '{') {
        record.text = message.substr(0, kMaxValue);
        return !record.text.empty();
    }
    const std::string flight = firstValue(message, "flightNumber");
    if (!flight.empty() && flight.size() <= 8 && allOf(flight, isAlnum)) {
        record.flight = flight;
    }
    const std::string origin = firstValue(message, "departureAirportCode");
    const std::string destination = firstValue(message, "arrivalAirportCode");
    if (isIcao(origin)) {
        record.origin = airportRef(input.tables, origin);
    }
    if (isIcao(destination)) {
        record.destination = airportRef(input.tables, destination);
    }
    const std::pair<std::string_view, std::string_view> named[] = {{"tailNumber", "tail"},
                                                                   {"messageDate", "message_date"}};
    const std::string_view captions[] = {"Reg", "Date"};
    for (std::size_t i = 0; i < std::size(named); ++i) {
        const std::string value = firstValue(message, named[i].first);
        if (!value.empty()) {
            record.items.push_back({std::string(named[i].second), std::string(captions[i]), value, false});
        }
    }
    if (const std::string types = eventTypes(message); !types.empty()) {
        record.items.push_back({"event_types", "Events", types, false});
    }
    return true;
}

} // namespace acars::decoders
