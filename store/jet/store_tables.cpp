#include "store/jet/store_tables.h"

namespace store {

namespace {

using jet::ColumnPlan;
using jet::ColumnType;

// A Text column of `size` characters; size 0 gives Jet's default of 255. Columns are required
// unless created nullable, as the provider makes them.
ColumnPlan text(const std::string& name, std::uint16_t size, bool nullable = false) {
    ColumnPlan c;
    c.name = name;
    c.type = ColumnType::Text;
    c.size = size;
    c.nullable = nullable;
    return c;
}

ColumnPlan integer(const std::string& name, bool nullable = false) {
    ColumnPlan c;
    c.name = name;
    c.type = ColumnType::Int32;
    c.nullable = nullable;
    return c;
}

ColumnPlan num(const std::string& description) {
    ColumnPlan c = integer("Num");
    c.autoNumber = true;
    c.description = description;
    return c;
}

jet::IndexPlan primaryKey(const std::string& column) {
    return jet::IndexPlan{column, {column}, true, true};
}

} // namespace

std::vector<jet::TablePlan> jetStoreTables() {
    jet::TablePlan labels;
    labels.name = "Labels";
    labels.columns = {num("Labels"), text("Label", 2, true), text("SMI", 3), text("Descr", 0)};
    labels.indexes = {primaryKey("Label")};

    jet::TablePlan codes;
    codes.name = "Codes";
    codes.columns = {num(""), text("Code", 2, true), text("Descr", 0)};
    codes.indexes = {primaryKey("Code")};

    jet::TablePlan countries;
    countries.name = "Countries";
    countries.columns = {num("ID"), integer("ID", true), text("Country", 0)};
    countries.indexes = {primaryKey("ID")};

    jet::TablePlan airports;
    airports.name = "Airports";
    airports.columns = {num("ID"), text("Airport", 0), integer("ID", true), text("Descr", 0)};

    // Data is long text (a memo), so that no message is refused for its length.
    jet::TablePlan planes;
    planes.name = "Planes";
    planes.growing = true;
    ColumnPlan data;
    data.name = "Data";
    data.type = ColumnType::Memo;
    data.nullable = true;
    planes.columns = {text("Date", 6),    text("Hour", 10),  text("Mode", 2),
                      text("Address", 7), text("Flight", 6), text("Label", 2),
                      text("Bloc", 1),    text("MSN", 4),    data};

    return {labels, codes, countries, airports, planes};
}

} // namespace store
