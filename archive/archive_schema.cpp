// The archive's tables and indexes. Only the indexes a query needs:
//   messages_fts      words, and the tail, flight and address filters (columns of the index:
//       one index serves them all, the rows are then checked for the exact value)
//   messages_label    the label filter without a search (the key ends with the rowid, so
//       "newest first" needs no sort)
//   aircraft_last     the aircraft list by time
//   alert_hits_message  retention's check for messages kept for their hits
// Time ranges, cursors, positions and the statistics use the primary keys.
#include "archive/archive_db.h"
#include "store/store_backend.h"

#include <sqlite3.h>

namespace archive::detail {

namespace {

// "ZARC" in the header's application id: a file of ours, not some other SQLite file.
constexpr std::int64_t kApplicationId = 0x5A415243;
constexpr std::int64_t kSchemaVersion = 2;

// What a file of an earlier version lacks, by the version that added it.
constexpr const char* kVersion2[] = {
    "ALTER TABLE messages ADD COLUMN eta TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE messages ADD COLUMN gate_out TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE messages ADD COLUMN gate_in TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE messages ADD COLUMN wheels_off TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE messages ADD COLUMN wheels_on TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE messages ADD COLUMN app TEXT NOT NULL DEFAULT ''",
};

constexpr const char* kSchema[] = {
    R"(CREATE TABLE IF NOT EXISTS messages(
        id INTEGER PRIMARY KEY,
        time_ms INTEGER NOT NULL,
        station_id TEXT NOT NULL DEFAULT '',
        channel INTEGER,
        freq_hz INTEGER NOT NULL DEFAULT 0,
        level REAL,
        error INTEGER NOT NULL DEFAULT 0,
        mode TEXT NOT NULL DEFAULT '',
        label TEXT NOT NULL DEFAULT '',
        sublabel TEXT NOT NULL DEFAULT '',
        block_id TEXT NOT NULL DEFAULT '',
        ack TEXT NOT NULL DEFAULT '',
        tail TEXT NOT NULL DEFAULT '',
        address TEXT NOT NULL DEFAULT '',
        flight TEXT NOT NULL DEFAULT '',
        msgno TEXT NOT NULL DEFAULT '',
        text TEXT NOT NULL DEFAULT '',
        decoded TEXT NOT NULL DEFAULT '',
        summary TEXT NOT NULL DEFAULT '',
        origin TEXT NOT NULL DEFAULT '',
        destination TEXT NOT NULL DEFAULT '',
        eta TEXT NOT NULL DEFAULT '',
        gate_out TEXT NOT NULL DEFAULT '',
        gate_in TEXT NOT NULL DEFAULT '',
        wheels_off TEXT NOT NULL DEFAULT '',
        wheels_on TEXT NOT NULL DEFAULT '',
        app TEXT NOT NULL DEFAULT '')
    )",
    "CREATE INDEX IF NOT EXISTS messages_label ON messages(label)",
    // Letters of every script, accents folded; "-" and "." split words, as in "N842-UA".
    R"(CREATE VIRTUAL TABLE IF NOT EXISTS messages_fts USING fts5(
        text, tail, flight, address, label, origin, destination,
        content='messages', content_rowid='id', tokenize='unicode61 remove_diacritics 2'))",
    R"(CREATE TABLE IF NOT EXISTS positions(
        message_id INTEGER NOT NULL,
        seq INTEGER NOT NULL,
        time_ms INTEGER NOT NULL,
        tail TEXT NOT NULL,
        flight TEXT NOT NULL,
        latitude REAL NOT NULL,
        longitude REAL NOT NULL,
        altitude_ft INTEGER,
        PRIMARY KEY(message_id, seq)) WITHOUT ROWID)",
    R"(CREATE TABLE IF NOT EXISTS aircraft(
        key TEXT NOT NULL PRIMARY KEY,
        tail TEXT NOT NULL,
        address TEXT NOT NULL,
        last_flight TEXT NOT NULL,
        count INTEGER NOT NULL,
        first_ms INTEGER NOT NULL,
        last_ms INTEGER NOT NULL,
        latitude REAL,
        longitude REAL,
        altitude_ft INTEGER,
        position_ms INTEGER) WITHOUT ROWID)",
    "CREATE INDEX IF NOT EXISTS aircraft_last ON aircraft(last_ms)",
    R"(CREATE TABLE IF NOT EXISTS stats(
        kind INTEGER NOT NULL,
        bucket INTEGER NOT NULL,
        start_ms INTEGER NOT NULL,
        key TEXT NOT NULL,
        accepted INTEGER NOT NULL,
        rejected INTEGER NOT NULL,
        PRIMARY KEY(kind, bucket, start_ms, key)) WITHOUT ROWID)",
    R"(CREATE TABLE IF NOT EXISTS alert_terms(
        id INTEGER PRIMARY KEY,
        field TEXT NOT NULL,
        value TEXT NOT NULL,
        ignore INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS alert_hits(
        id INTEGER PRIMARY KEY,
        message_id INTEGER NOT NULL,
        time_ms INTEGER NOT NULL,
        term_id INTEGER NOT NULL,
        field TEXT NOT NULL,
        value TEXT NOT NULL))",
    "CREATE INDEX IF NOT EXISTS alert_hits_message ON alert_hits(message_id)",
    // A message that goes takes its index entries, positions and hits with it, in the same
    // transaction: the index never names a message that is not there.
    R"(CREATE TRIGGER IF NOT EXISTS messages_deleted AFTER DELETE ON messages BEGIN
        INSERT INTO messages_fts(messages_fts, rowid, text, tail, flight, address, label, origin, destination)
            VALUES('delete', old.id, old.text, old.tail, old.flight, old.address, old.label, old.origin,
                   old.destination);
        DELETE FROM positions WHERE message_id = old.id;
        DELETE FROM alert_hits WHERE message_id = old.id;
    END)",
};

