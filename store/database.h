#pragma once
// Module Database: the message store's front end. It chooses the back end from the store kind
// `DBType` (0 none, 1 SQLite ".db", 2 Jet ".mdb", any other value none), runs the open sequence at
// start-up, and passes every later request to the chosen back end. The store is never held open:
// each request opens the file and releases it again, so there is nothing to close at shut-down.
//
// Texts are the card's 8-bit text, one byte per character.

#include "acars/message_outputs.h"
#include "store/open_context.h"
#include "store/store_backend.h" // StoreError

#include <chrono>
#include <cstdint>
#include <string>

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

// The messages of one aircraft received on the UTC day of `now`, two lines each: date, blank,
// time, ": ", flight, CR LF; text, "--", CR LF. Messages without text are left out. Empty when
// there are none, when the store cannot be read, or for a kind without a back end.
std::string DBHistory(std::int32_t DBType, const std::string& DBName, const std::string& address,
                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Removes every stored message of one aircraft, whatever its date. Never reports a failure.
void DBDelete(std::int32_t DBType, const std::string& DBName, const std::string& address);

// The UTC date of `now` as the store writes it: yymmdd.
std::string storeDate(std::chrono::system_clock::time_point now);

// The store as the message logic's output: DBInsert under the acars::MessageStore interface.
class DatabaseMessageStore final : public acars::MessageStore {
public:
    void DBInsert(std::int32_t DBType, const std::string& DBName, const std::string& Date,
                  const std::string& Hour, const std::string& Mode, const std::string& Address,
                  const std::string& Flight, const std::string& Label, const std::string& Bloc,
                  const std::string& Msn, const std::string& Data) override;
};

} // namespace store
