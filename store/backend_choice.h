#pragma once
// Which back end a store kind (`DBType`) selects, with the file extension and the caption tag
// that go with it. The back ends are stateless: a new one is made for each request.
//
// The Jet back end joins by itself: when the tree builds the target zarvex_store_jet and that
// target publishes the definition ZARVEX_STORE_JET (with store/jet/database_jet.h declaring the
// default-constructible class store::DatabaseJet), kind 2 selects it; until then kind 2 selects
// nothing, as does every kind but 1 and 2.

#include "store/store_backend.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace store {

// Store kinds as the settings hold them (32-bit signed).
inline constexpr std::int32_t kStoreNone = 0;
inline constexpr std::int32_t kStoreSqlite = 1;
inline constexpr std::int32_t kStoreJet = 2;

struct BackendChoice {
    std::string_view extension;  // appended to the base name: ".db", ".mdb"
    std::string_view captionTag; // appended to the main window's caption: " (SQLite DB)", " (JET DB)"
    std::unique_ptr<StoreBackend> backend;
};

// Empty for kind 0, for unknown kinds and for a kind whose back end this build lacks.
std::optional<BackendChoice> chooseBackend(std::int32_t DBType);

} // namespace store
