#include "store/sqlite/sqlite_connection.h"

#include <sqlite3.h>
#include <thread>
#include <utility>

namespace store::sqlite {

namespace {

[[noreturn]] void throwStoreError(const std::string& fileName, std::string_view action,
                                  std::string_view reason) {
    std::string text = fileName;
    text += ": ";
    text += action;
    text += ": ";
    text += reason;
    throw StoreError(text);
}

// SQLite binds NULL for a text without an address: an empty view of nothing is still a text.
const char* textAddress(std::string_view utf8) {
    return utf8.data() != nullptr ? utf8.data() : "";
}

} // namespace

Connection::Connection(std::string fileName, OpenMode mode, std::chrono::milliseconds busyTimeout)
    : Connection(std::move(fileName), mode, LockWait{.limit = busyTimeout}) {}

Connection::Connection(std::string fileName, OpenMode mode, const LockWait& lockWait)
    : m_fileName(std::move(fileName)), m_lockWait(lockWait) {
    // No URI names and no shared cache: the name is a plain file name in the current directory.
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::CreateNew) {
        flags |= SQLITE_OPEN_CREATE;
    }
    const int rc = sqlite3_open_v2(m_fileName.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 hands out a handle even when it fails; it carries the reason.
        const std::string reason = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throwStoreError(m_fileName, "cannot open the file", reason);
    }
    // Polled in steps of our own rather than sqlite3_busy_timeout, so that a wait can be given up
    // from another thread and its caller can see that it is waiting.
    sqlite3_busy_handler(m_db, &Connection::onBusy, this);
}

int Connection::onBusy(void* connection, int attempt) {
    auto& self = *static_cast<Connection*>(connection);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) {
        self.m_busySince = now;
    }
    if (!self.m_lockWait.mayWaitMore(now - self.m_busySince)) {
        return 0;
    }
    std::this_thread::sleep_for(LockWait::kStep);
    return 1;
}

Connection::~Connection() {
    // Every Statement has been finalized by then (they live inside the connection's scope).
    sqlite3_close(m_db);
    m_lockWait.doneWaiting();
}

void Connection::execute(std::string_view sql, std::string_view action) {
    Statement statement(*this, sql, action);
    while (statement.step()) {
    }
}

void Connection::fail(std::string_view action) const {
    m_lockWait.doneWaiting();
    if ((sqlite3_errcode(m_db) & 0xFF) == SQLITE_BUSY) {
        fail(action, std::string(kLockedReason) + " (" + sqlite3_errmsg(m_db) + ")");
    }
    fail(action, sqlite3_errmsg(m_db));
}

void Connection::fail(std::string_view action, std::string_view reason) const {
    throwStoreError(m_fileName, action, reason);
}

Statement::Statement(Connection& connection, std::string_view sql, std::string_view action)
    : m_connection(connection), m_action(action) {
    if (sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &m_statement,
                           nullptr) != SQLITE_OK) {
        m_connection.fail(m_action);
    }
}

Statement::~Statement() {
    sqlite3_finalize(m_statement);
}

void Statement::bindText(int index, std::string_view utf8) {
    // SQLITE_TRANSIENT: SQLite copies the text, so the caller's buffer may go away before step().
    if (sqlite3_bind_text64(m_statement, index, textAddress(utf8), utf8.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK) {
        m_connection.fail(m_action);
    }
}

void Statement::bindTextInPlace(int index, std::string_view utf8) {
    if (sqlite3_bind_text64(m_statement, index, textAddress(utf8), utf8.size(), SQLITE_STATIC, SQLITE_UTF8) !=
        SQLITE_OK) {
        m_connection.fail(m_action);
    }
}

void Statement::bindInt64(int index, std::int64_t value) {
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) {
        m_connection.fail(m_action);
    }
}

void Statement::bindDouble(int index, double value) {
    if (sqlite3_bind_double(m_statement, index, value) != SQLITE_OK) {
        m_connection.fail(m_action);
    }
}

void Statement::bindNull(int index) {
    if (sqlite3_bind_null(m_statement, index) != SQLITE_OK) {
        m_connection.fail(m_action);
    }
}

bool Statement::step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    m_connection.fail(m_action);
}

void Statement::reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int Statement::columnCount() const {
    return sqlite3_column_count(m_statement);
}

void Statement::checkColumn(int column) const {
    if (column < 0 || column >= columnCount()) {
        m_connection.fail(m_action, "the row has no column " + std::to_string(column) + " (the table has " +
                                        std::to_string(columnCount()) + ")");
    }
}

bool Statement::columnIsInteger(int column) const {
    checkColumn(column);
    return sqlite3_column_type(m_statement, column) == SQLITE_INTEGER;
}

std::string Statement::columnText(int column) const {
    checkColumn(column);
    const auto* text = sqlite3_column_text(m_statement, column);
    if (text == nullptr) {
        return {};
    }
    // Length after the text call: the conversion may change it.
    const int length = sqlite3_column_bytes(m_statement, column);
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)};
}

std::int64_t Statement::columnInt64(int column) const {
    checkColumn(column);
    return sqlite3_column_int64(m_statement, column);
}

double Statement::columnDouble(int column) const {
    checkColumn(column);
    return sqlite3_column_double(m_statement, column);
}

bool Statement::columnIsNull(int column) const {
    checkColumn(column);
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

} // namespace store::sqlite
