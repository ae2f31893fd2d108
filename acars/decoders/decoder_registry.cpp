#include "acars/decoders/decoder_registry.h"

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/fmc_text.h"

#include <array>
#include <string>

namespace acars::decoders {

namespace {

// Which decoder reads which content. Rows are tried in order; a decoder that refuses the content
// hands it to the next matching row, so a specific form comes before a general one of the same
// label.
//
// To add a family: write its decoder in a file of its own in this folder (one DecodeFunction,
// with the format written out in the file's opening comment), declare it in decoder_families.h
// and add one row here with its labels and the start of its content.
constexpr std::array kDecoders{
    // Flight management computer.
    DecoderEntry{"H1", "POS", decodeFmcPosition},
    DecoderEntry{"H1", "PRG/", decodeFmcProgress},
    DecoderEntry{"H1", "PER/", decodeFmcPerformance},
    DecoderEntry{"H1", "FPN/", decodeFmcFlightPlan},
    DecoderEntry{"H1", "REQPOS", decodeFmcPositionRequest},
    // Out/off/on/in and position reports of the numbered labels.
    DecoderEntry{"10", "POS", decodeLabel10Position},
    DecoderEntry{"22", "OFF02\r\n", decodeOffList},
    DecoderEntry{"10 11 12 13 14 22", "", decodeOooiReport},
    DecoderEntry{"15", "(2", decodeLabel15Paren},
    DecoderEntry{"15", "FST01", decodeLabel15Fst},
    DecoderEntry{"16", "", decodeLabel16Position},
    DecoderEntry{"21", "POS", decodeLabel21Position},
    DecoderEntry{"44", "", decodeLabel44Report},
    DecoderEntry{"Q?", "", decodeQLabel},
    // Airline messages, frequency changes, media advisories.
    DecoderEntry{"5Z", "/TXT\r\n", decode5zText},
    DecoderEntry{"5Z", "/", decode5zMessage},
    DecoderEntry{":;", "", decodeFrequencyChange},
    DecoderEntry{"SA", "", decodeMediaAdvisory},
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
                      DecodedRecord& record) {
    std::string storage;
    DecodeInput input{tables, label, data, data, {}};
    if (isFmcLabel(label)) {
        const FmcText text = unwrapFmcText(data, storage);
        input.body = text.body;
        input.sublabel = text.sublabel;
    }
    bool touched = false;
    for (const DecoderEntry& entry : kDecoders) {
        if (!labelMatches(entry.labels, label) || input.body.substr(0, entry.prefix.size()) != entry.prefix) {
            continue;
        }
        if (touched) {
            record = DecodedRecord{};
        }
        touched = true;
        if (entry.decode(input, record)) {
            record.sublabel = input.sublabel;
            return true;
        }
    }
    return false;
}

} // namespace acars::decoders
