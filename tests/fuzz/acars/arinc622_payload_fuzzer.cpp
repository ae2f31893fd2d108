// libFuzzer entry: any bytes as the application payload of an ARINC 622 text, past the CRC that
// random texts would almost never pass. The first byte picks the application (ADS-C, ADS-C
// disconnect, CPDLC) and the direction; the rest is the payload. Every item must be text a JSON
// string can carry, and a position must lie on the globe.

#include "acars/decoders/adsc.h"
#include "acars/decoders/cpdlc.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void check(const acars::decoders::Arinc622Message& message) {
    if (message.position &&
        (std::fabs(message.position->latitude) > 90.0 || std::fabs(message.position->longitude) > 180.0)) {
        std::abort();
    }
    for (const auto& group : message.groups) {
        for (const auto& item : group.items) {
            if (item.key.empty()) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    using acars::decoders::LinkDirection;
    const std::span<const std::uint8_t> payload(data + 1, size - 1);
    const LinkDirection direction = (data[0] & 1) != 0 ? LinkDirection::Uplink : LinkDirection::Downlink;
    acars::decoders::Arinc622Message message;
    switch ((data[0] >> 1) % 3) {
    case 0:
        acars::decoders::decodeAdsc(payload, direction, message);
        break;
    case 1:
        acars::decoders::decodeAdscDisconnect(payload, message);
        break;
    default:
        acars::decoders::decodeCpdlc(payload, direction, message);
        break;
    }
    check(message);
    return 0;
}
