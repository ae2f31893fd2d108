#pragma once
// The compiled-in reference data: the rows that FillReferenceTables copies into the process-wide
// tables. Plain views over constant storage, so the data costs nothing until it is copied.

#include <span>
#include <string_view>

namespace store::builtin {

struct LabelEntry {
    std::string_view label;
    std::string_view description;
    std::string_view smi; // three letters or empty
};

struct CodeEntry {
    std::string_view code;
    std::string_view description;
};

struct AirportEntry {
    std::string_view icao;
    std::string_view countryId; // decimal text, an index into countries()
    std::string_view name;
};

std::span<const std::string_view> countries();
std::span<const LabelEntry> labels();
std::span<const CodeEntry> codes();
std::span<const AirportEntry> airports();

} // namespace store::builtin
