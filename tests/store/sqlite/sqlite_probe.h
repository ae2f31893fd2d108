#pragma once
// Plain SQL on a store file through the sqlite3 C library, as another tool would read or change
// it; independent of the back end under test. Every failure fails the calling test.

#include "tests/store/store_cases.h"

#include <string>
#include <vector>

namespace storetest {

// Runs statements that return no rows.
void sqlExecute(const std::string& fileName, const std::string& sql);
// The first column of every result row, as text (NULL as "<null>").
std::vector<std::string> sqlColumn(const std::string& fileName, const std::string& sql);
std::string sqlText(const std::string& fileName, const std::string& sql);

class SqliteProbe final : public StoreFileProbe {
public:
    int rowCount(const std::string& fileName, const std::string& table) override;
    void clearTable(const std::string& fileName, const std::string& table) override;
};

} // namespace storetest
