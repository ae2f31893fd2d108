#include "acars/decoders/fmc_text.h"

#include "acars/decoders/crc16.h"
#include "acars/decoders/field_readers.h"

namespace acars::decoders {

namespace {

constexpr std::size_t kChecksumDigits = 4;
// "F37AMCLL93#": a message number of four characters and a flight of up to eight.
constexpr std::size_t kMaxBeforeHash = 12;

// The X-25 value as the FMC writes it: least significant hexadecimal digit first.
std::uint16_t digitsReversed(std::uint16_t value) {
    return static_cast<std::uint16_t>(((value & 0xfU) << 12) | ((value & 0xf0U) << 4) | ((value & 0xf00U) >> 4) |
                                      ((value & 0xf000U) >> 12));
}

std::string_view withoutPrefix(std::string_view data, std::string_view& sublabel) {
    const auto hash = data.find('#');
    if (hash != std::string_view::npos && hash <= kMaxBeforeHash) {
        const std::string_view before = data.substr(0, hash);
        if (before == "- " || allOf(before, isAlnum)) {
            data.remove_prefix(hash);
        }
    }
    if (data.size() >= 3 && data[0] == '#' && isAlnum(data[1]) && isAlnum(data[2])) {
        sublabel = data.substr(1, 2);
        data.remove_prefix(3);
        if (!data.empty() && data[0] == 'B') {
            data.remove_prefix(1);
        }
        return data;
    }
    // "M74AMC4086FTX/...": a message number and a six-character flight right before the IMI, as
    // texts of the FMC sent under other labels carry them.
    constexpr std::size_t kMessageNumber = 4;
    constexpr std::size_t kFlight = 6;
    constexpr std::size_t kImi = 3;
    constexpr std::size_t kHeader = kMessageNumber + kFlight;
    if (data.size() > kHeader + kImi && isUpper(data[0]) && isDigit(data[1]) && isDigit(data[2]) &&
        isUpper(data[3]) && allOf(data.substr(kMessageNumber, kFlight), isAlnum) &&
        allOf(data.substr(kHeader, kImi), isUpper) &&
        (data[kHeader + kImi] == '/' || data[kHeader + kImi] == ',')) {
        data.remove_prefix(kHeader);
        return data;
    }
    if (!data.empty() && data[0] == '/') {
        // "/HDQDLUA." or "/.": a ground address of up to seven characters.
        const auto dot = data.find('.');
        if (dot != std::string_view::npos && dot <= 8 && allOf(data.substr(1, dot - 1), isAlnum)) {
            data.remove_prefix(dot + 1);
        }
    }
    return data;
}

} // namespace

FmcText unwrapFmcText(std::string_view data, std::string& storage) {
    FmcText text;
    const std::string_view prefixed = withoutPrefix(data, text.sublabel);
    std::string_view unwrapped = prefixed;
    if (findEither(prefixed, '\r', '\n') != std::string_view::npos) {
        storage.clear();
        storage.reserve(prefixed.size());
        for (const char c : prefixed) {
            if (c != '\r' && c != '\n') {
                storage += c;
            }
        }
        unwrapped = storage;
    }
    text.body = unwrapped;
    if (unwrapped.size() <= kChecksumDigits) {
        return text;
    }
    const auto carried = checksumDigits(unwrapped.substr(unwrapped.size() - kChecksumDigits));
    if (!carried) {
        return text;
    }
    const std::string_view covered = unwrapped.substr(0, unwrapped.size() - kChecksumDigits);
    text.body = covered;
    if (digitsReversed(crc16X25(covered)) == *carried) {
        text.checksum = ChecksumState::Verified;
        text.algorithm = "CRC-16/X-25";
    } else if (crc16Genibus(covered) == *carried) {
        text.checksum = ChecksumState::Verified;
        text.algorithm = "CRC-16/GENIBUS";
    } else {
        // Damaged, or the digits are the last field's own: either way that field is not known,
        // and is left out.
        text.checksum = ChecksumState::Failed;
        const auto lastSeparator = covered.find_last_of(",/");
        text.body = lastSeparator == std::string_view::npos ? covered : covered.substr(0, lastSeparator);
    }
    return text;
}

} // namespace acars::decoders
