#include "store/jet/engine/jet_engine.h"

#include "store/jet/engine/system_catalog.h"

#include <algorithm>

namespace store::jet {

namespace {

// The table is remembered as sound only when the operation ends well; whatever else happens
// (an error, a write failing half-way) makes the next writer check it again.
class VerifiedGuard {
public:
    explicit VerifiedGuard(JetFile& file) : m_file(file) {}
    ~VerifiedGuard() {
        if (!m_kept) {
            m_file.forgetVerified();
        }
    }
    VerifiedGuard(const VerifiedGuard&) = delete;
    VerifiedGuard& operator=(const VerifiedGuard&) = delete;
    void keep(const TableDef& def) {
        m_file.rememberVerified(def);
        m_kept = true;
    }

private:
    JetFile& m_file;
    bool m_kept = false;
};

} // namespace

void JetCatalog::create(const std::string& path) {
    createSystemCatalog(path);
}

void JetCatalog::appendTables(const std::string& path, const std::vector<TablePlan>& tables) {
    JetFile file(path, OpenMode::ReadWrite);
    appendUserTables(file, tables);
}

JetConnection::JetConnection(const std::string& path, Access access, const LockWait& lockWait)
    : m_file(path, access == Access::Read ? OpenMode::Read : OpenMode::ReadWrite, lockWait) {}

std::vector<bool> JetConnection::insert(const std::string& table, const std::vector<std::string>& columns,
                                        std::vector<ValueRow> rows) {
    VerifiedGuard guard(m_file);
    TableDef def = m_file.readTable(m_file.findTable(table));
    m_file.prepareForWriting(def);
    std::vector<std::uint16_t> positions;
    for (const std::string& name : columns) {
        const ColumnDef* c = def.column(name);
        if (c == nullptr) {
            throw JetError(JetErrorKind::Refused, "table " + table + " has no column " + name);
        }
        positions.push_back(c->number);
    }
    std::vector<ValueRow> full;
    full.reserve(rows.size());
    for (ValueRow& given : rows) {
        ValueRow row(def.columns.size());
        for (std::size_t i = 0; i < positions.size() && i < given.size(); ++i) {
            row[positions[i]] = std::move(given[i]);
        }
        full.push_back(std::move(row));
    }
    rows.clear();
    const auto placed = m_file.insertRows(def, std::move(full));
    try {
        if (!def.indexes.empty()) {
            m_file.rebuildIndexes(def);
        }
        m_file.commitNewPages();
        if (m_file.lastFailure().empty()) {
            guard.keep(def);
        }
    } catch (const JetError&) {
        // Rows already in the table stay in and are reported stored; without any, the failure
        // is the answer.
        if (std::none_of(placed.begin(), placed.end(), [](const auto& p) { return p.has_value(); })) {
            throw;
        }
    }
    std::vector<bool> stored;
    for (const auto& p : placed) {
        stored.push_back(p.has_value());
    }
    return stored;
}

Recordset JetConnection::select(const std::string& table, bool checked) {
    const TableDef def = m_file.readTable(m_file.findTable(table));
    if (checked) {
        m_file.checkTable(def);
    }
    Recordset result;
    for (const ColumnDef& c : def.columns) {
        result.fields.push_back(c.name);
    }
    result.rows = m_file.readAll(def);
    return result;
}

Recordset JetConnection::selectAll(const std::string& table) {
    return select(table, true);
}

Recordset JetConnection::selectAllUnchecked(const std::string& table) {
    return select(table, false);
}

namespace {

// The columns named, as a mask by column number; empty when none are named.
std::vector<bool> columnMask(const TableDef& def, const std::vector<std::string>& names) {
    std::vector<bool> mask;
    if (names.empty()) {
        return mask;
    }
    mask.assign(def.columns.size(), false);
    for (const std::string& name : names) {
        const ColumnDef* c = def.column(name);
        if (c == nullptr) {
            throw JetError(JetErrorKind::Corrupt, "the table has no column " + name);
        }
        mask[c->number] = true;
    }
    return mask;
}

} // namespace

Selection JetConnection::selectWhere(const std::string& table, const std::vector<std::string>& judgedBy,
                                     const std::function<bool(const Recordset&, const ValueRow&)>& match) {
    const TableDef def = m_file.readTable(m_file.findTable(table));
    const std::vector<bool> wanted = columnMask(def, judgedBy);
    Selection out;
    for (const ColumnDef& c : def.columns) {
        out.records.fields.push_back(c.name);
    }
    out.damagedPages = m_file.scanTolerant(
        def,
        [&](RowRef, ByteSpan bytes) {
            try {
                if (!match(out.records, decodeColumns(def, bytes, m_file, false, wanted))) {
                    return;
                }
                out.records.rows.push_back(decodeRow(def, bytes, m_file, true));
            } catch (const JetError& e) {
                if (e.kind() == JetErrorKind::Io) {
                    throw;
                }
                if (out.damagedPages == 0 && out.unreadableRows == 0 && out.firstProblem.empty()) {
                    out.firstProblem = e.what();
                }
                ++out.unreadableRows;
            }
        },
        out.firstProblem);
    return out;
}

std::size_t JetConnection::deleteWhere(const std::string& table,
                                       const std::function<bool(const Recordset&, const ValueRow&)>& match) {
    return deleteWhere(table, {}, match);
}

std::size_t JetConnection::deleteWhere(const std::string& table, const std::vector<std::string>& judgedBy,
                                       const std::function<bool(const Recordset&, const ValueRow&)>& match) {
    VerifiedGuard guard(m_file);
    TableDef def = m_file.readTable(m_file.findTable(table));
    m_file.prepareForWriting(def);
    const std::vector<bool> wanted = columnMask(def, judgedBy);
    Recordset shape;
    for (const ColumnDef& c : def.columns) {
        shape.fields.push_back(c.name);
    }
    const std::size_t deleted = m_file.deleteRows(
        def, [&](ByteSpan bytes) { return match(shape, decodeColumns(def, bytes, m_file, false, wanted)); });
    if (deleted > 0 && !def.indexes.empty()) {
        m_file.rebuildIndexes(def);
    }
    m_file.commitNewPages();
    guard.keep(def);
    return deleted;
}

} // namespace store::jet
