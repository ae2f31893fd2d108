#pragma once
// The archive's SQL, one file per concern (schema, messages, statistics, alerts, retention), each
// query with the index it uses named beside it. Internal to the archive: the station and the web
// server see archive.h only.
//
// Tables (archive_schema.cpp):
//   messages      one row per message; id as archive.h describes (time-ordered)
//   messages_fts  FTS5, external content (messages): text, tail, flight, address, label, origin,
//                 destination
//   positions     every decoded position, keyed by message id (so a time range is a key range)
//   aircraft      one row per aircraft (tail, or address without a tail): counts, first and last
//                 seen, last flight and position; kept up to date batch by batch
//   stats         counts per minute, hour and day, per label, frequency, station, level
//   alert_terms   the alert and ignore terms
//   alert_hits    one row per hit (message, term as it was)

#include "archive/archive.h"
#include "store/sqlite/sqlite_connection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace archive::detail {

using store::sqlite::Connection;
using store::sqlite::Statement;

// Milliseconds beyond which an id would not fit in 63 bits.
inline constexpr std::int64_t kMaxTimeMs = INT64_MAX / kIdsPerMillisecond - 1;
inline constexpr std::int64_t kMsPerMinute = 60 * 1000;
inline constexpr std::int64_t kMsPerHour = 60 * kMsPerMinute;
inline constexpr std::int64_t kMsPerDay = 24 * kMsPerHour;

// --- archive_schema.cpp
// The pragmas of every connection: WAL, a busy wait, the page cache.
void configureConnection(Connection& connection, bool writer);
// The writer's page cache: its usual size, and the size while it writes a message of megabytes
// (whose pages then go on to the WAL as they are written, rather than wait in the cache beside the
// row SQLite builds of the text).
void sizeWriterCache(Connection& connection, bool bigMessage);
// Creates what is missing and checks that the file is an archive of this version; throws
// store::StoreError otherwise.
void createSchema(Connection& connection);

// --- message_sql.cpp
class MessageWriter {
public:
    explicit MessageWriter(Connection& connection);
    // Inserts the message with its FTS entry and positions; returns its id, or nullopt when the
    // archive holds it already (see archivedAlready).
    std::optional<std::int64_t> insert(const Message& message);
    // Brings the aircraft table up to date with the messages inserted since the last call.
    void flushAircraft();
    // Reads the largest id again (another writer may have written in between).
    void refreshLastId();
    // Forgets what a rolled-back transaction gathered.
    void discardPending() { m_aircraft.clear(); }

private:
    std::int64_t nextId(std::int64_t timeMs);
    bool archivedAlready(const Message& message);

    Connection& m_connection;
    Statement m_insertMessage;
    Statement m_insertFts;
    Statement m_insertPosition;
    Statement m_maxIdInSlot;
    Statement m_maxId;
    Statement m_sameMessage;
    Statement m_upsertAircraft;
    std::int64_t m_lastId = 0;
    struct AircraftUpdate {
        std::string tail;
        std::string address;
        std::string lastFlight;
        std::int64_t count = 0;
        std::int64_t firstMs = 0;
        std::int64_t lastMs = 0;
        std::optional<Position> position;
        std::int64_t positionMs = 0;
    };
    std::map<std::string, AircraftUpdate> m_aircraft;
};

// The FTS5 expression of a search: plain words become prefix phrases ("mayd" -> "mayd"*), a
// query written in FTS5 syntax (quotes, parentheses, operators, column filters, *) is taken as
// it stands.
std::string ftsExpression(std::string_view search);
// The whole MATCH expression of a query: the search and the tail, flight, address (and an
// aircraft's tail or address) as column phrases; "" without any; nullopt when a value holds no
// word at all, which nothing archived can match.
std::optional<std::string> matchExpression(const MessageQuery& query, std::string_view aircraft);

// The SQL texts, for the queries and for the plans (queryPlans).
std::string messagesSql(const MessageQuery& query, bool aircraft);
std::string positionsSql(bool tail);
extern const char* const kAircraftSql;
extern const char* const kStatsRowsSql;
extern const char* const kStatsLevelsSql;
extern const char* const kHitsSql;
extern const char* const kPrunePlainSql;
extern const char* const kPruneAllSql;

// Each API query's name and SQLite's plan for it (EXPLAIN QUERY PLAN), one step a line.
std::vector<std::pair<std::string, std::string>> queryPlans(Connection& connection);

MessagePage queryMessages(Connection& connection, const MessageQuery& query, std::string_view aircraftKey);
std::optional<StoredMessage> queryMessage(Connection& connection, std::int64_t id);
std::vector<Aircraft> queryAircraft(Connection& connection, const AircraftQuery& query);
std::vector<PositionReport> queryPositions(Connection& connection, const PositionQuery& query);

