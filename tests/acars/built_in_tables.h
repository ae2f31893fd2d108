#pragma once
// The program's built-in reference tables, as start-up fills them, optionally with the lookup
// indexes built as opening a store does.

#include "acars/reference_lookup.h"
#include "store/reference/reference_data.h"

namespace acars::testing {

inline ReferenceTables builtInTables(bool indexed) {
    ReferenceTables tables;
    store::FillReferenceTables(tables);
    if (indexed) {
        BuildLookupIndexes(tables);
    }
    return tables;
}

} // namespace acars::testing
