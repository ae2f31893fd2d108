#include "tests/store/jet/jet_probe.h"

#include "store/jet/engine/jet_engine.h"
#include "tests/store/jet/mdb_tools.h"

#include <QtGlobal>

namespace jettest {

int JetProbe::rowCount(const std::string& fileName, const std::string& table) {
    const ExportedTable exported = exportTable(fileName, table);
    const int counted = countRows(fileName, table);
    if (!exported.ok || !exported.err.isEmpty() || counted != exported.rows.size()) {
        qWarning("mdbtools on %s: export ok %d, %lld rows, mdb-count %d, stderr: %s", table.c_str(),
                 exported.ok, static_cast<long long>(exported.rows.size()), counted,
                 exported.err.constData());
        return -1;
    }
    return counted;
}

void JetProbe::clearTable(const std::string& fileName, const std::string& table) {
    store::jet::JetConnection db(fileName, store::jet::JetConnection::Access::Write);
    db.deleteWhere(table, [](const store::jet::Recordset&, const store::jet::ValueRow&) { return true; });
}

} // namespace jettest
