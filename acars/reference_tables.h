#pragma once
// The in-memory reference tables that name what an ACARS message carries: message labels, the
// codes of label "H1" contents, countries by ID and airports by ICAO code, plus the first-letter
// index over the airports and the key indexes of labels and codes. The tables are plain data; the
// built-in contents are filled in by the store module, which may also replace three of them with
// what a store file holds.
//
// Row numbers and counts are 16-bit signed in the stored form, so a table holds at most 32767 rows.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace acars {

inline constexpr std::size_t kMaxTableRows = 32767;

struct LabelRow {
    std::string label; // two characters, e.g. "H1" or "_ "
    std::string description;
    std::string smi; // three letters or empty
};

struct CodeRow {
    std::string code; // two characters following "#" in an "H1" content
    std::string description;
};

struct AirportRow {
    std::string icao;      // four upper-case letters
    std::string countryId; // decimal text, an index into the country table
    std::string name;
};

// First and last row of the airport table for one initial letter; first == -1 marks a letter
// without airports. Slots 0..25 are "A".."Z"; slot 26 exists and never receives rows.
struct AirportSlot {
    std::int16_t first = 0;
    std::int16_t last = 0;
};

using LabelTable = std::vector<LabelRow>;
using CodeTable = std::vector<CodeRow>;
using CountryTable = std::vector<std::string>; // entry N names the country whose ID is N
using AirportTable = std::vector<AirportRow>;
using AirportIndex = std::array<AirportSlot, 27>;

// The two-character keys of a table (labels, codes) in byte order, each with the first row that
// holds it; built over the table as it was then and used only while the table still has that size
// and storage (a table replaced later is searched row by row again).
struct KeyRow {
    std::uint16_t key = 0; // first byte high, second low
    std::int16_t row = 0;
};
struct KeyIndex {
    std::vector<KeyRow> keys;
    const void* table = nullptr;
    std::size_t rows = 0;
};

struct ReferenceTables {
    LabelTable labels;
    CodeTable codes;
    CountryTable countries;
    AirportTable airports;
    AirportIndex airportIndex{}; // every cell 0 until the first BuildLookupIndexes
    // Set by BuildLookupIndexes when the codes within every slot's rows ascend (byte order), so
    // that a lookup may search a slot by halves; the first of equal codes is still the one found.
    bool airportRunsSorted = false;
    KeyIndex labelIndex; // built by BuildLookupIndexes
    KeyIndex codeIndex;  // built by BuildLookupIndexes
};

} // namespace acars
