#include "feed/json_message.h"

#include "acars/extended_decoding.h"
#include "acars/text_utils.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#ifndef ZARVEX_VERSION
#error "ZARVEX_VERSION must name the program version"
#endif

namespace feed {

namespace {

// The uplink acknowledgement: the message core writes its label ("_" + DEL) as "_ ".
constexpr std::string_view kUplinkAckLabel = "_ ";
constexpr std::string_view kUplinkAckJson = "_d";
constexpr std::uint32_t kMaxChannel = 65535;
constexpr std::size_t kMaxChannelDigits = 5;
constexpr char32_t kReplacement = 0xfffd;
// Beyond this a level is no reading of a card, and is left out.
constexpr double kMaxLevelMagnitude = 1e6;

constexpr char kHexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, char32_t c) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHexDigits[(c >> shift) & 0x0f];
    }
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// Writes one character of a JSON string's content. `previous` is the character written before it
// in the same string (0 at its start).
void appendStringCharacter(std::string& out, char32_t c, char32_t previous) {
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
    // C0, DEL and C1 controls; the line and paragraph separators; and "{" after "}", at which
    // some readers cut their input into objects.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c == '{' && previous == '}')) {
        appendUnicodeEscape(out, c);
        return;
    }
    appendUtf8(out, c);
}

// Decodes one UTF-8 sequence at text[pos]; nullopt for a malformed one (overlong, a surrogate,
// beyond U+10FFFF, cut short). pos moves past the sequence, or past one byte when malformed.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    int more = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((lead & 0xe0) == 0xc0) {
        more = 1;
        c = lead & 0x1f;
        minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        more = 2;
        c = lead & 0x0f;
        minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        more = 3;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    std::size_t at = pos;
    for (int i = 0; i < more; ++i, ++at) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (static_cast<unsigned char>(text[at]) & 0x3f);
    }
    if (c < minimum || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        return std::nullopt;
    }
    pos = at;
    return c;
}

