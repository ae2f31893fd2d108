#pragma once
// DatabaseSql: the message store in an SQLite database file (".db"). Every operation opens the
// file, does its work and closes it again; nothing is held between calls. Only the create step
// may make a file: every other operation opens an existing file and fails when it is missing.
//
// Texts are stored as UTF-8 and converted from and to the card's Latin-1 bytes here. Every value
// that comes from a message, an address or a reference table is bound as a statement parameter.

#include "store/lock_wait.h"
#include "store/store_backend.h"

#include <chrono>

namespace store {

class DatabaseSql final : public StoreBackend {
public:
    // How long an operation waits for another process (an SQLite tool reading the store, say)
    // to release its lock before giving up; short enough not to freeze the window for long.
    static constexpr std::chrono::milliseconds kDefaultBusyTimeout = LockWait::kDefaultLimit;

    explicit DatabaseSql(std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout);
    explicit DatabaseSql(const LockWait& lockWait);

    // Throw StoreError; a failing row ends the filling of a new store.
    void CreateFile(const std::string& fileName) override;
    void CreateTables(const std::string& fileName) override;
    void InitTables(const std::string& fileName, const acars::ReferenceTables& tables) override;
    // Replaces the label, code and country tables with the stored ones, or with the built-in
    // tables when one of the three stored tables is empty. Throws StoreError when the file cannot
    // be read, is not a store, holds a table of more than acars::kMaxTableRows rows or a country ID
    // outside the stored table; the in-memory tables are then left as they were.
    void LoadTables(const std::string& fileName, acars::ReferenceTables& tables) override;

    std::optional<std::string> InsertMessage(const std::string& fileName, const PlaneRow& row) override;
    std::string ReadHistory(const std::string& fileName, const std::string& address,
                            const std::string& today) override;
    std::optional<std::vector<PlaneRow>> ReadHistoryRows(const std::string& fileName,
                                                         const std::string& address,
                                                         const std::string& today) override;
    void DeleteAircraft(const std::string& fileName, const std::string& address) override;
    std::optional<bool> HoldsMessage(const std::string& fileName, const PlaneRow& row) override;

private:
    LockWait m_busyTimeout;
};

} // namespace store
