#include "store/reference/reference_data.h"

#include "store/reference/builtin_tables.h"

#include <span>
#include <string>

namespace store {

namespace {

// A table is replaced whole: the earlier rows are dropped, then every built-in row is copied.
template <typename Row, typename Entry, typename MakeRow>
void replaceTable(std::vector<Row>& table, std::span<const Entry> entries, MakeRow makeRow) {
    table.clear();
    table.reserve(entries.size());
    for (const Entry& entry : entries) {
        table.push_back(makeRow(entry));
    }
}

std::string text(std::string_view view) {
    return std::string(view);
}

} // namespace

void FillReferenceTables(acars::ReferenceTables& tables) {
    replaceTable(tables.countries, builtin::countries(), text);
    replaceTable(tables.airports, builtin::airports(), [](const builtin::AirportEntry& e) {
        return acars::AirportRow{text(e.icao), text(e.countryId), text(e.name)};
    });
    replaceTable(tables.labels, builtin::labels(), [](const builtin::LabelEntry& e) {
        return acars::LabelRow{text(e.label), text(e.description), text(e.smi)};
    });
    replaceTable(tables.codes, builtin::codes(), [](const builtin::CodeEntry& e) {
        return acars::CodeRow{text(e.code), text(e.description)};
    });
}

acars::ReferenceTables& referenceTables() {
    static acars::ReferenceTables tables;
    return tables;
}

} // namespace store
