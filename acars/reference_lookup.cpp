/*
 * Answers lookups against the reference tables: label and "H1" code descriptions through sorted
 * two-character key indexes, and airports by ICAO code through a per-first-letter index of row
 * ranges. BuildLookupIndexes must run after the tables are filled, and each index records which
 * vector it was built over. describe checks that record and falls back to a linear scan when it no
 * longer matches. FindAirport binary-searches a letter's run only when every run was found sorted,
 * and otherwise scans the run.
 */
#include "acars/reference_lookup.h"

#include "acars/text_utils.h"

#include <algorithm>
#include <charconv>

namespace acars {

namespace {

// One slot per entry of the AirportIndex array, bounding the values slotOf may index.
constexpr int kSlotCount = static_cast<int>(std::tuple_size_v<AirportIndex>);
constexpr std::size_t kAirportNameWidth = 20;

// Slot of a code in the first-letter index: upper-cased first character minus "A". May lie
// outside 0..26 (digits, signs, bytes above 127).
int slotOf(std::string_view code) {
    // The code must be non-empty; both callers check this first.
    const auto first = static_cast<unsigned char>(text::upperAscii(code.front()));
    // For example, "eddf" gives 'E' - 'A' = 4, while "1ABC" gives 49 - 65 = -16 and is not
    // indexed.
    return static_cast<int>(first) - static_cast<int>('A');
}

// The country named by a decimal ID text; empty when the text is not a number or the table has
// no entry for it.
std::string_view countryName(const CountryTable& countries, std::string_view id) {
    std::size_t index = 0;
    const auto* end = id.data() + id.size();
    // The whole text must parse, so "12" gives row 12, while "12a", "-1" and "" give the empty
    // name.
    const auto [stop, error] = std::from_chars(id.data(), end, index);
    if (error != std::errc{} || stop != end || index >= countries.size()) {
        return {};
    }
    return countries[index];
}

std::uint16_t packedKey(char first, char second) {
    // The unsigned char casts stop bytes above 127 from sign-extending; "H1" packs to 72 * 256 +
    // 49 = 18481.
    return static_cast<std::uint16_t>((static_cast<unsigned char>(first) << 8) | static_cast<unsigned char>(second));
}

template <typename Row> KeyIndex buildKeyIndex(const std::vector<Row>& rows, std::string Row::*key) {
    KeyIndex index;
    // Rows beyond kMaxTableRows cannot be stored as 16-bit row numbers, so they are left out.
    const std::size_t indexed = std::min(rows.size(), kMaxTableRows);
    for (std::size_t row = 0; row < indexed; ++row) {
        const std::string& k = rows[row].*key;
        // Keys of any other length are never indexed; describe finds them by scanning.
        if (k.size() == 2) {
            index.keys.push_back({packedKey(k[0], k[1]), static_cast<std::int16_t>(row)});
        }
    }
    // By key, and for equal keys by row, so that the first of each key is the lowest row.
    std::stable_sort(index.keys.begin(), index.keys.end(),
                     [](const KeyRow& a, const KeyRow& b) { return a.key < b.key; });
    // After the stable sort, unique keeps the first and therefore lowest row of each duplicated
    // key.
    index.keys.erase(std::unique(index.keys.begin(), index.keys.end(),
                                 [](const KeyRow& a, const KeyRow& b) { return a.key == b.key; }),
                     index.keys.end());
    // The data pointer and size let describe tell when the vector has been reallocated or resized
    // since this build.
    index.table = rows.data();
    index.rows = rows.size();
    return index;
}

// The description of the first row whose key equals the wanted key exactly; empty for an empty
// key; prefix + key + " (not in list)" when no row holds it. Two-character keys are found through
// the index while it still describes the table; anything else by a scan.
template <typename Row>
std::string describe(const std::vector<Row>& rows, std::string Row::*key, const KeyIndex& index,
                     std::string_view wanted, std::string_view prefix) {
    if (wanted.empty()) {
        return {};
    }
    // A stale index is ignored rather than trusted, and the lookup falls back to the scan.
    const bool indexed = index.table == rows.data() && index.rows == rows.size() && index.rows <= kMaxTableRows;
    if (wanted.size() == 2 && indexed) {
        const std::uint16_t packed = packedKey(wanted[0], wanted[1]);
        const auto found = std::lower_bound(index.keys.begin(), index.keys.end(), packed,
                                            [](const KeyRow& entry, std::uint16_t k) { return entry.key < k; });
        // A miss in a valid index is final: every two-character key of the table is in it, so no
        // scan follows.
        if (found != index.keys.end() && found->key == packed) {
            return rows[static_cast<std::size_t>(found->row)].description;
        }
    } else {
        for (const Row& row : rows) {
            if (text::sameText(row.*key, wanted)) {
                return row.description;
            }
        }
    }
    // For example, label "ZZ" gives "ZZ (not in list)" and code "99" gives "#99 (not in list)".
    std::string fallback(prefix);
    fallback += wanted;
    fallback += " (not in list)";
    return fallback;
}

} // namespace

std::string LabelDescription(const ReferenceTables& tables, std::string_view label) {
    return describe(tables.labels, &LabelRow::label, tables.labelIndex, label, "");
}

std::string CodeDescription(const ReferenceTables& tables, std::string_view code) {
    return describe(tables.codes, &CodeRow::code, tables.codeIndex, code, "#");
}

void BuildLookupIndexes(ReferenceTables& tables) {
    tables.labelIndex = buildKeyIndex(tables.labels, &LabelRow::label);
    tables.codeIndex = buildKeyIndex(tables.codes, &CodeRow::code);
    AirportIndex& index = tables.airportIndex;
    for (AirportSlot& slot : index) {
        // Only first is reset; a slot's last is read only when its first is set.
        slot.first = -1;
    }
    // Row numbers are 16-bit in the index; rows past that range cannot be indexed.
    const std::size_t rows = std::min(tables.airports.size(), kMaxTableRows);
    int previous = -1;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string& code = tables.airports[row].icao;
        if (code.empty()) {
            continue;
        }
        // Rows with an empty or non-letter code are skipped without ending a run, so they fall
        // inside the surrounding range.
        const int slot = slotOf(code);
        if (slot < 0 || slot >= kSlotCount) {
            continue;
        }
        // With codes "EDDF", "EGLL", "KJFK", slot 4 gets rows 0 to 1 and slot 10 gets rows 2 to 2.
        // A letter that reappears after another letter gets its first overwritten, and only its
        // later run stays indexed.
        if (slot != previous) {
            index[static_cast<std::size_t>(slot)].first = static_cast<std::int16_t>(row);
            if (previous >= 0) {
                index[static_cast<std::size_t>(previous)].last = static_cast<std::int16_t>(row - 1);
            }
            previous = slot;
        }
    }
    if (previous >= 0) {
        index[static_cast<std::size_t>(previous)].last = static_cast<std::int16_t>(rows - 1);
    }
    // Binary search is allowed only if every run is ascending in byte order; one unsorted run
    // switches all lookups to scanning.
    tables.airportRunsSorted = true;
    for (const AirportSlot& slot : index) {
        if (slot.first < 0) {
            continue;
        }
        const auto begin = tables.airports.begin() + slot.first;
        const auto end = tables.airports.begin() + slot.last + 1;
        const bool ascending = std::is_sorted(
            begin, end, [](const AirportRow& a, const AirportRow& b) { return a.icao < b.icao; });
        if (!ascending) {
            tables.airportRunsSorted = false;
            break;
        }
    }
}

