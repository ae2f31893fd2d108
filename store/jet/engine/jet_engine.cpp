#include "store/jet/engine/jet_engine.h"

#include "store/jet/engine/system_catalog.h"

namespace store::jet {

void JetCatalog::create(const std::string& path) {
    createSystemCatalog(path);
}

void JetCatalog::appendTables(const std::string& path, const std::vector<TablePlan>& tables) {
    JetFile file(path, OpenMode::ReadWrite);
    appendUserTables(file, tables);
}

JetConnection::JetConnection(const std::string& path, Access access)
    : m_file(path, access == Access::Read ? OpenMode::Read : OpenMode::ReadWrite) {}

std::vector<bool> JetConnection::insert(const std::string& table, const std::vector<std::string>& columns,
                                        const std::vector<ValueRow>& rows) {
    TableDef def = m_file.readTable(m_file.findTable(table));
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
    for (const ValueRow& given : rows) {
        ValueRow row(def.columns.size());
        for (std::size_t i = 0; i < positions.size() && i < given.size(); ++i) {
            row[positions[i]] = given[i];
        }
        full.push_back(std::move(row));
    }
    const auto placed = m_file.insertRows(def, full);
    if (!def.indexes.empty()) {
        m_file.rebuildIndexes(def);
    }
    m_file.commitNewPages();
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

std::size_t JetConnection::deleteWhere(const std::string& table,
                                       const std::function<bool(const Recordset&, const ValueRow&)>& match) {
    TableDef def = m_file.readTable(m_file.findTable(table));
    Recordset shape;
    for (const ColumnDef& c : def.columns) {
        shape.fields.push_back(c.name);
    }
    const std::size_t deleted =
        m_file.deleteRows(def, [&](const ValueRow& row) { return match(shape, row); });
    if (deleted > 0 && !def.indexes.empty()) {
        m_file.rebuildIndexes(def);
    }
    m_file.commitNewPages();
    return deleted;
}

} // namespace store::jet
