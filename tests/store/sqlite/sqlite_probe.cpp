#include "tests/store/sqlite/sqlite_probe.h"

#include <QTest>
#include <sqlite3.h>

namespace storetest {

namespace {

// A connection that never creates a file: the probe only looks at stores that exist.
class ProbeConnection {
public:
    explicit ProbeConnection(const std::string& fileName) {
        if (sqlite3_open_v2(fileName.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            QFAIL(("probe cannot open " + fileName).c_str());
        }
    }
    ~ProbeConnection() { sqlite3_close(m_db); }
    ProbeConnection(const ProbeConnection&) = delete;
    ProbeConnection& operator=(const ProbeConnection&) = delete;
    sqlite3* db() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

} // namespace

void sqlExecute(const std::string& fileName, const std::string& sql) {
    ProbeConnection connection(fileName);
    char* error = nullptr;
    if (sqlite3_exec(connection.db(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = sql + ": " + (error != nullptr ? error : "?");
        sqlite3_free(error);
        QFAIL(text.c_str());
    }
}

std::vector<std::string> sqlColumn(const std::string& fileName, const std::string& sql) {
    std::vector<std::string> values;
    ProbeConnection connection(fileName);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.db(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        const std::string text = sql + ": " + sqlite3_errmsg(connection.db());
        sqlite3_finalize(statement);
        [&] { QFAIL(text.c_str()); }();
        return values;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        values.emplace_back(text != nullptr
                                ? std::string(reinterpret_cast<const char*>(text),
                                              static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)))
                                : std::string("<null>"));
    }
    sqlite3_finalize(statement);
    return values;
}

std::string sqlText(const std::string& fileName, const std::string& sql) {
    const std::vector<std::string> values = sqlColumn(fileName, sql);
    return values.empty() ? std::string("<no row>") : values.front();
}

int SqliteProbe::rowCount(const std::string& fileName, const std::string& table) {
    bool ok = false;
    const int count =
        QByteArray::fromStdString(sqlText(fileName, "SELECT count(*) FROM " + table + ";")).toInt(&ok);
    return ok ? count : -1;
}

void SqliteProbe::clearTable(const std::string& fileName, const std::string& table) {
    sqlExecute(fileName, "DELETE FROM " + table + ";");
}

} // namespace storetest