std::optional<AirportName> FindAirport(const ReferenceTables& tables, std::string_view code) {
    if (code.empty()) {
        return std::nullopt;
    }
    const int slot = slotOf(code);
    if (slot < 0 || slot >= kSlotCount) {
        return std::nullopt;
    }
    const AirportSlot& range = tables.airportIndex[static_cast<std::size_t>(slot)];
    if (range.first < 0) {
        return std::nullopt;
    }
    const auto& airports = tables.airports;
    const auto first = static_cast<std::size_t>(range.first);
    // A negative last cannot occur after a build, but it is treated as row 0 so that the loops
    // stay bounded.
    const auto last = range.last < 0 ? std::size_t{0} : static_cast<std::size_t>(range.last);
    const auto found = [&](const AirportRow& airport) -> std::optional<AirportName> {
        if (airport.name.empty()) {
            return std::nullopt;
        }
        return AirportName{airport.name, countryName(tables.countries, airport.countryId)};
    };
    // The bounds checks guard against tables changed since the build; otherwise the scan below,
    // which also checks the size, is used.
    if (tables.airportRunsSorted && first <= last && last < airports.size()) {
        const auto begin = airports.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = airports.begin() + static_cast<std::ptrdiff_t>(last) + 1;
        const auto it = std::lower_bound(
            begin, end, code, [](const AirportRow& row, std::string_view key) { return row.icao < key; });
        // lower_bound only finds the first row not below code, so equality still has to be
        // checked.
        if (it != end && text::sameText(it->icao, code)) {
            // A matching row without a name gives nullopt; no later row is tried.
            return found(*it);
        }
        return std::nullopt;
    }
    for (std::size_t row = first; row <= last && row < airports.size(); ++row) {
        if (text::sameText(airports[row].icao, code)) {
            return found(airports[row]);
        }
    }
    return std::nullopt;
}

void appendAirportName(std::string& out, const AirportName& airport) {
    out += airport.name;
    if (airport.name.size() < kAirportNameWidth) {
        // "Oslo" (4 characters) gets 16 blanks before the country.
        out.append(kAirportNameWidth - airport.name.size(), ' ');
    }
    out += airport.country;
}

void appendAirportForDisplay(std::string& out, const AirportName& airport) {
    out += airport.name;
    if (airport.name.size() < kAirportNameWidth) {
        out.append(kAirportNameWidth - airport.name.size(), ' ');
    } else if (!airport.country.empty()) {
        out += ' ';
    }
    out += airport.country;
}

bool appendAirportLookup(std::string& out, const ReferenceTables& tables, std::string_view code) {
    const auto airport = FindAirport(tables, code);
    if (!airport) {
        // On failure out is left untouched.
        return false;
    }
    appendAirportName(out, *airport);
    return true;
}

std::string AirportLookup(const ReferenceTables& tables, std::string_view code) {
    std::string result;
    appendAirportLookup(result, tables, code);
    return result;
}

} // namespace acars
