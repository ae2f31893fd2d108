#include "acars/acars_message.h"

#include "acars/text_utils.h"

#include <array>
#include <optional>

namespace acars {

namespace {

using text::stripBlanks;

constexpr char kDel = '\x7f';
constexpr std::string_view kCrLf = "\r\n";

// The header keys, each ending in "=". One pass over the "=" signs of a text finds the first
// occurrence of every key: an occurrence ends at exactly one "=", so the "=" signs taken in order
// meet the occurrences of a key in order.
enum Key : std::size_t { kMode, kAddress, kAck, kLabel, kBlock, kMsn, kFlight, kKeyCount };
constexpr std::array<std::string_view, kKeyCount> kKeys{"M=", "ADDR=", "TA=", "ML=", "B=", "MSN=", "FID="};
constexpr std::array<std::size_t, kKeyCount> kWidths{2, 7, 1, 2, 1, 4, 6};

// The key that ends with the "=" at position equals, or kKeyCount for none. The character before
// the "=" tells the keys apart.
Key keyEndingAt(std::string_view text, std::size_t equals) {
    if (equals == 0) {
        return kKeyCount;
    }
    Key key = kKeyCount;
    switch (text[equals - 1]) {
    case 'M':
        key = kMode;
        break;
    case 'R':
        key = kAddress;
        break;
    case 'A':
        key = kAck;
        break;
    case 'L':
        key = kLabel;
        break;
    case 'B':
        key = kBlock;
        break;
    case 'N':
        key = kMsn;
        break;
    case 'D':
        key = kFlight;
        break;
    default:
        return kKeyCount;
    }
    const std::string_view name = kKeys[key];
    if (equals + 1 < name.size() ||
        !text::sameText(text.substr(equals + 1 - name.size(), name.size()), name)) {
        return kKeyCount;
    }
    return key;
}

class HeaderItems {
public:
    explicit HeaderItems(std::string_view text) : m_text(text) {
        m_found.fill(std::string_view::npos);
        std::size_t missing = kKeyCount;
        for (std::size_t equals = text.find('='); equals != std::string_view::npos && missing > 0;
             equals = text.find('=', equals + 1)) {
            const Key key = keyEndingAt(text, equals);
            if (key != kKeyCount && m_found[key] == std::string_view::npos) {
                m_found[key] = equals + 1 - kKeys[key].size();
                --missing;
            }
        }
    }

