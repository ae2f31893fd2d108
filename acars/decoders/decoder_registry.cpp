#include "acars/decoders/decoder_registry.h"

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/fmc_text.h"
#include "acars/decoders/label_fields.h"

#include <array>
#include <string>

namespace acars::decoders {

namespace {

bool decodeFmcTextOfOtherLabel(const DecodeInput& input, DecodedRecord& record);

// Which decoder reads which content. Rows are tried in order; a decoder that refuses the content
// hands it to the next matching row, so a specific form comes before a general one of the same
// label.
//
// To add a family: write its decoder in a file of its own in this folder (one DecodeFunction,
// with the format written out in the file's opening comment), declare it in decoder_families.h
// and add one row here with its labels and the start of its content.
constexpr std::array kDecoders{
    // Flight management computer.
    DecoderEntry{"H1", "POS", decodeFmcPosition, true},
    DecoderEntry{"H1", "PRG/", decodeFmcProgress, true},
    DecoderEntry{"H1", "PER/", decodeFmcPerformance, true},
    DecoderEntry{"H1", "FPN/", decodeFmcFlightPlan, true},
    DecoderEntry{"H1", "REQ", decodeFmcExchange, true},
    DecoderEntry{"H1", "RES", decodeFmcExchange, true},
    DecoderEntry{"H1", "REJ", decodeFmcExchange, true},
    DecoderEntry{"H1", "FLR/", decodeFmcFaultReport, true},
    DecoderEntry{"H1", "WRN/", decodeFmcFaultReport, true},
    DecoderEntry{"H1", "LDI/", decodeFmcLoadInformation, true},
    DecoderEntry{"H1", "FTX/", decodeFmcReport, true},
    DecoderEntry{"H1", "INI/", decodeFmcReport, true},
    DecoderEntry{"H1", "INR/", decodeFmcReport, true},
    DecoderEntry{"H1", "SUM/", decodeFmcReport, true},
    DecoderEntry{"H1", "PWI/", decodeFmcPilotWeather, true},
    DecoderEntry{"H1", "FPN", decodeFmcEmptyFlightPlan, true},
    DecoderEntry{"H1", "", decodeFmcSeriesPosition},
    DecoderEntry{"H1", "*POS", decodeFmcStarPosition},
    DecoderEntry{"H1 5Z", "L", decodeAtisRequest},
    DecoderEntry{"H1 1M", "EZF", decodeLoadSheet},
    DecoderEntry{"H1 1M", "(FPL-", decodeIcaoFlightPlan},
    DecoderEntry{"H1", "(POS-", decodeIcaoPosition},
    DecoderEntry{"H1", "OHMA", decodeOhmaReport},
    DecoderEntry{"H1", "/RTNBOCR.OHMA", decodeOhmaReport},
    // Texts of the flight management computer sent under other labels.
    DecoderEntry{"1J 2A 2P 4J 80", "", decodeFmcTextOfOtherLabel},
    // Out/off/on/in and position reports of the numbered labels.
    DecoderEntry{"13 14 15 16 17 18", "/1", decodeEventText},
    DecoderEntry{"10", "POS", decodeLabel10Position},
    DecoderEntry{"10", "LDR", decodeLabel10Ldr},
    DecoderEntry{"10", "/", decodeLabel10Slash},
    DecoderEntry{"12", "N ", decodeLabel12Decimal},
    DecoderEntry{"12", "S ", decodeLabel12Decimal},
    DecoderEntry{"12", "POS", decodeLabel12Pos},
    DecoderEntry{"22", "OFF02\r\n", decodeOffList},
    DecoderEntry{"22", "N ", decodeLabel22Position},
    DecoderEntry{"22", "S ", decodeLabel22Position},
    DecoderEntry{"10 11 12 13 14 22", "", decodeOooiReport},
    DecoderEntry{"15", "(2", decodeLabel15Paren},
    DecoderEntry{"15", "FST01", decodeLabel15Fst},
    DecoderEntry{"16", "N ", decodeLabel16Position},
    DecoderEntry{"16", "S ", decodeLabel16Position},
    DecoderEntry{"16", "POSA1", decodeLabel16Posa1},
    DecoderEntry{"16", "(2", decodeLabel16Paren},
    DecoderEntry{"16", "", decodeLabel16TimeFirst},
    DecoderEntry{"16", "", decodeLabel16Autpos},
    DecoderEntry{"20", "POS", decodeLabel20Position},
    DecoderEntry{"21", "POS", decodeLabel21Position},
    DecoderEntry{"44", "", decodeLabel44Report},
    DecoderEntry{"44", " /FB", decodeLabel44Arrival},
    DecoderEntry{"Q?", "", decodeQLabel},
    // Airline-defined reports of other labels.
    DecoderEntry{"1L", "000000070", decodeLabel1l070},
    DecoderEntry{"1L", "000000660", decodeLabel1l660},
    DecoderEntry{"1L", "+", decodeLabel1lSigned},
    DecoderEntry{"1L", "-", decodeLabel1lSigned},
    DecoderEntry{"1L", "", decodeLabel1lLines},
    DecoderEntry{"1M", "/", decodeLabel1mEta},
    DecoderEntry{"24", "/", decodeLabel24Position},
    DecoderEntry{"2P", "", decodeLabel2pReport},
    DecoderEntry{"30", "/EA", decodeLabel30Eta},
    DecoderEntry{"4A", "01", decodeLabel4aStateChange},
    DecoderEntry{"4A", "DIS", decodeLabel4aDispatch},
    DecoderEntry{"4A", "DOOR/", decodeLabel4aDoor},
    DecoderEntry{"4A", "", decodeLabel4aReport},
    DecoderEntry{"4A 4N", "", decodeLabel4nStatus},
    DecoderEntry{"4N", "", decodeLabel4nPosition},
    DecoderEntry{"4N 83", "", decodeAirportPairPosition},
    DecoderEntry{"4T", "AGFSR", decodeLabel4tPosition},
    DecoderEntry{"4T", "ETA", decodeLabel4tEta},
    DecoderEntry{"58", "", decodeLabel58Position},
    DecoderEntry{"80", "", decodeLabel80Report},
    DecoderEntry{"83", "001PR", decodeLabel83Position},
    DecoderEntry{"83", "", decodeLabel83Estimate},
    DecoderEntry{"8E", "", decodeLabel8eEta},
    DecoderEntry{"H2", "02E", decodeWindReport},
    DecoderEntry{"HX", "RA FMT LOCATION ", decodeLabelHxLocation},
    // Airline messages, frequency changes, media advisories.
    DecoderEntry{"5Z", "/TXT\r\n", decode5zText},
    DecoderEntry{"5Z", "/", decode5zMessage},
    DecoderEntry{":;", "", decodeFrequencyChange},
    DecoderEntry{"SA", "", decodeMediaAdvisory},
    // Condition monitoring reports with the flight's header in plain fields.
    DecoderEntry{"H1", "A", decodeAcmsSlashReport},
    DecoderEntry{"H1", "", decodeAcmsCommaReport},
    // ARINC 622 applications; an H1 text that is none of the FMC forms above.
    DecoderEntry{"H1 A6 AA B6 BA", "", decodeArinc622Text},
};

// label is one of the blank-separated patterns of labels.
bool labelMatches(std::string_view labels, std::string_view label) {
    if (label.size() != 2) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < labels.size(); i += 3) {
        const char first = labels[i];
        const char second = labels[i + 1];
        if ((first == '?' || first == label[0]) && (second == '?' || second == label[1])) {
            return true;
        }
    }
    return false;
}

// The texts whose body is unwrapped from the FMC's prefixes and checksum.
bool isFmcLabel(std::string_view label) {
    return label == "H1";
}

void markChecksum(DecodedRecord& record, const FmcText& fmc) {
    record.checksum = fmc.checksum;
    record.checksumAlgorithm = fmc.algorithm;
    if (fmc.checksum == ChecksumState::Failed && record.partialReason.empty()) {
        record.partialReason = "checksum does not match: the text may be damaged; its last field is left out";
    }
}

// Runs the matching rows in order (only those reading an FMC text when fmcOnly); touched says
// whether a row has written to record before.
bool decodeByRows(const DecodeInput& input, const FmcText& fmc, DecodedRecord& record, bool& touched,
                  bool fmcOnly) {
    for (const DecoderEntry& entry : kDecoders) {
        if ((fmcOnly && !entry.fmcChecksum) || !labelMatches(entry.labels, input.label) ||
            input.body.substr(0, entry.prefix.size()) != entry.prefix) {
            continue;
        }
        if (touched) {
            record = DecodedRecord{};
        }
        touched = true;
        if (entry.decode(input, record)) {
            record.sublabel = input.sublabel;
            if (entry.fmcChecksum) {
                markChecksum(record, fmc);
            }
            return true;
        }
    }
    return false;
}

bool runEntries(const ReferenceTables& tables, std::string_view label, std::string_view data,
                DecodedRecord& record, const BlockContext& block, bool fmcOnly) {
    std::string storage;
    DecodeInput input{tables, label, data, data, {}, block};
    FmcText fmc;
    if (isFmcLabel(label)) {
        fmc = unwrapFmcText(data, storage);
        input.body = fmc.body;
        input.sublabel = fmc.sublabel;
    }
    bool touched = false;
    if (decodeByRows(input, fmc, record, touched, fmcOnly)) {
        return true;
    }
    // Texts of other labels may come with the downlink's message number and flight ahead of the
    // content: the content is read again without them, and the flight kept.
    const auto header = isFmcLabel(label) ? std::nullopt : splitDownlinkHeader(data);
    if (!header) {
        return false;
    }
    input.data = header->content;
    input.body = header->content;
    if (!decodeByRows(input, fmc, record, touched, fmcOnly)) {
        return false;
    }
    if (record.flight.empty()) {
        record.flight = header->flight;
    }
    return true;
}

// An FMC text (fmc_text.h) under a label other than "H1": read by the "H1" entries of the FMC.
bool decodeFmcTextOfOtherLabel(const DecodeInput& input, DecodedRecord& record) {
    return runEntries(input.tables, "H1", input.data, record, input.block, true);
}

} // namespace

bool registryHasLabel(std::string_view label) {
    for (const DecoderEntry& entry : kDecoders) {
        if (labelMatches(entry.labels, label)) {
            return true;
        }
    }
    return false;
}

bool decodeByRegistry(const ReferenceTables& tables, std::string_view label, std::string_view data,
                      DecodedRecord& record, const BlockContext& block) {
    return runEntries(tables, label, data, record, block, false);
}

} // namespace acars::decoders
