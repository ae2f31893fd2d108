#include "feed/json_message.h"

#include "acars/text_utils.h"

#include <chrono>
#include <cstdint>

#ifndef ZARVEX_VERSION
#error "ZARVEX_VERSION must name the program version"
#endif

namespace feed {

namespace {

// The uplink acknowledgement: the message core writes its label ("_" + DEL) as "_ ".
constexpr std::string_view kUplinkAckLabel = "_ ";
constexpr std::string_view kUplinkAckJson = "_d";
constexpr std::size_t kMaxChannelDigits = 9;

constexpr char kHexDigits[] = "0123456789abcdef";

void appendEscaped(std::string& out, unsigned char c) {
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    if (c < 0x20 || c == 0x7f) {
        out += "\\u00";
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0x0f];
    } else if (c >= 0x80) {
        // Latin-1 code points 0x80..0xFF in UTF-8: two bytes, 110000xx 10xxxxxx.
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(c);
    }
}

// The channel as a JSON number: digits only, at most nine, leading zeros dropped.
std::optional<std::uint32_t> channelNumber(std::string_view channel) {
    if (channel.empty() || channel.size() > kMaxChannelDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : channel) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// Writes the separator and the key; the caller writes the value.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : m_out(out) { m_out += '{'; }

    void key(std::string_view name) {
        if (!m_first) {
            m_out += ',';
        }
        m_first = false;
        m_out += '"';
        m_out += name;
        m_out += "\":";
    }

    // A card text, left out when empty.
    void optionalText(std::string_view name, std::string_view value) {
        if (!value.empty()) {
            key(name);
            appendJsonString(m_out, value, TextEncoding::Latin1);
        }
    }

    void close() { m_out += '}'; }

private:
    std::string& m_out;
    bool m_first = true;
};

void appendTimestamp(std::string& out, long long milliseconds) {
    if (milliseconds < 0) {
        out += '-';
    }
    const std::uint64_t magnitude = milliseconds < 0 ? 0ULL - static_cast<std::uint64_t>(milliseconds)
                                                     : static_cast<std::uint64_t>(milliseconds);
    acars::text::appendDecimal(out, magnitude / 1000);
    out += '.';
    acars::text::appendDecimal(out, magnitude % 1000, 3);
}

} // namespace

std::string_view appVersion() {
    return ZARVEX_VERSION;
}

std::optional<long long> epochMilliseconds(const acars::ReceptionTime& time) {
    using namespace std::chrono;
    if (time.year < 1 || time.year > 9999 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
        time.second > 59 || time.millisecond < 0 || time.millisecond > 999) {
        return std::nullopt;
    }
    const year_month_day date{year{time.year}, month{static_cast<unsigned>(time.month)},
                              day{static_cast<unsigned>(time.day)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    const auto point = sys_days{date} + hours{time.hour} + minutes{time.minute} + seconds{time.second} +
                       milliseconds{time.millisecond};
    return duration_cast<milliseconds>(point.time_since_epoch()).count();
}

void appendJsonString(std::string& out, std::string_view text, TextEncoding encoding) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (encoding == TextEncoding::Utf8 && byte >= 0x80) {
            out += c;
        } else {
            appendEscaped(out, byte);
        }
    }
    out += '"';
}

std::string formatJsonLine(const acars::AcarsMessage& message, const Reception& reception,
                           std::string_view stationId) {
    std::string line;
    line.reserve(160 + message.Data.size() + stationId.size());
    ObjectWriter object(line);

    if (const auto milliseconds = epochMilliseconds(reception.time)) {
        object.key("timestamp");
        appendTimestamp(line, *milliseconds);
    }
    if (!stationId.empty()) {
        object.key("station_id");
        appendJsonString(line, stationId, TextEncoding::Utf8);
    }
    if (const auto channel = channelNumber(reception.channel)) {
        object.key("channel");
        acars::text::appendDecimal(line, *channel);
    }
    object.key("error");
    line += reception.error ? '1' : '0';
    object.optionalText("mode", message.Mode);
    object.optionalText("label", message.Label == kUplinkAckLabel ? kUplinkAckJson : message.Label);
    object.optionalText("block_id", message.Bloc);
    if (message.Ack.size() == 1 && message.Ack.front() == kNak) {
        object.key("ack");
        line += "false";
    } else {
        object.optionalText("ack", message.Ack);
    }
    // A blank address still pads to dots; with no address there is no tail to send.
    if (!message.Address.empty()) {
        object.optionalText("tail", message.Registration);
    }
    object.optionalText("flight", message.Flight);
    object.optionalText("msgno", message.Msn);
    object.optionalText("text", message.Data);
    object.key("app");
    line += "{\"name\":";
    appendJsonString(line, kAppName, TextEncoding::Utf8);
    line += ",\"ver\":";
    appendJsonString(line, appVersion(), TextEncoding::Utf8);
    line += '}';
    object.close();
    line += '\n';
    return line;
}

} // namespace feed