    // The value of an item: at most its width of characters after the key, stripped of blanks;
    // nullopt when the key does not occur.
    [[nodiscard]] std::optional<std::string_view> cut(Key key) const {
        if (m_found[key] == std::string_view::npos) {
            return std::nullopt;
        }
        return stripBlanks(text::piece(m_text, m_found[key] + kKeys[key].size(), kWidths[key]));
    }

private:
    std::string_view m_text;
    std::array<std::size_t, kKeyCount> m_found{};
};

bool isAddressCharacter(char c) {
    return c == '-' || c == '.' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Registration: for each length 2..7 in turn that the text falls short of, one "." goes in front.
// So 1..7 characters become exactly 7, and an empty address gives six dots.
std::string padRegistration(std::string_view address) {
    std::size_t dots = 0;
    for (std::size_t index = 2; index <= 7; ++index) {
        if (address.size() + dots < index) {
            ++dots;
        }
    }
    std::string result(dots, '.');
    result.append(address);
    return result;
}

// At least two digits with a leading zero; a negative value counts as 0.
void appendTwo(std::string& out, int value) {
    if (value < 0) {
        value = 0;
    }
    if (value < 100) {
        const char digits[2] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
        out.append(digits, 2);
    } else {
        text::appendDecimal(out, static_cast<std::uint64_t>(value), 2);
    }
}

void putTwo(char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

// The common case of a clock within its ranges and a four-digit year, written without building
// the texts piece by piece (every message pays for it).
void setUsualReceptionTime(AcarsMessage& message, const ReceptionTime& time) {
    // "dd/mm/yyyy hh:mm:ss": Stamp whole, Clock its last 8 characters.
    char stamp[19];
    putTwo(stamp, time.day);
    stamp[2] = '/';
    putTwo(stamp + 3, time.month);
    stamp[5] = '/';
    putTwo(stamp + 6, time.year / 100);
    putTwo(stamp + 8, time.year % 100);
    stamp[10] = ' ';
    putTwo(stamp + 11, time.hour);
    stamp[13] = ':';
    putTwo(stamp + 14, time.minute);
    stamp[16] = ':';
    putTwo(stamp + 17, time.second);
    message.Stamp.assign(stamp, sizeof stamp);
    message.Clock.assign(stamp + 11, 8);

    char date[6];
    putTwo(date, time.year % 100);
    putTwo(date + 2, time.month);
    putTwo(date + 4, time.day);
    message.Date.assign(date, sizeof date);

    char hour[10];
    putTwo(hour, time.hour);
    putTwo(hour + 2, time.minute);
    putTwo(hour + 4, time.second);
    hour[6] = '.';
    hour[7] = static_cast<char>('0' + time.millisecond / 100);
    putTwo(hour + 8, time.millisecond % 100);
    message.Hour.assign(hour, sizeof hour);
}

} // namespace

void setReceptionTime(AcarsMessage& message, const ReceptionTime& time) {
    const auto twoDigit = [](int value) { return value >= 0 && value < 100; };
    if (twoDigit(time.hour) && twoDigit(time.minute) && twoDigit(time.second) && twoDigit(time.day) &&
        twoDigit(time.month) && time.year >= 1000 && time.year <= 9999 && time.millisecond >= 0 &&
        time.millisecond < 1000) {
        setUsualReceptionTime(message, time);
        return;
    }
    std::string& clock = message.Clock;
    clock.clear();
    appendTwo(clock, time.hour);
    clock += ':';
    appendTwo(clock, time.minute);
    clock += ':';
    appendTwo(clock, time.second);

    // The year is written with at least two digits, so with all four of a four-digit year;
    // Date takes its third and fourth characters.
    std::string& stamp = message.Stamp;
    stamp.clear();
    stamp.reserve(24);
    appendTwo(stamp, time.day);
    stamp += '/';
    appendTwo(stamp, time.month);
    stamp += '/';
    const std::size_t yearAt = stamp.size();
    appendTwo(stamp, time.year);
    const std::size_t yearSize = stamp.size() - yearAt;
    stamp += ' ';
    stamp += clock;

    std::string& date = message.Date;
    date.assign(text::piece(std::string_view(stamp).substr(yearAt, yearSize), 2, 2));
    appendTwo(date, time.month);
    appendTwo(date, time.day);

    std::string& hour = message.Hour;
    hour.clear();
    appendTwo(hour, time.hour);
    appendTwo(hour, time.minute);
    appendTwo(hour, time.second);
    hour += '.';
    text::appendDecimal(hour, static_cast<std::uint64_t>(time.millisecond < 0 ? 0 : time.millisecond), 3);
}

namespace {

// Reads the header items into the message; on acceptance `content` is the stripped content, a
// view into Text.
Rejection parseHeader(AcarsMessage& message, std::string_view Text, const ReceptionTime& time,
                      std::string_view& content) {
    setReceptionTime(message, time);

    const HeaderItems items(Text);
    const auto mode = items.cut(kMode);
    if (!mode) {
        return Rejection::MissingMode;
    }
    message.Mode = *mode;
    const auto address = items.cut(kAddress);
    if (!address) {
        return Rejection::MissingAddress;
    }
    if (*address == "_______") {
        return Rejection::UnderscoreAddress;
    }
    for (const char c : *address) {
        if (!isAddressCharacter(c)) {
            return Rejection::InvalidAddress;
        }
    }
    message.Address = *address;
    message.Registration = padRegistration(*address);
    const auto ack = items.cut(kAck);
    if (!ack) {
        return Rejection::MissingAck;
    }
    message.Ack = *ack;
    const auto label = items.cut(kLabel);
    if (!label) {
        return Rejection::MissingLabel;
    }
    // A DEL in second place marks the uplink acknowledgement; it is written "_ " from here on.
    if (label->size() >= 2 && (*label)[1] == kDel) {
        message.Label = "_ ";
    } else {
        message.Label = *label;
    }
    const auto bloc = items.cut(kBlock);
    if (!bloc) {
        return Rejection::MissingBlock;
    }

    message.Bloc = *bloc;
    if (const auto msn = items.cut(kMsn)) {
        message.Msn = *msn;
    }
    if (const auto flight = items.cut(kFlight)) {
        message.Flight = *flight;
    }
    if (const auto lineEnd = Text.find(kCrLf); lineEnd != std::string_view::npos) {
        content = stripBlanks(Text.substr(lineEnd + kCrLf.size()));
    }
    return Rejection::None;
}

} // namespace

Rejection parseAcarsTextInto(AcarsMessage& message, std::string_view Text, const ReceptionTime& time) {
    std::string_view content;
    const Rejection rejection = parseHeader(message, Text, time, content);
    if (!content.empty()) {
        message.Data = SharedText::copyOf(content);
    }
    return rejection;
}

Rejection parseAcarsTextInto(AcarsMessage& message, const SharedText& Text, const ReceptionTime& time) {
    std::string_view content;
    const Rejection rejection = parseHeader(message, Text, time, content);
    if (!content.empty()) {
        message.Data = Text.slice(std::size_t(content.data() - Text.data()), content.size());
    }
    return rejection;
}

ParseResult ParseAcarsText(std::string_view Text, const ReceptionTime& time) {
    ParseResult result;
    result.rejection = parseAcarsTextInto(result.message, Text, time);
    return result;
}

std::string FormatLogBlock(const AcarsMessage& message, std::string_view DecodedText) {
    std::string block;
    appendLogBlock(block, message, DecodedText);
    return block;
}

namespace {

void appendLogBlockHead(std::string& block, const AcarsMessage& message, std::string_view DecodedText) {
    static constexpr std::string_view kDots = "........................................................";
    static constexpr std::string_view kDashes = "--------------------------------------------------------";
    static_assert(kDots.size() == 56 && kDashes.size() == 56);

    block.reserve(block.size() + 200 + message.LabelText.size() + DecodedText.size());
    block += "= ";
    block += message.Stamp;
    block += "Z =================================\r\n";
    block += "Mode:";
    text::appendRightAligned(block, message.Mode, 2);
    block += " Label:";
    block += message.Label;
    block += " MSN:";
    block += message.Msn;
    block += " Aircraft:";
    text::appendRightAligned(block, message.Registration, 7);
    if (!message.Flight.empty()) {
        block += " Flight:";
        block += message.Flight;
    }
    block += kCrLf;
    block += message.LabelText;
    block += kCrLf;
    if (!message.Data.empty()) {
        block += kDots;
        block += kCrLf;
        if (!DecodedText.empty()) {
            block += DecodedText;
            block += kDashes;
            block += kCrLf;
        }
    }
}

} // namespace

void appendLogBlock(std::string& block, const AcarsMessage& message, std::string_view DecodedText) {
    block.reserve(block.size() + message.Data.size());
    appendLogBlockHead(block, message, DecodedText);
    block += message.Data.view();
}

HeadedText logBlockOf(const AcarsMessage& message, std::string_view DecodedText) {
    HeadedText block;
    appendLogBlockHead(block.head, message, DecodedText);
    block.content = message.Data;
    return block;
}

HeadedText liveTextOf(const AcarsMessage& message) {
    // Output forms: a mode loses a leading "0"; one-character modes and blocks and two-character
    // labels get a blank appended.
    std::string_view mode = message.Mode;
    if (!mode.empty() && mode.front() == '0') {
        mode = text::piece(mode, 1, 1);
    }

    HeadedText live;
    std::string& out = live.head;
    // The fixed words and the usual fields come to about 130 bytes.
    out.reserve(160);
    out += "0ACARS mode: ";
    out += mode;
    if (mode.size() == 1) {
        out += ' ';
    }
    out += " Aircraft reg: ";
    out += message.Registration;
    out += kCrLf;
    out += "Message label: ";
    out += message.Label;
    if (message.Label.size() == 2) {
        out += ' ';
    }
    out += " Block id: ";
    out += message.Bloc;
    if (message.Bloc.size() == 1) {
        out += ' ';
    }
    if (!message.Msn.empty()) {
        out += " Msg. no: ";
        out += message.Msn;
    }
    out += kCrLf;
    if (!message.Flight.empty()) {
        out += "Flight id: ";
        out += message.Flight;
        out += kCrLf;
    }
    if (!message.Data.empty()) {
        out += "Message content:-\r\n";
        live.content = message.Data;
    }
    return live;
}

std::string FormatLiveText(const AcarsMessage& message) {
    return liveTextOf(message).joined();
}

} // namespace acars