std::int64_t pragmaValue(Connection& connection, const char* pragma) {
    Statement statement(connection, pragma, "read the file's header");
    return statement.step() ? statement.columnInt64(0) : 0;
}

} // namespace

void sizeWriterCache(Connection& connection, bool bigMessage) {
    connection.execute(bigMessage ? "PRAGMA cache_size=-2048" : "PRAGMA cache_size=-32768", "size the cache");
    if (!bigMessage) {
        // What the cache held of a big message goes back to the heap now, not when evicted.
        sqlite3_db_release_memory(connection.handle());
    }
}

void configureConnection(Connection& connection, bool writer) {
    if (writer) {
        Statement wal(connection, "PRAGMA journal_mode=WAL", "switch to WAL");
        if (!wal.step() || wal.columnText(0) != "wal") {
            connection.fail("switch to WAL", "the file does not take a write-ahead log");
        }
        // After a checkpoint the WAL is cut back to this size, so it does not keep its largest
        // size for ever.
        connection.execute("PRAGMA journal_size_limit=67108864", "limit the WAL");
        sizeWriterCache(connection, false);
    } else {
        connection.execute("PRAGMA cache_size=-8192", "size the cache");
        connection.execute("PRAGMA query_only=1", "open for reading");
    }
    // WAL with NORMAL: a power cut may lose the last transactions, never the file.
    connection.execute("PRAGMA synchronous=NORMAL", "set the sync mode");
    connection.execute("PRAGMA temp_store=MEMORY", "keep sorts in memory");
}

void createSchema(Connection& connection) {
    const std::int64_t application = pragmaValue(connection, "PRAGMA application_id");
    const std::int64_t version = pragmaValue(connection, "PRAGMA user_version");
    if (application == 0 && version == 0) {
        const std::int64_t tables = [&] {
            Statement count(connection, "SELECT count(*) FROM sqlite_schema", "read the schema");
            return count.step() ? count.columnInt64(0) : 0;
        }();
        if (tables != 0) {
            connection.fail("open the archive", "an SQLite file of some other program");
        }
    } else if (application != kApplicationId) {
        connection.fail("open the archive", "an SQLite file of some other program");
    } else if (version < 1 || version > kSchemaVersion) {
        connection.fail("open the archive", "an archive of version " + std::to_string(version) +
                                                 ", this program reads version " + std::to_string(kSchemaVersion));
    }
    connection.execute("BEGIN IMMEDIATE", "create the tables");
    try {
        if (version == 1) {
            for (const char* sql : kVersion2) {
                connection.execute(sql, "bring the archive to this version");
            }
        }
        for (const char* sql : kSchema) {
            connection.execute(sql, "create the tables");
        }
        connection.execute("PRAGMA application_id=" + std::to_string(kApplicationId), "mark the file");
        connection.execute("PRAGMA user_version=" + std::to_string(kSchemaVersion), "mark the file");
        connection.execute("COMMIT", "create the tables");
    } catch (...) {
        try {
            connection.execute("ROLLBACK", "create the tables");
        } catch (const store::StoreError&) {
        }
        throw;
    }
}

} // namespace archive::detail
