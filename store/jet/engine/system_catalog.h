#pragma once
// Jet's own tables and the rows that make a file a database: MSysObjects (the catalog, on page 2,
// indexed on Id and on ParentId + Name), MSysACEs (permissions, indexed on ObjectId),
// MSysQueries and MSysRelationships (empty), the container rows "Tables", "Databases" and
// "Relationships", and the database object "MSysDb". Every table added later gets its catalog
// row under "Tables" and permission rows copied from that container's.

#include "store/jet/engine/jet_file.h"
#include "store/jet/engine/property_block.h"

namespace store::jet {

// Creates a new file with the system tables; fails when the name exists.
void createSystemCatalog(const std::string& path);
// Creates user tables in an open file: definitions, catalog rows with their properties (column
// descriptions, "Required" for columns that are not nullable), permission rows, and the catalog
// indexes rebuilt once for all of them.
void appendUserTables(JetFile& file, const std::vector<TablePlan>& plans);
// The properties of a table as `appendUserTables` writes them (empty when it has none).
Bytes tableProperties(const TablePlan& plan);

} // namespace store::jet
