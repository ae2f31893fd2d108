/*
 * Maps a store kind to a freshly made SQLite or Jet back end with its file extension and caption
 * tag, or to nothing for any other kind.
 */
#include "store/backend_choice.h"

#include "store/jet/database_jet.h"
#include "store/sqlite/database_sql.h"

namespace store {

std::optional<BackendChoice> chooseBackend(std::int32_t DBType, const LockWait& lockWait) {
    switch (DBType) {
    case kStoreSqlite:
        return BackendChoice{".db", " (SQLite DB)", std::make_unique<DatabaseSql>(lockWait)};
    case kStoreJet:
        return BackendChoice{".mdb", " (JET DB)", std::make_unique<DatabaseJet>(lockWait)};
    default:
        return std::nullopt;
    }
}

} // namespace store
