#pragma once
// One open Jet 4.0 file and the operations on its tables: reading definitions and rows, creating
// a table, appending rows (with their long values), deleting rows, and rebuilding indexes.
//
// Crash safety rests on the order of writes: a new page (data, long value, index, usage map) is
// written and synced before anything links it (a usage map bit, a pointer, a table definition);
// only then is it marked used on page 1, linked, and the table's row count raised. A crash
// therefore leaves at worst an unlinked page, or a row count apart from the rows (an insert or a
// delete cut short between its rows and its count); `checkTable` reports the latter, and
// `prepareForWriting`, which runs before every insert and delete, repairs it.

#include "store/jet/engine/data_page.h"
#include "store/jet/engine/header_page.h"
#include "store/jet/engine/row_codec.h"
#include "store/jet/engine/table_plan.h"
#include "store/lock_wait.h"

#include <functional>
#include <memory>
#include <optional>

namespace store::jet {

inline constexpr std::uint32_t kCatalogPage = 2; // MSysObjects' definition, fixed by the format
inline constexpr MapRef kGlobalUsageMap{1, 0};   // page 1, row 0: the free pages of the file

struct RowRef {
    std::uint32_t page = 0;
    std::uint8_t row = 0;
};

class JetFile final : public PageStore {
public:
    // Opens an existing file and checks its header; a file cut short inside a page is reported
    // as JetError(Torn) when read, and its unlinked tail dropped when opened for writing.
    JetFile(const std::string& path, OpenMode mode, const LockWait& lockWait = {});
    // A new file holding pages 0 (header) and 1 (global usage map) only; the catalog follows.
    static std::unique_ptr<JetFile> createNew(const std::string& path, double created);

    void readPage(std::uint32_t pageNumber, Page& page) override;
    void writePage(std::uint32_t pageNumber, const Page& page) override;
    std::uint32_t reservePage() override;
    // Syncs the pages written since the last call and marks the reserved ones used on page 1.
    void commitNewPages();

    std::uint32_t pageCount() const { return m_file->pageCount(); }
    const HeaderInfo& header() const { return m_header; }

    TableDef readTable(std::uint32_t tableDefPage);
    // The definition page of the user or system table called `name` (exact name), from the
    // catalog. Throws JetError(NotFound).
    std::uint32_t findTable(const std::string& name);

    TableDef createTable(const TablePlan& plan);

    // Each live row of the table in page order, then row order; checks every page on the way.
    void scan(const TableDef& def, const std::function<void(RowRef, ByteSpan)>& visit);
    std::vector<ValueRow> readAll(const TableDef& def);
    // Throws JetError(Torn) when the definition's row count differs from the live rows found.
    void checkTable(const TableDef& def);
    // Before a table is written to: refuses (JetError Torn or Corrupt) a file whose free page map
    // is unreadable, whose table names pages past its end (a file cut short) or whose data pages
    // are damaged, and sets the row count to the live rows found (a crash between a write of rows
    // and of the count leaves them apart).
    void prepareForWriting(TableDef& def);
    // After an insert or delete that ended well: the next prepareForWriting of this table in this
    // process may skip its scan of the data pages while the file's stamp is unchanged. Any
    // failure forgets it (forgetVerified), so the scan runs again.
    void rememberVerified(const TableDef& def);
    void forgetVerified();
    // The cheap part of it: the free page map readable, every page the table's maps name inside
    // the file.
    void checkWithinFile(const TableDef& def);
    // Like scan, but a damaged data page (or a moved row's page) is skipped: returns how many were
    // skipped and keeps the first one's reason in `firstProblem`.
    std::size_t scanTolerant(const TableDef& def, const std::function<void(RowRef, ByteSpan)>& visit,
                             std::string& firstProblem);

    // Appends rows; a refused row (wrong kind of value, too long, a duplicate or null key) is
    // skipped and gives no RowRef. Rows go on the table's last page while it has room, then on
    // new pages. Autonumber columns given null are numbered.
    // A write that fails after a row is in the table (linked on a written page) does not undo
    // it: the row is reported placed, the failure kept in lastFailure(), and the row count
    // repaired by the next prepareForWriting. Rows not in the table when a write fails are
    // reported by the error.
    std::vector<std::optional<RowRef>> insertRows(TableDef& def, std::vector<ValueRow> rows);
    const std::string& lastFailure() const { return m_lastFailure; }
    // Deletes the rows `match` picks (given the row's bytes) with their long values, sets the row
    // count to the live rows left, and lists the pages with freed room in the free space maps.
    // Returns the number deleted.
    std::size_t deleteRows(TableDef& def, const std::function<bool(ByteSpan)>& match);
    // Rebuilds every index of the table from its rows, writing new index pages before linking
    // them and freeing the old ones afterwards.
    void rebuildIndexes(TableDef& def);

private:
    // scan and scanTolerant: every live row of the table's data pages, a moved row read where it
    // went. Without `damaged` the first damage ends the walk (JetError); with it, each damaged page
    // or moved row is handed to it and skipped.
    void walkRows(const TableDef& def, const std::function<void(RowRef, ByteSpan)>& visit,
                  const std::function<void(const JetError&)>& damaged);
    JetFile(std::unique_ptr<PageFile> file);
    void writeCounts(const TableDef& def);
    void replaceMapRow(MapRef ref, const Bytes& row);
    void checkUnique(const TableDef& def, std::vector<std::vector<Bytes>>& keys);
    bool rowIsLinked(const TableDef& def, RowRef ref);

    std::unique_ptr<PageFile> m_file;
    HeaderInfo m_header;
    std::uint32_t m_nextPage = 0;
    std::vector<std::uint32_t> m_reserved;
    bool m_unsynced = false;
    std::string m_lastFailure;
};

// Current time as an OLE date (days since 1899-12-30, UTC).
double oleDateNow();

} // namespace store::jet
