// The archive's JSON: a stored message in the feed's form, a hit, a term.
#include "archive/archive.h"

#include "acars/text_utils.h"
#include "feed/json_message.h"

#include <algorithm>

namespace archive {

namespace {

// A lone kNak in the ack field is written as JSON false rather than as text.
constexpr char kNak = '\x15';
// ACARS fills every block of a message but the last with this many characters.
constexpr std::size_t kBlockTextCharacters = 220;

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "é", two bytes, counts as
// one.
std::size_t utf8Characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Always starts with a comma, so it may only follow an object's first member; each writer below
// opens with "id" for that reason.
void appendKey(std::string& out, std::string_view key) {
    out += ",\"";
    out += key;
    out += "\":";
}

// An empty value leaves out both the key and the value.
void appendOptionalText(std::string& out, std::string_view key, std::string_view value) {
    if (!value.empty()) {
        appendKey(out, key);
        feed::appendJsonString(out, value, feed::TextEncoding::Utf8);
    }
}

// Negates in unsigned arithmetic, so INT64_MIN, whose magnitude of 2^63 does not fit in int64,
// prints without overflow.
void appendInteger(std::string& out, std::int64_t value) {
    if (value < 0) {
        out += '-';
        acars::text::appendDecimal(out, 0ULL - static_cast<std::uint64_t>(value));
    } else {
        acars::text::appendDecimal(out, static_cast<std::uint64_t>(value));
    }
}

} // namespace

// Writes members in a fixed order. It leaves out empty optional texts, an absent channel or level,
// and a decoded object that fails to rewrite.
std::string formatMessageJson(const StoredMessage& stored) {
    const Message& m = stored.message;
    std::string out;
    // Room for the escapes of a usual text too (a line end takes four characters): a big text's
    // JSON is not grown, and so not held twice, while it is written.
    out.reserve(200 + m.text.size() + m.text.size() / 8 + m.decodedJson.size() + m.summary.size());
    out += "{\"id\":";
    appendInteger(out, stored.id);
    appendKey(out, "timestamp");
    feed::appendTimestamp(out, m.timeMs);
    appendOptionalText(out, "station_id", m.stationId);
    if (m.channel) {
        appendKey(out, "channel");
        appendInteger(out, *m.channel);
    }
    appendKey(out, "freq");
    feed::appendFrequency(out, m.frequencyHz);
    // The level goes into a scratch string first, so when appendLevel refuses it, neither key nor
    // value reaches out.
    if (std::string level; m.level && feed::appendLevel(level, *m.level)) {
        appendKey(out, "level");
        out += level;
    }
    appendKey(out, "error");
    out += m.error ? '1' : '0';
    appendOptionalText(out, "mode", m.mode);
    appendOptionalText(out, "label", m.label);
    appendOptionalText(out, "sublabel", m.sublabel);
    appendOptionalText(out, "block_id", m.blockId);
    if (m.ack.size() == 1 && m.ack.front() == kNak) {
        appendKey(out, "ack");
        out += "false";
    } else {
        appendOptionalText(out, "ack", m.ack);
    }
    appendOptionalText(out, "tail", m.tail);
    appendOptionalText(out, "address", m.address);
    appendOptionalText(out, "flight", m.flight);
    appendOptionalText(out, "msgno", m.msgno);
    appendOptionalText(out, "text", m.text);
    // A text of exactly kBlockTextCharacters characters is taken as a block that is not the last,
    // and gets no "end". Any other length, empty included, marks the message's end. Example: 219
    // characters give end true.
    if (utf8Characters(m.text) != kBlockTextCharacters) {
        appendKey(out, "end");
        out += "true";
    }
    appendOptionalText(out, "depa", m.origin);
    appendOptionalText(out, "dsta", m.destination);
    appendOptionalText(out, "eta", m.eta);
    appendOptionalText(out, "gtout", m.gateOut);
    appendOptionalText(out, "gtin", m.gateIn);
    appendOptionalText(out, "wloff", m.wheelsOff);
    appendOptionalText(out, "wlin", m.wheelsOn);
    if (!m.decodedJson.empty()) {
        std::string decoded;
        // The key is written only after a successful rewrite, so a malformed stored object drops
        // the member instead of leaving a key with no value.
        if (feed::rewriteJsonObject(decoded, m.decodedJson)) {
            appendKey(out, "decoded");
            out += decoded;
        }
    }
    appendOptionalText(out, "summary", m.summary);
    appendKey(out, "app");
    // The key is already written, so both branches must produce an object: the stored one when it
    // rewrites, otherwise this program's own name and version.
    if (std::string app; !m.app.empty() && feed::rewriteJsonObject(app, m.app)) {
        out += app;
    } else {
        out += "{\"name\":";
        feed::appendJsonString(out, feed::kAppName, feed::TextEncoding::Utf8);
        out += ",\"ver\":";
        feed::appendJsonString(out, feed::appVersion(), feed::TextEncoding::Utf8);
        out += '}';
    }
    out += '}';
    return out;
}

std::string formatTermJson(const AlertTerm& term) {
    std::string out = "{\"id\":";
    appendInteger(out, term.id);
    appendKey(out, "field");
    feed::appendJsonString(out, alertFieldName(term.field), feed::TextEncoding::Utf8);
    appendKey(out, "value");
    feed::appendJsonString(out, term.value, feed::TextEncoding::Utf8);
    appendKey(out, "ignore");
    out += term.ignore ? "true" : "false";
    out += '}';
    return out;
}

// messageJson is inserted verbatim, so it must already be a complete JSON value; when it is empty,
// the "message" member is left out.
std::string formatHitJson(const AlertHit& hit) {
    std::string out = "{\"id\":";
    appendInteger(out, hit.id);
    appendKey(out, "message_id");
    appendInteger(out, hit.messageId);
    appendKey(out, "timestamp");
    feed::appendTimestamp(out, hit.timeMs);
    appendKey(out, "term");
    out += formatTermJson(hit.term);
    if (!hit.messageJson.empty()) {
        appendKey(out, "message");
        out += hit.messageJson;
    }
    out += '}';
    return out;
}

// Values outside the listed enumerators fall back to "text".
std::string_view alertFieldName(AlertField field) {
    switch (field) {
    case AlertField::Text:
        return "text";
    case AlertField::Tail:
        return "tail";
    case AlertField::Flight:
        return "flight";
    case AlertField::Address:
        return "address";
    case AlertField::Label:
        return "label";
    }
    return "text";
}

// Inverts alertFieldName by trying every field. Matching is exact and case-sensitive, so "Tail"
// gives nullopt.
std::optional<AlertField> parseAlertField(std::string_view name) {
    for (const AlertField field :
         {AlertField::Text, AlertField::Tail, AlertField::Flight, AlertField::Address, AlertField::Label}) {
        if (alertFieldName(field) == name) {
            return field;
        }
    }
    return std::nullopt;
}

} // namespace archive
