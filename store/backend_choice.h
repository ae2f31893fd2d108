#pragma once
// Which back end a store kind (`DBType`) selects, with the file extension and the caption tag
// that go with it. The back ends are stateless: a new one is made for each request. Kind 1
// selects SQLite, kind 2 Jet, every other kind nothing.

#include "store/lock_wait.h"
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

// Empty for kind 0 and for unknown kinds. `lockWait`: how long the back end's operations wait for
// another process's lock on the file.
std::optional<BackendChoice> chooseBackend(std::int32_t DBType, const LockWait& lockWait = {});

} // namespace store
