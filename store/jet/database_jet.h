#pragma once
// DatabaseJet: the message store in a Jet 4.0 database file (".mdb"), written and read by our
// own Jet engine (store/jet/engine), for systems without a Jet provider. Every operation opens
// the file, does its work and releases it; nothing is held between calls.
//
// Failures, per operation: CreateFile and CreateTables throw StoreError; InitTables skips each
// row that fails (and every row when the file cannot be opened); LoadTables falls back to the
// built-in tables on any error, and for a file that is not a sound store (unreadable, not Jet,
// cut short, damaged, without the store's tables) then throws StoreError naming the file and the
// reason, so that the program runs on without it. InsertMessage and DeleteAircraft refuse a file
// cut short or with a damaged page of Planes before writing anything, and repair a row count
// left apart from the rows by a crash; a message is reported stored exactly when it is in the
// table. ReadHistory skips damaged pages and unreadable memos (one report in `lastError` per
// read). `lastError` keeps the text of the last failure that was swallowed.
//
// Address and date compare as Jet compares text in the "General" sort order: without regard to
// case, and ignoring trailing blanks.

#include "store/lock_wait.h"
#include "store/store_backend.h"

namespace store {

class DatabaseJet final : public StoreBackend {
public:
    // lockWait: how long an operation waits for another process's lock on the file.
    explicit DatabaseJet(const LockWait& lockWait = {}) : m_lockWait(lockWait) {}

    void CreateFile(const std::string& fileName) override;
    void CreateTables(const std::string& fileName) override;
    void InitTables(const std::string& fileName, const acars::ReferenceTables& tables) override;
    void LoadTables(const std::string& fileName, acars::ReferenceTables& tables) override;
    std::optional<std::string> InsertMessage(const std::string& fileName, const PlaneRow& row) override;
    std::string ReadHistory(const std::string& fileName, const std::string& address,
                            const std::string& today) override;
    std::optional<std::vector<PlaneRow>> ReadHistoryRows(const std::string& fileName,
                                                         const std::string& address,
                                                         const std::string& today) override;
    void DeleteAircraft(const std::string& fileName, const std::string& address) override;
    std::optional<bool> HoldsMessage(const std::string& fileName, const PlaneRow& row) override;

    // Empty when the last operation that swallows errors succeeded.
    const std::string& lastError() const { return m_lastError; }

private:
    LockWait m_lockWait;
    std::string m_lastError;
};

} // namespace store
