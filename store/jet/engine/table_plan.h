#pragma once
// A table as its creator describes it: the engine's form of a catalog's table with its columns,
// their properties and its keys. JetFile turns it into a table definition.

#include "store/jet/engine/table_def.h"

#include <string>
#include <vector>

namespace store::jet {

struct ColumnPlan {
    std::string name;
    ColumnType type = ColumnType::Text;
    std::uint16_t size = 0;  // Text: characters (0 gives 255); Binary: bytes
    bool autoNumber = false; // numbered by the engine from 1
    bool nullable = true;    // false: the column gets the property "Required"
    bool compressed = false; // Unicode compression of text
    std::uint8_t extraFlags = 0;
    std::string description; // property "Description", when not empty
};

struct IndexPlan {
    std::string name;
    std::vector<std::string> columns;
    bool primary = false;
    bool unique = false;
};

struct TablePlan {
    std::string name;
    bool system = false;
    // A table that grows after creation keeps its pages in reference usage maps, which reach the
    // whole file; the others use inline maps.
    bool growing = false;
    std::vector<ColumnPlan> columns;
    std::vector<IndexPlan> indexes;
};

} // namespace store::jet
