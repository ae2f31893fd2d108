#pragma once
// DatabaseJet: the message store in a Jet 4.0 database file (".mdb"), written and read by our
// own Jet engine (store/jet/engine), for systems without a Jet provider. Every operation opens
// the file, does its work and releases it; nothing is held between calls.
//
// Failures, per operation: CreateFile and CreateTables throw StoreError; InitTables skips each
// row that fails (and every row when the file cannot be opened); LoadTables falls back to the
// built-in tables on any error; InsertMessage and DeleteAircraft fail quietly; ReadHistory
// returns what it built before a failure. `lastError` keeps the text of the last failure that
// was swallowed, such as a file found torn by a crash.
//
// Address and date compare as Jet compares text in the "General" sort order: without regard to
// case, and ignoring trailing blanks.

#include "store/store_backend.h"

namespace store {

class DatabaseJet final : public StoreBackend {
public:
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

    // Empty when the last operation that swallows errors succeeded.
    const std::string& lastError() const { return m_lastError; }

private:
    std::string m_lastError;
};

} // namespace store
