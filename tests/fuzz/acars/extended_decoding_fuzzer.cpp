// libFuzzer entry: any bytes as the label and content of a message through the extended decoding
// stage, its summary and its JSON form. The first two bytes are the label, chosen from the labels
// the stage decodes when the first byte is below 0x80 (so that the fuzzer spends its time inside
// the decoders) and taken as they are otherwise; the rest is the content. A chosen label's
// second byte gives the block a reception time and a block identifier (ADS-C report times,
// the direction of ARINC 622 texts). A record's JSON must be
// valid UTF-8 with no raw control characters, its positions and times in range, and a partial
// record must say why; the target checks all of it itself.

#include "acars/extended_decoding.h"
#include "tests/acars/built_in_tables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

const acars::ReferenceTables& tables() {
    static const acars::ReferenceTables instance = acars::testing::builtInTables(true);
    return instance;
}

// Every label of the registry's families (the seeds' first byte indexes this list: new labels go
// at its end).
constexpr std::array<std::string_view, 41> kLabels{
    "H1", "10", "11", "12", "13", "14", "15", "16", "21", "22", "44", "QR", "QE", "5Z",
    ":;", "SA", "17", "18", "QA", "Q1", "A6", "AA", "B6", "BA",
    // FMC texts under other labels, load sheets
    "1J", "2A", "2P", "4J", "80", "1M",
    // airline-defined forms of other labels
    "1L", "24", "30", "4A", "4N", "4T", "58", "83", "8E", "H2", "HX"};

// Well-formed UTF-8 without bytes below 0x20 (JSON strings escape those).
bool validJsonText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20) {
            return false;
        }
        if (byte < 0x80) {
            continue;
        }
        if ((byte & 0xE0) != 0xC0 || i + 1 >= text.size() ||
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80) {
            return false; // Latin-1 gives two-byte sequences only
        }
        ++i;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    acars::AcarsMessage block;
    block.Data.assign(reinterpret_cast<const char*>(data + 2), size - 2);
    std::optional<acars::DecodedRecord> record;
    if (data[0] < 0x80) {
        block.Label = kLabels[data[0] % kLabels.size()];
        const int hour = data[1] % 24;
        const int minute = data[1] % 60;
        block.Hour = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10),
                      static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)};
        block.Hour += "00.000";
        block.Bloc = std::string(1, (data[1] & 0x80) != 0 ? static_cast<char>('A' + data[1] % 26)
                                                          : static_cast<char>('0' + data[1] % 10));
        record = acars::DecodeExtended(tables(), block);
    } else {
        block.Label.assign(reinterpret_cast<const char*>(data), 2);
        record = acars::DecodeExtended(tables(), block.Label, block.Data);
    }
    if (!record) {
        return 0;
    }
    const std::string summary = acars::FormatDecodedSummary(*record);
    const std::string json = acars::FormatDecodedJson(*record);
    if (summary.empty() || json.empty() || json.front() != '{' || json.back() != '}' ||
        !validJsonText(json)) {
        std::abort();
    }
    if (record->position && (record->position->latitude < -90 || record->position->latitude > 90 ||
                             record->position->longitude < -180 || record->position->longitude > 180)) {
        std::abort();
    }
    // A record is partial only with its reason, and a failed checksum always makes it partial.
    if (record->checksum == acars::ChecksumState::Failed && record->partialReason.empty()) {
        std::abort();
    }
    const auto validTime = [](const std::optional<acars::TimeOfDay>& time) {
        return !time || (time->hour >= 0 && time->hour <= 23 && time->minute >= 0 && time->minute <= 59 &&
                         time->second >= -1 && time->second <= 59);
    };
    if (!validTime(record->reportTime) || !validTime(record->eta) || !validTime(record->outTime) ||
        !validTime(record->offTime) || !validTime(record->onTime) || !validTime(record->inTime) ||
        (record->nextFix && !validTime(record->nextFix->time))) {
        std::abort();
    }
    return 0;
}
