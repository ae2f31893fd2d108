#pragma once
// Module Database: the message store's front end. It chooses the back end from the store kind
// `DBType` (0 none, 1 SQLite ".db", 2 Jet ".mdb", any other value none), runs the open sequence at
// start-up, and passes every later request to the chosen back end. The store is never held open:
// each request opens the file and releases it again, so there is nothing to close at shut-down.
//
// Texts are the card's 8-bit text, one byte per character.

#include "acars/message_outputs.h"
#include "store/lock_wait.h"
#include "store/open_context.h"
#include "store/store_backend.h" // StoreError

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace store {

// Opens the store at start-up. For a kind with a back end: appends its tag to the main window's
// caption, appends its extension to the caller's DBName (which then holds the full file name to
// pass to every later request), and then loads the label, code and country tables from the file
// when it exists, or else creates the file, its five tables and its 706 reference rows. The
// progress window shows each step. In every case the airport index is built last.
//
// Throws StoreError (text naming the file and the reason) when the file cannot be created, filled
// or read; a new file that could not be filled is removed again. Either way the progress window is
// closed, the busy pointer restored and the airport index built before DBOpen returns or throws.
void DBOpen(std::int32_t DBType, std::string& DBName, const OpenContext& context);

// Stores one message: the nine texts in the store's column order. Never reports a failure: a
// message that cannot be stored (file missing, locked past the busy timeout) is dropped.
void DBInsert(std::int32_t DBType, const std::string& DBName, const std::string& Date,
              const std::string& Hour, const std::string& Mode, const std::string& Address,
              const std::string& Flight, const std::string& Label, const std::string& Bloc,
              const std::string& Msn, const std::string& Data);

// DBInsert with its outcome: the reason a message was dropped (file and cause), nothing when it
// was stored or when the kind has no back end. `lockWait` bounds the wait for another process's
// lock on the file.
std::optional<std::string> storeMessage(std::int32_t DBType, const std::string& DBName, const PlaneRow& row,
                                        const LockWait& lockWait = {});

// Whether the store holds a row equal to `row` in all nine texts; nullopt when it cannot tell
// (no back end, file unreadable).
std::optional<bool> storeHolds(std::int32_t DBType, const std::string& DBName, const PlaneRow& row);

// The messages of one aircraft received on the UTC day of `now`, two lines each: date, blank,
// time, ": ", flight, CR LF; text, "--", CR LF. Messages without text are left out. Empty when
// there are none, when the store cannot be read, or for a kind without a back end.
std::string DBHistory(std::int32_t DBType, const std::string& DBName, const std::string& address,
                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The rows behind DBHistory, with their labels; nullopt for a kind without a back end or a back end
// that cannot list them (DBHistory then says all there is).
std::optional<std::vector<PlaneRow>>
DBHistoryRows(std::int32_t DBType, const std::string& DBName, const std::string& address,
              std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Removes every stored message of one aircraft, whatever its date. Never reports a failure.
void DBDelete(std::int32_t DBType, const std::string& DBName, const std::string& address);

// The UTC date of `now` as the store writes it: yymmdd.
std::string storeDate(std::chrono::system_clock::time_point now);

// The store as the message logic's output: DBInsert under the acars::MessageStore interface.
//
// The message logic never hears of a message that could not be stored, but the user must: a store
// locked by another program, deleted or made read-only would otherwise lose every message without
// a word while the window goes on as if all were well. So this store keeps count, and tells its
// listener when storing starts to fail (with the reason for the first message dropped) and when
// it works again (with an empty text), once each, not for every message in between.
class DatabaseMessageStore final : public acars::MessageStore {
public:
    using StateListener = std::function<void(const std::string& failure)>;

    void DBInsert(std::int32_t DBType, const std::string& DBName, const std::string& Date,
                  const std::string& Hour, const std::string& Mode, const std::string& Address,
                  const std::string& Flight, const std::string& Label, const std::string& Bloc,
                  const std::string& Msn, const acars::SharedText& Data) override;

    void setStateListener(StateListener listener) { m_listener = std::move(listener); }
    // The last message could not be stored.
    [[nodiscard]] bool failing() const { return m_failing; }
    // Messages dropped since this store was made.
    [[nodiscard]] std::uint64_t droppedMessages() const { return m_dropped; }

private:
    StateListener m_listener;
    bool m_failing = false;
    std::uint64_t m_dropped = 0;
};

} // namespace store
