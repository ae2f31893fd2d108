// Label "SA": the media advisory, which link the aircraft has established or lost.
//
//   0EV123456VS2/text
//
//   0        version
//   E or L   link established or lost
//   V        the link it concerns (table below)
//   123456   time, hhmmss
//   VS2      the links available now
//   /text    an optional free text

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

#include <array>

namespace acars::decoders {

namespace {

struct LinkCode {
    char code;
    std::string_view name;
};

constexpr std::array<LinkCode, 8> kLinks{{
    {'V', "VHF ACARS"},
    {'S', "SATCOM"},
    {'H', "HF"},
    {'G', "Globalstar SATCOM"},
    {'C', "ICO SATCOM"},
    {'2', "VDL mode 2"},
    {'X', "Inmarsat Aero"},
    {'I', "Iridium SATCOM"},
}};

std::string_view linkName(char code) {
    for (const LinkCode& link : kLinks) {
        if (link.code == code) {
            return link.name;
        }
    }
    return {};
}

} // namespace

bool decodeMediaAdvisory(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view data = input.body;
    if (data.size() < 9 || data[0] != '0' || (data[1] != 'E' && data[1] != 'L')) {
        return false;
    }
    const std::string_view current = linkName(data[2]);
    const auto time = timeOfDay(data.substr(3, 6));
    if (current.empty() || !time) {
        return false;
    }
    start(record, DecodedKind::MediaAdvisory, "Media advisory");
    record.linkEstablished = data[1] == 'E';
    record.currentLink = current;
    record.reportTime = time;
    const std::string_view rest = data.substr(9);
    const auto slash = rest.find('/');
    for (const char code : rest.substr(0, slash)) {
        const std::string_view name = linkName(code);
        if (name.empty()) {
            return false;
        }
        record.availableLinks.emplace_back(name);
    }
    if (slash != std::string_view::npos) {
        record.text = rest.substr(slash + 1);
    }
    return true;
}

} // namespace acars::decoders