// --- stats_sql.cpp
class StatsCounter {
public:
    void countAccepted(const Message& message);
    void countRejected(std::int64_t timeMs);
    // Adds the counts gathered since the last flush to the table, inside the caller's transaction.
    void flush(Connection& connection);
    void clear() { m_counts.clear(); }

private:
    struct Counts {
        std::int64_t accepted = 0;
        std::int64_t rejected = 0;
    };
    void add(int kind, std::int64_t timeMs, const std::string& key, bool accepted);
    // kind, bucket, start, key
    std::map<std::tuple<int, int, std::int64_t, std::string>, Counts> m_counts;
};

Stats queryStats(Connection& connection, const StatsQuery& query);
// Minute rows older than the cutoff go; hour and day rows stay.
void pruneStats(Connection& connection, std::int64_t cutoffMs);

// --- alert_sql.cpp
// Matches messages against the terms: see AlertTerm.
class AlertMatcher {
public:
    void setTerms(std::vector<AlertTerm> terms);
    [[nodiscard]] const std::vector<AlertTerm>& terms() const { return m_terms; }
    // The alert terms the message matches; none when an ignore term matches it.
    [[nodiscard]] std::vector<AlertTerm> match(const Message& message) const;

private:
    std::vector<AlertTerm> m_terms;
    std::vector<std::string> m_upper; // each term's value as it is compared
    bool m_anyText = false;
};

// True when `word` occurs in `text` with no letter or digit right before or after it, ASCII
// letters compared case-insensitively; `upperText` is text in ASCII capitals.
bool containsWord(std::string_view upperText, std::string_view upperWord);
std::string asciiUpper(std::string_view text);

std::vector<AlertTerm> loadTerms(Connection& connection);
AlertTerm insertTerm(Connection& connection, const AlertTerm& term);
bool deleteTerm(Connection& connection, std::int64_t id);
std::int64_t insertHit(Connection& connection, std::int64_t messageId, std::int64_t timeMs, const AlertTerm& term);
HitPage queryHits(Connection& connection, const HitQuery& query);

// --- retention_sql.cpp
// Rows of one retention batch: a few tens of milliseconds on a quiet machine (the oldest rows'
// pages are seldom in the cache).
inline constexpr int kPruneBatchRows = 200;
// Pages (about 4 kB each) one merge step of the index writes: some tens of milliseconds.
inline constexpr int kMergePagesPerStep = 400;
// A fold starts once the messages deleted since the last one reach 1/kFoldShare of the live ones.
inline constexpr std::int64_t kFoldShare = 4;
// Steps a fold takes at most when the index's structure cannot be read.
inline constexpr int kMaxBlindFoldSteps = 2000;

// The full-text index's segments, from its structure record.
struct IndexShape {
    int segments = 0;
    std::int64_t pages = 0;
    bool topLevelMerging = false; // a merge of the largest level is under way
};
// nullopt when the record is not of a form this version reads.
std::optional<IndexShape> readIndexShape(Connection& connection);

// What one maintenance step did.
struct MaintenanceStep {
    std::int64_t deleted = 0; // messages
    bool batch = false;       // a retention batch ran
};

// A maintenance pass: retention batches, then the index's upkeep; one bounded step at a time (see
// retention_sql.cpp).
class Maintenance {
public:
    Maintenance(Connection& connection, const Retention& retention);
    // Starts a pass with the retention cutoffs of nowMs, unless one is under way.
    void start(std::int64_t nowMs);
    // A pass of the retention batches only.
    void startPruneOnly(std::int64_t nowMs);
    [[nodiscard]] bool running() const { return m_phase != Phase::Idle; }
    // Gives up the pass under way after a failed step (a fold goes on at the next pass).
    void abandon() {
        m_phase = Phase::Idle;
        m_pruneOnly = false;
    }
    // One step; liveMessages decides whether the index is due a fold.
    MaintenanceStep step(std::int64_t liveMessages);
    [[nodiscard]] std::uint64_t folds() const { return m_folds; }

private:
    enum class Phase { Idle, PrunePlain, PruneAlertKept, PruneRest, Merge };
    void mergeStep(std::int64_t liveMessages);
    void runMerge(int pages);

    Connection& m_connection;
    Retention m_retention;
    Statement m_prunePlain;
    Statement m_pruneAll;
    Statement m_pruneAircraft;
    Statement m_merge;
    Phase m_phase = Phase::Idle;
    bool m_pruneOnly = false;
    std::int64_t m_nowMs = 0;
    std::int64_t m_deletedSinceFold = 0;
    bool m_folding = false;
    int m_blindSteps = 0;
    std::uint64_t m_folds = 0;
};

// Copies the WAL into the file and truncates it, waiting for readers (the busy timeout).
void checkpoint(Connection& connection);
std::int64_t countMessages(Connection& connection);

} // namespace archive::detail
