#pragma once
// A thin owner of the sqlite3 C library's two handles, so that every path out of a store
// operation (return or exception) finalizes its statements and closes its file. Every failure
// becomes a store::StoreError whose text names the file, what was being done, and SQLite's reason.
//
// Texts cross this layer as they are stored: UTF-8. Converting from and to the card's 8-bit text
// is the caller's business (text_encoding.h).

#include "store/lock_wait.h"
#include "store/store_backend.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace store::sqlite {

enum class OpenMode {
    CreateNew,    // make the file if it is missing (only the store's create step does this)
    ExistingOnly, // the file must already exist; a missing file is an error, never created
};

class Connection {
public:
    // busyTimeout: how long a statement waits for another process's lock on the file before it
    // fails; zero fails at once. A statement that gives up on a lock fails with a reason that
    // says so (kLockedReason).
    Connection(std::string fileName, OpenMode mode,
               std::chrono::milliseconds busyTimeout = std::chrono::milliseconds::zero());
    Connection(std::string fileName, OpenMode mode, const LockWait& lockWait);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement that returns no rows.
    void execute(std::string_view sql, std::string_view action);

    [[nodiscard]] const std::string& fileName() const { return m_fileName; }
    [[nodiscard]] sqlite3* handle() const { return m_db; }

    // Throw StoreError: "<file>: <action>: <reason>", the reason by default SQLite's message for
    // the last call on this connection.
    [[noreturn]] void fail(std::string_view action) const;
    [[noreturn]] void fail(std::string_view action, std::string_view reason) const;

private:
    static int onBusy(void* connection, int attempt);

    std::string m_fileName;
    sqlite3* m_db = nullptr;
    LockWait m_lockWait;
    std::chrono::steady_clock::time_point m_busySince;
};

class Statement {
public:
    Statement(Connection& connection, std::string_view sql, std::string_view action);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1, as in SQLite.
    void bindText(int index, std::string_view utf8);
    // The same without a copy: the text must stay where it is until the statement has stepped
    // and been reset (a bulk writer binding the fields of a record it holds).
    void bindTextInPlace(int index, std::string_view utf8);
    void bindInt64(int index, std::int64_t value);
    void bindDouble(int index, double value);
    void bindNull(int index);

    // Advances to the next result row: true when there is one, false when the statement is done.
    bool step();
    // Makes the statement ready to run again with new parameters.
    void reset();

    [[nodiscard]] int columnCount() const;
    [[nodiscard]] bool columnIsInteger(int column) const;
    // Columns are numbered from 0. A NULL reads as the empty text; a column the row does not have
    // is an error rather than a read past the row.
    [[nodiscard]] std::string columnText(int column) const;
    [[nodiscard]] std::int64_t columnInt64(int column) const;
    [[nodiscard]] double columnDouble(int column) const;
    [[nodiscard]] bool columnIsNull(int column) const;

private:
    void checkColumn(int column) const;

    Connection& m_connection;
    std::string m_action;
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace store::sqlite