// The channel as a JSON number: digits only, 0..65535, leading zeros dropped.
std::optional<std::uint32_t> channelNumber(std::string_view channel) {
    while (channel.size() > 1 && channel.front() == '0') {
        channel.remove_prefix(1);
    }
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
    if (value > kMaxChannel) {
        return std::nullopt;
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

// One decimal, as the field's decoders write their levels.
bool appendLevel(std::string& out, double level) {
    if (!std::isfinite(level) || std::fabs(level) >= kMaxLevelMagnitude) {
        return false;
    }
    const long long tenths = std::llround(level * 10.0);
    if (tenths < 0) {
        out += '-';
    }
    const auto magnitude = static_cast<std::uint64_t>(tenths < 0 ? -tenths : tenths);
    acars::text::appendDecimal(out, magnitude / 10);
    out += '.';
    acars::text::appendDecimal(out, magnitude % 10);
    return true;
}

// An ACARS block carries at most 220 characters of text; every block of a message but its last
// is full.
constexpr std::size_t kBlockTextCharacters = 220;

void appendHhmm(std::string& out, const acars::TimeOfDay& time) {
    out += '"';
    acars::text::appendDecimal(out, static_cast<std::uint64_t>(time.hour), 2);
    acars::text::appendDecimal(out, static_cast<std::uint64_t>(time.minute), 2);
    out += '"';
}

long long nowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A strict reader of one JSON value that writes it again as it goes: no white space, strings
// through appendStringCharacter. Recursion is bounded by kMaxDecodedDepth.
class JsonRewriter {
public:
    JsonRewriter(std::string_view text, std::string& out) : m_text(text), m_out(out) {}

    bool objectOnly() {
        skipBlanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != '{' || !value(0)) {
            return false;
        }
        skipBlanks();
        return m_pos == m_text.size();
    }

private:
    bool value(int depth) {
        if (depth > kMaxDecodedDepth) {
            return false;
        }
        skipBlanks();
        if (m_pos >= m_text.size()) {
            return false;
        }
        switch (m_text[m_pos]) {
        case '{':
            return container(depth, '}', true);
        case '[':
            return container(depth, ']', false);
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    bool container(int depth, char close, bool isObject) {
        m_out += m_text[m_pos++];
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == close) {
            m_out += m_text[m_pos++];
            return true;
        }
        for (;;) {
            if (isObject) {
                skipBlanks();
                if (m_pos >= m_text.size() || m_text[m_pos] != '"' || !string()) {
                    return false;
                }
                skipBlanks();
                if (m_pos >= m_text.size() || m_text[m_pos] != ':') {
                    return false;
                }
                m_out += m_text[m_pos++];
            }
            if (!value(depth + 1)) {
                return false;
            }
            skipBlanks();
            if (m_pos >= m_text.size()) {
                return false;
            }
            const char c = m_text[m_pos++];
            m_out += c;
            if (c == close) {
                return true;
            }
            if (c != ',') {
                return false;
            }
        }
    }

    bool hex4(char32_t& c) {
        if (m_text.size() - m_pos < 4) {
            return false;
        }
        c = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = m_text[m_pos++];
            c <<= 4;
            if (h >= '0' && h <= '9') {
                c |= static_cast<char32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                c |= static_cast<char32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                c |= static_cast<char32_t>(h - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    bool string() {
        ++m_pos; // the opening quote
        m_out += '"';
        char32_t previous = 0;
        while (m_pos < m_text.size()) {
            const auto byte = static_cast<unsigned char>(m_text[m_pos]);
            char32_t c = 0;
            if (byte == '"') {
                ++m_pos;
                m_out += '"';
                return true;
            }
            if (byte < 0x20) {
                return false;
            }
            if (byte == '\\') {
                if (++m_pos >= m_text.size()) {
                    return false;
                }
                const char e = m_text[m_pos++];
                switch (e) {
                case '"':
                case '\\':
                case '/':
                    c = static_cast<char32_t>(e);
                    break;
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'u': {
                    if (!hex4(c)) {
                        return false;
                    }
                    if (c >= 0xdc00 && c <= 0xdfff) {
                        return false; // a low surrogate alone
                    }
                    if (c >= 0xd800 && c <= 0xdbff) {
                        char32_t low = 0;
                        if (m_text.size() - m_pos < 2 || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u') {
                            return false;
                        }
                        m_pos += 2;
                        if (!hex4(low) || low < 0xdc00 || low > 0xdfff) {
                            return false;
                        }
                        c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                    }
                    break;
                }
                default:
                    return false;
                }
            } else {
                const auto decoded = decodeUtf8(m_text, m_pos);
                if (!decoded) {
                    return false;
                }
                c = *decoded;
            }
            appendStringCharacter(m_out, c, previous);
            previous = c;
        }
        return false;
    }

    bool literal(std::string_view word) {
        if (m_text.substr(m_pos, word.size()) != word) {
            return false;
        }
        m_out += word;
        m_pos += word.size();
        return true;
    }

    bool digits() {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            ++m_pos;
        }
        return m_pos > start;
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?, copied as it stands.
    bool number() {
        const std::size_t start = m_pos;
        if (m_text[m_pos] == '-') {
            ++m_pos;
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '0') {
            ++m_pos;
        } else if (!digits()) {
            return false;
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            if (!digits()) {
                return false;
            }
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) {
                ++m_pos;
            }
            if (!digits()) {
                return false;
            }
        }
        m_out += m_text.substr(start, m_pos - start);
        return true;
    }

    void skipBlanks() {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r')) {
            ++m_pos;
        }
    }

    std::string_view m_text;
    std::string& m_out;
    std::size_t m_pos = 0;
};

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
    char32_t previous = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        if (encoding == TextEncoding::Latin1) {
            c = static_cast<unsigned char>(text[pos++]);
        } else {
            c = decodeUtf8(text, pos).value_or(kReplacement);
        }
        appendStringCharacter(out, c, previous);
        previous = c;
    }
    out += '"';
}

bool rewriteJsonObject(std::string& out, std::string_view text) {
    if (text.size() > kMaxDecodedBytes) {
        return false;
    }
    const std::size_t size = out.size();
    if (!JsonRewriter(text, out).objectOnly()) {
        out.resize(size);
        return false;
    }
    return true;
}

std::string_view tailOf(const acars::AcarsMessage& message) {
    std::string_view tail = message.Address;
    while (!tail.empty() && tail.front() == '.') {
        tail.remove_prefix(1);
    }
    return tail;
}

void appendFrequency(std::string& out, std::uint64_t hz) {
    acars::text::appendDecimal(out, hz / 1000000);
    out += '.';
    std::uint64_t fraction = hz % 1000000;
    int digits = 6;
    while (digits > 3 && fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    acars::text::appendDecimal(out, fraction, static_cast<std::size_t>(digits));
}

std::string formatJsonLine(const acars::AcarsMessage& message, const Reception& reception,
                           std::string_view stationId) {
    std::string line;
    line.reserve(200 + message.Data.size() + stationId.size() + reception.decodedJson.size());
    ObjectWriter object(line);

    object.key("timestamp");
    appendTimestamp(line, epochMilliseconds(reception.time).value_or(nowMilliseconds()));
    if (!stationId.empty()) {
        object.key("station_id");
        appendJsonString(line, stationId, TextEncoding::Utf8);
    }
    if (const auto channel = channelNumber(reception.channel)) {
        object.key("channel");
        acars::text::appendDecimal(line, *channel);
    }
    object.key("freq");
    appendFrequency(line, reception.frequencyHz);
    if (std::string level; reception.level && appendLevel(level, *reception.level)) {
        object.key("level");
        line += level;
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
    object.optionalText("tail", tailOf(message));
    object.optionalText("flight", message.Flight);
    object.optionalText("msgno", message.Msn);
    object.optionalText("text", message.Data);
    if (message.Data.size() != kBlockTextCharacters) {
        object.key("end");
        line += "true";
    }
    if (const acars::DecodedRecord* record = reception.decoded) {
        if (record->origin) {
            object.optionalText("depa", record->origin->code);
        }
        if (record->destination) {
            object.optionalText("dsta", record->destination->code);
        }
        const std::pair<std::string_view, const std::optional<acars::TimeOfDay>*> times[] = {
            {"eta", &record->eta},      {"gtout", &record->outTime}, {"gtin", &record->inTime},
            {"wloff", &record->offTime}, {"wlin", &record->onTime}};
        for (const auto& [name, time] : times) {
            if (*time) {
                object.key(name);
                appendHhmm(line, **time);
            }
        }
    }
    std::string rendered;
    std::string_view decodedJson = reception.decodedJson;
    if (decodedJson.empty() && reception.decoded != nullptr) {
        rendered = acars::FormatDecodedJson(*reception.decoded);
        decodedJson = rendered;
    }
    if (!decodedJson.empty()) {
        std::string decoded;
        if (rewriteJsonObject(decoded, decodedJson)) {
            object.key("decoded");
            line += decoded;
        }
    }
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
