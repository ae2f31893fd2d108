// Labels "H1" and "5Z": a request for the ATIS of an airport by data link (ARINC 623), with the message
// number and flight in front and the ATIS service's address:
//
//   L01AMC5477/OERK.TI2/024OERKC8781
//
//   L01A MC5477   message number ("L", two digits, "A"), flight
//   /OERK.        the ground address: the ATIS service of the airport
//   TI2           the message identifier of an ATIS request
//   /024          three digits whose meaning the public texts do not show: left out
//   OERK          the airport whose ATIS is asked for
//   C             the letter of the ATIS the crew already holds
//   8781          CRC-16/GENIBUS over "TI2/024OERKC", most significant digit first
//
// A checksum that does not match gives a partial record that says so.

#include "acars/decoders/crc16.h"
#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

namespace acars::decoders {

namespace {

constexpr std::size_t kChecksumDigits = 4;
constexpr std::string_view kImi = ".TI2/";

} // namespace

bool decodeAtisRequest(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view data = input.data;
    // "L01AMC5477/": the header, then the ground address up to the IMI.
    constexpr std::size_t kHeader = 10;
    if (data.size() <= kHeader || data[0] != 'L' || !isDigit(data[1]) || !isDigit(data[2]) ||
        data[3] != 'A' || !allOf(data.substr(4, 6), isAlnum) || data[kHeader] != '/') {
        return false;
    }
    const auto imi = data.find(kImi, kHeader);
    const std::string_view address =
        imi == std::string_view::npos ? std::string_view{} : data.substr(kHeader + 1, imi - kHeader - 1);
    if (address.empty() || address.size() > 7 || !allOf(address, isAlnum)) {
        return false;
    }
    // "024OERKC8781": three digits, the airport, the letter, the checksum.
    const std::string_view payload = data.substr(imi + kImi.size());
    constexpr std::size_t kPayload = 3 + 4 + 1;
    if (payload.size() != kPayload + kChecksumDigits || !allOf(payload.substr(0, 3), isDigit) ||
        !isIcao(payload.substr(3, 4)) || !isUpper(payload[7])) {
        return false;
    }
    const auto carried = checksumDigits(payload.substr(kPayload));
    if (!carried) {
        return false;
    }
    start(record, DecodedKind::AtisRequest, "ATIS request");
    record.flight = data.substr(4, 6);
    record.items.push_back({"atis_airport", "Airport", std::string(payload.substr(3, 4)), false});
    record.items.push_back({"atis_code", "ATIS held", std::string(1, payload[7]), false});
    const std::string_view covered = data.substr(imi + 1, kImi.size() - 1 + kPayload);
    record.checksumAlgorithm = "CRC-16/GENIBUS";
    if (crc16Genibus(covered) == *carried) {
        record.checksum = ChecksumState::Verified;
    } else {
        record.checksum = ChecksumState::Failed;
        record.partialReason = "checksum does not match: the text may be damaged";
    }
    return true;
}

} // namespace acars::decoders
