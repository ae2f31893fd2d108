#include "acars/decoders/fmc_text.h"

#include "acars/decoders/field_readers.h"

namespace acars::decoders {

namespace {

// An FMC text ends with a checksum of four hexadecimal digits over the message, which this
// station cannot check; it is cut off so that it does not run into the last field.
std::string_view withoutChecksum(std::string_view body) {
    if (body.size() > 4 && allOf(body.substr(body.size() - 4), isHex)) {
        return body.substr(0, body.size() - 4);
    }
    return {};
}

std::string_view withoutPrefix(std::string_view data, std::string_view& sublabel) {
    if (startsWith(data, "- #")) {
        data.remove_prefix(2);
    }
    if (data.size() >= 3 && data[0] == '#' && isAlnum(data[1]) && isAlnum(data[2])) {
        sublabel = data.substr(1, 2);
        data.remove_prefix(3);
        if (!data.empty() && data[0] == 'B') {
            data.remove_prefix(1);
        }
    } else if (data.size() > 9 && data[0] == '/' && data[8] == '.' && allOf(data.substr(1, 7), isAlnum)) {
        data.remove_prefix(9);
    }
    return data;
}

} // namespace

FmcText unwrapFmcText(std::string_view data, std::string& storage) {
    FmcText text;
    const std::string_view prefixed = withoutPrefix(data, text.sublabel);
    // Long FMC texts are wrapped into lines; the line ends are not part of the fields.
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
    text.body = withoutChecksum(unwrapped);
    return text;
}

} // namespace acars::decoders
