#pragma once
// The store cases' look into a Jet store: rows counted by mdbtools (the rows mdb-export prints,
// which must agree with mdb-count and come with nothing on stderr), and a table emptied through
// the Jet engine itself, as no other program here writes Jet files.

#include "tests/store/store_cases.h"

namespace jettest {

class JetProbe final : public storetest::StoreFileProbe {
public:
    int rowCount(const std::string& fileName, const std::string& table) override;
    void clearTable(const std::string& fileName, const std::string& table) override;
};

} // namespace jettest
