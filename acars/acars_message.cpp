#include "acars/acars_message.h"

#include "acars/text_utils.h"

#include <optional>

namespace acars {

namespace {

using text::stripBlanks;

constexpr char kDel = '\x7f';
constexpr std::string_view kCrLf = "\r\n";

// The value of an item: at most width characters after the first occurrence of key anywhere in
// the text, stripped of blanks; nullopt when the key does not occur.
std::optional<std::string_view> cutItem(std::string_view text, std::string_view key, std::size_t width) {
    const auto position = text.find(key);
    if (position == std::string_view::npos) {
        return std::nullopt;
    }
    return stripBlanks(text::piece(text, position + key.size(), width));
}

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

int nonNegative(int value) {
    return value < 0 ? 0 : value;
}

void appendTwo(std::string& out, int value) {
    text::appendDecimal(out, static_cast<std::uint64_t>(nonNegative(value)), 2);
}

} // namespace

void setReceptionTime(AcarsMessage& message, const ReceptionTime& time) {
    std::string clock;
    appendTwo(clock, time.hour);
    clock += ':';
    appendTwo(clock, time.minute);
    clock += ':';
    appendTwo(clock, time.second);

    // The year is written with at least two digits, so with all four of a four-digit year;
    // Date takes its third and fourth characters.
    std::string year;
    appendTwo(year, time.year);

    std::string stamp;
    appendTwo(stamp, time.day);
    stamp += '/';
    appendTwo(stamp, time.month);
    stamp += '/';
    stamp += year;
    stamp += ' ';
    stamp += clock;

    std::string date(text::piece(year, 2, 2));
    appendTwo(date, time.month);
    appendTwo(date, time.day);

    std::string hour;
    appendTwo(hour, time.hour);
    appendTwo(hour, time.minute);
    appendTwo(hour, time.second);
    hour += '.';
    text::appendDecimal(hour, static_cast<std::uint64_t>(nonNegative(time.millisecond)), 3);

    message.Date = std::move(date);
    message.Hour = std::move(hour);
    message.Stamp = std::move(stamp);
    message.Clock = std::move(clock);
}

ParseResult ParseAcarsText(std::string_view Text, const ReceptionTime& time) {
    ParseResult result;
    AcarsMessage& message = result.message;
    setReceptionTime(message, time);

    const auto mode = cutItem(Text, "M=", 2);
    if (!mode) {
        result.rejection = Rejection::MissingMode;
        return result;
    }
    message.Mode = *mode;
    const auto address = cutItem(Text, "ADDR=", 7);
    if (!address) {
        result.rejection = Rejection::MissingAddress;
        return result;
    }
    if (*address == "_______") {
        result.rejection = Rejection::UnderscoreAddress;
        return result;
    }
    for (const char c : *address) {
        if (!isAddressCharacter(c)) {
            result.rejection = Rejection::InvalidAddress;
            return result;
        }
    }
    message.Address = *address;
    message.Registration = padRegistration(*address);
    const auto ack = cutItem(Text, "TA=", 1);
    if (!ack) {
        result.rejection = Rejection::MissingAck;
        return result;
    }
    message.Ack = *ack;
    const auto label = cutItem(Text, "ML=", 2);
    if (!label) {
        result.rejection = Rejection::MissingLabel;
        return result;
    }
    // A DEL in second place marks the uplink acknowledgement; it is written "_ " from here on.
    if (label->size() >= 2 && (*label)[1] == kDel) {
        message.Label = "_ ";
    } else {
        message.Label = *label;
    }
    const auto bloc = cutItem(Text, "B=", 1);
    if (!bloc) {
        result.rejection = Rejection::MissingBlock;
        return result;
    }

    message.Bloc = *bloc;
    if (const auto msn = cutItem(Text, "MSN=", 4)) {
        message.Msn = *msn;
    }
    if (const auto flight = cutItem(Text, "FID=", 6)) {
        message.Flight = *flight;
    }
    if (const auto lineEnd = Text.find(kCrLf); lineEnd != std::string_view::npos) {
        message.Data = stripBlanks(Text.substr(lineEnd + kCrLf.size()));
    }
    return result;
}

std::string FormatLogBlock(const AcarsMessage& message, std::string_view DecodedText) {
    std::string block;
    appendLogBlock(block, message, DecodedText);
    return block;
}

void appendLogBlock(std::string& block, const AcarsMessage& message, std::string_view DecodedText) {
    static constexpr std::string_view kDots = "........................................................";
    static constexpr std::string_view kDashes = "--------------------------------------------------------";
    static_assert(kDots.size() == 56 && kDashes.size() == 56);

    block.reserve(block.size() + 200 + message.LabelText.size() + message.Data.size() + DecodedText.size());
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
        block += message.Data;
    }
}

std::string FormatLiveText(const AcarsMessage& message) {
    // Output forms: a mode loses a leading "0"; one-character modes and blocks and two-character
    // labels get a blank appended.
    std::string_view mode = message.Mode;
    if (!mode.empty() && mode.front() == '0') {
        mode = text::piece(mode, 1, 1);
    }

    std::string out;
    out.reserve(120 + message.Data.size());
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
        out += message.Data;
    }
    return out;
}

} // namespace acars
