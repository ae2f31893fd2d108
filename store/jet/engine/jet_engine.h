#pragma once
// The engine's face to the store: the operations a Jet provider's catalog and connection objects
// offer, as the Jet back end uses them. Each object opens the file for itself and releases it
// when it goes; nothing stays open between operations.
//
//   JetCatalog::create        a new, empty database (engine type Jet 4.0)
//   JetCatalog::appendTables  tables with their columns, properties and keys
//   JetConnection             insert rows naming their columns, read a table's rows in
//                             stored order, delete the rows a predicate picks

#include "store/jet/engine/jet_file.h"

#include <functional>

namespace store::jet {

class JetCatalog {
public:
    static void create(const std::string& path);
    static void appendTables(const std::string& path, const std::vector<TablePlan>& tables);
};

struct Recordset {
    std::vector<std::string> fields; // column names in position order
    std::vector<ValueRow> rows;      // in the order the table stores them
};

// Rows picked from a table whose damaged parts were skipped: how many data pages and rows were
// left out, and why the first was.
struct Selection {
    Recordset records;
    std::size_t damagedPages = 0;
    std::size_t unreadableRows = 0;
    std::string firstProblem;
};

class JetConnection {
public:
    enum class Access { Read, Write };
    JetConnection(const std::string& path, Access access, const LockWait& lockWait = {});

    // Before anything is written, checks the table as deleteWhere does. Inserts rows that give values for the
    // named columns (the others are null, or numbered when they are autonumber columns). Returns, per row,
    // whether it was stored; a row is refused for a value of the wrong kind, too long for its column, or a
    // duplicate or null key. Indexes are rebuilt once after the rows are in. The rows are taken over: a value
    // of megabytes is moved along, never copied.
    std::vector<bool> insert(const std::string& table, const std::vector<std::string>& columns,
                             std::vector<ValueRow> rows);
    // Every row of the table, after checking the table's pages and its row count.
    Recordset selectAll(const std::string& table);
    // Like selectAll, without the row count check, for tables appended to at run time.
    Recordset selectAllUnchecked(const std::string& table);
    // The rows `match` picks, judged on the row with only the columns named in `judgedBy`
    // decoded (the others null; long values are never read for it); only the picked rows are
    // read whole. A damaged data page costs the rows on it, a damaged long value the row it
    // belongs to; both are counted, not raised.
    Selection selectWhere(const std::string& table, const std::vector<std::string>& judgedBy,
                          const std::function<bool(const Recordset&, const ValueRow&)>& match);
    // Before anything is written: refuses a file cut short or damaged in the table (JetError) and
    // repairs its row count (JetFile::prepareForWriting). Then deletes the rows `match` picks.
    // `judgedBy` as for selectWhere (empty: every column but the long ones).
    std::size_t deleteWhere(const std::string& table, const std::vector<std::string>& judgedBy,
                            const std::function<bool(const Recordset&, const ValueRow&)>& match);
    std::size_t deleteWhere(const std::string& table,
                            const std::function<bool(const Recordset&, const ValueRow&)>& match);

private:
    Recordset select(const std::string& table, bool checked);
    JetFile m_file;
};

} // namespace store::jet
