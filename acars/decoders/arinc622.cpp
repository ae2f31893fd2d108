/*
 * Recognizes an ARINC 622 text from its label and the fixed positions of its envelope, then
 * decodes it. readEnvelope works out the direction, the H1 sublabel and MFI, the ground address
 * and the IMI. DecodeArinc622 takes the part after the ground address's dot, checks the aircraft
 * address, turns the hex into bytes and verifies the CRC. It then hands the remaining bytes to the
 * ADS-C or CPDLC decoder that the IMI selects. The kImis table ties each IMI code to its enum
 * value, title and JSON key, and both recognition and the text-form lookups read it. Once the
 * envelope has been read, each early stop still returns a message, with partialReason naming the
 * step that stopped it.
 */
#include "acars/decoders/arinc622.h"

#include "acars/decoders/adsc.h"
#include "acars/decoders/cpdlc.h"

#include <array>
#include <vector>

namespace acars::decoders {

namespace {

// One row per IMI: the three letters written after the dot, the enum value, the record's title and
// the JSON name of the message type.
struct ImiLayout {
    std::string_view code;
    Arinc622Imi imi;
    std::string_view title;
    std::string_view jsonKey;
};

// layout returns the first row as its fallback, so the ADS row must stay first for that fallback
// to keep meaning ADS-C.
constexpr std::array<ImiLayout, 6> kImis{{
    {"ADS", Arinc622Imi::AdsC, "ADS-C message", "adsc_msg"},
    {"DIS", Arinc622Imi::AdsCDisconnect, "ADS-C disconnect request", "adsc_disconnect_request"},
    {"AT1", Arinc622Imi::CpdlcMessage, "FANS-1/A CPDLC message", "fans1a_cpdlc_msg"},
    {"CR1", Arinc622Imi::CpdlcConnectRequest, "FANS-1/A CPDLC connect request",
     "fans1a_cpdlc_connect_request"},
    {"CC1", Arinc622Imi::CpdlcConnectConfirm, "FANS-1/A CPDLC connect confirm",
     "fans1a_cpdlc_connect_confirm"},
    {"DR1", Arinc622Imi::CpdlcDisconnectRequest, "FANS-1/A CPDLC disconnect request",
     "fans1a_cpdlc_disconnect_request"},
}};

const ImiLayout& layout(Arinc622Imi imi) {
    for (const ImiLayout& candidate : kImis) {
        if (candidate.imi == imi) {
            return candidate;
        }
    }
    // Each of the six enum values has a row, so this return is reached only for a value outside
    // them.
    return kImis[0];
}

bool isUpperOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Accepts either letter case; -1 tells readHex that the character is not hex.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The dot+4 size check guarantees that the three-letter substr is whole. For
// "BOMASAI.ADS.VT-ANB..." with dot 7, the code read is "ADS".
const ImiLayout* imiAt(std::string_view text, std::size_t dot) {
    if (text.size() < dot + 4 || text[dot] != '.') {
        return nullptr;
    }
    const std::string_view code = text.substr(dot + 1, 3);
    for (const ImiLayout& candidate : kImis) {
        if (candidate.code == code) {
            return &candidate;
        }
    }
    return nullptr;
}

// The parts of a text before the CRC-protected part.
struct Envelope {
    std::string_view sublabel;
    std::string_view mfi;
    std::optional<LinkDirection> direction;
    std::string_view groundAddress;
    const ImiLayout* imi = nullptr;
    std::string_view protectedPart; // IMI, air address, hex payload and CRC
};

// Only the first letter decides: "A6" or "AA" means uplink, "B6" or "BA" means downlink. Any other
// MFI leaves the direction the prefix gave.
std::optional<LinkDirection> directionOfMfi(std::string_view mfi) {
    if (mfi.size() == 2 && mfi[0] == 'A') {
        return LinkDirection::Uplink;
    }
    if (mfi.size() == 2 && mfi[0] == 'B') {
        return LinkDirection::Downlink;
    }
    return std::nullopt;
}

// For example, H1 data "#M1B/B6 /BOMASAI.ADS..." gives sublabel "M1", downlink, mfi "B6", and rest
// "/BOMASAI.ADS...". An H1 text with neither prefix keeps an empty sublabel and no direction, and
// its MFI is not read.
std::optional<Envelope> readEnvelope(std::string_view Label, std::string_view Data) {
    if (Label.size() != 2) {
        return std::nullopt;
    }
    Envelope envelope;
    std::string_view rest = Data;
    const char kind = Label[0];
    const char second = Label[1];
    if ((kind == 'A' || kind == 'B') && (second == '6' || second == 'A')) {
        envelope.direction = kind == 'A' ? LinkDirection::Uplink : LinkDirection::Downlink;
    } else if (kind == 'H' && second == '1') {
        // "- #MD" on an uplink, "#M1B" on a downlink, then an optional "/AA " function identifier.
        if (rest.size() >= 5 && rest.substr(0, 3) == "- #") {
            envelope.sublabel = rest.substr(3, 2);
            envelope.direction = LinkDirection::Uplink;
            rest.remove_prefix(5);
        } else if (rest.size() >= 4 && rest[0] == '#' && rest[3] == 'B') {
            envelope.sublabel = rest.substr(1, 2);
            envelope.direction = LinkDirection::Downlink;
            rest.remove_prefix(4);
        }
        if (!envelope.sublabel.empty() && rest.size() >= 4 && rest[0] == '/' && rest[3] == ' ') {
            envelope.mfi = rest.substr(1, 2);
            if (const auto direction = directionOfMfi(envelope.mfi)) {
                envelope.direction = direction;
            }
            rest.remove_prefix(4);
        }
    } else {
        return std::nullopt;
    }
    // The slash before the ground address is optional.
    if (!rest.empty() && rest[0] == '/') {
        rest.remove_prefix(1);
    }
    // A ground address of seven letters and digits ("BOMASAI"), or four ("EDYY").
    for (const std::size_t length : {std::size_t{7}, std::size_t{4}}) {
        const ImiLayout* imi = imiAt(rest, length);
        if (imi == nullptr) {
            continue;
        }
        bool address = true;
        for (std::size_t i = 0; i < length; ++i) {
            address = address && isUpperOrDigit(rest[i]);
        }
        if (address) {
            envelope.groundAddress = rest.substr(0, length);
            envelope.imi = imi;
            // protectedPart starts at the IMI letters, so its first 10 characters are the 3-letter
            // IMI and the 7-character aircraft address.
            envelope.protectedPart = rest.substr(length + 1);
            return envelope;
        }
    }
    return std::nullopt;
}

// '.' and '-' are allowed for left padding and registrations such as ".VT-ANB".
bool isAirAddress(std::string_view address) {
    for (const char c : address) {
        if (!isUpperOrDigit(c) && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

// The hex payload as bytes, line ends of a wrapped text skipped; a reason when it is not hex.
std::string readHex(std::string_view hex, std::vector<std::uint8_t>& bytes) {
    bytes.reserve(hex.size() / 2);
    int high = -1;
    for (const char c : hex) {
        if (c == '\r' || c == '\n') {
            continue;
        }
        const int value = hexValue(c);
        if (value < 0) {
            return "payload is not hex";
        }
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    if (high >= 0) {
        return "odd number of hex digits";
    }
    return {};
}

} // namespace

std::optional<LinkDirection> directionOfBlock(char blockIdentifier) {
    if (blockIdentifier >= '0' && blockIdentifier <= '9') {
        return LinkDirection::Downlink;
    }
    if (blockIdentifier >= 'A' && blockIdentifier <= 'Z') {
        return LinkDirection::Uplink;
    }
    return std::nullopt;
}

bool looksLikeArinc622(std::string_view Label, std::string_view Data) {
    return readEnvelope(Label, Data).has_value();
}

// Each byte is xored into the high half of the register and then shifted out bit by bit. The final
// complement is truncated back to 16 bits by the cast.
std::uint16_t arinc622Crc(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000U) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021U)
                                       : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return static_cast<std::uint16_t>(~crc);
}

std::optional<Arinc622Message> DecodeArinc622(std::string_view Label, std::string_view Data,
                                              std::optional<LinkDirection> blockDirection) {
    const auto envelope = readEnvelope(Label, Data);
    if (!envelope) {
        return std::nullopt;
    }
    // The message is built in place so the fields can be filled through a reference, and every
    // early return still carries the envelope.
    std::optional<Arinc622Message> result(std::in_place);
    Arinc622Message& message = *result;
    message.imi = envelope->imi->imi;
    message.sublabel = envelope->sublabel;
    message.mfi = envelope->mfi;
    message.groundAddress = envelope->groundAddress;
    // The label, prefix or MFI direction wins, and the block identifier's direction is used only
    // when the envelope has none.
    message.direction = envelope->direction ? envelope->direction : blockDirection;
    const std::string_view part = envelope->protectedPart;
    // Ten characters are needed: 3 for the IMI and 7 for the aircraft address.
    if (part.size() < 10) {
        message.partialReason = "text cut before the end of the aircraft address";
        return result;
    }
    message.airAddress = part.substr(3, 7);
    if (!isAirAddress(message.airAddress)) {
        message.partialReason = "aircraft address is not valid";
        return result;
    }
    std::vector<std::uint8_t> bytes;
    if (std::string reason = readHex(part.substr(10), bytes); !reason.empty()) {
        message.partialReason = std::move(reason);
        return result;
    }
    // Fewer than two bytes leaves nothing that could be the CRC.
    if (bytes.size() < 2) {
        message.partialReason = "text cut before the CRC";
        return result;
    }
    // The CRC covers the IMI and the air address as text and the payload as bytes.
    std::vector<std::uint8_t> covered(part.begin(), part.begin() + 10);
    covered.insert(covered.end(), bytes.begin(), bytes.end() - 2);
    const auto sent = static_cast<std::uint16_t>(bytes[bytes.size() - 2] << 8 | bytes.back());
    message.crcOk = arinc622Crc(covered) == sent;
    // Dropping the CRC bytes means payloadBytes and the application decoders see only application
    // bytes.
    bytes.resize(bytes.size() - 2);
    message.payloadBytes = bytes.size();
    // crcOk is already recorded, but nothing is decoded from bytes whose CRC does not match.
    if (!message.crcOk) {
        message.partialReason = "CRC check failed";
        return result;
    }
    const std::optional<LinkDirection> direction = message.direction;
    // ADS-C and CPDLC read the same bytes differently in each direction, so they cannot run
    // without one.
    if (!direction) {
        message.partialReason = "direction unknown";
        return result;
    }
    // Every IMI has a case, and each decoder fills the groups, typed values and partialReason
    // itself.
    switch (message.imi) {
    case Arinc622Imi::AdsC:
        decodeAdsc(bytes, *direction, message);
        break;
    case Arinc622Imi::AdsCDisconnect:
        decodeAdscDisconnect(bytes, message);
        break;
    case Arinc622Imi::CpdlcMessage:
    case Arinc622Imi::CpdlcConnectRequest:
    case Arinc622Imi::CpdlcConnectConfirm:
    case Arinc622Imi::CpdlcDisconnectRequest:
        decodeCpdlc(bytes, *direction, message);
        break;
    }
    return result;
}

// These three lookups scan the six rows of kImis through layout.
std::string_view imiCode(Arinc622Imi imi) {
    return layout(imi).code;
}

std::string_view imiTitle(Arinc622Imi imi) {
    return layout(imi).title;
}

std::string_view imiJsonKey(Arinc622Imi imi) {
    return layout(imi).jsonKey;
}

} // namespace acars::decoders
