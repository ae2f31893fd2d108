#include "store/backend_choice.h"

#include "store/sqlite/database_sql.h"

#ifdef ZARVEX_STORE_JET
#include "store/jet/database_jet.h"
#endif

namespace store {

std::optional<BackendChoice> chooseBackend(std::int32_t DBType) {
    switch (DBType) {
    case kStoreSqlite:
        return BackendChoice{".db", " (SQLite DB)", std::make_unique<DatabaseSql>()};
#ifdef ZARVEX_STORE_JET
    case kStoreJet:
        return BackendChoice{".mdb", " (JET DB)", std::make_unique<DatabaseJet>()};
#endif
    default:
        return std::nullopt;
    }
}

} // namespace store
