// Retention: old messages go in bounded batches (one transaction each, a fixed number of bound
// parameters whatever the count), the full-text index is merged so that its deleted entries do
// not pile up, and the WAL is checkpointed and cut back.
#include "archive/archive_db.h"

#include "store/store_backend.h"

#include <sqlite3.h>

namespace archive::detail {

namespace {

std::int64_t cutoffId(std::int64_t nowMs, int days) {
    const std::int64_t cutoffMs = nowMs - static_cast<std::int64_t>(days) * kMsPerDay;
    return std::max<std::int64_t>(0, std::min(cutoffMs, kMaxTimeMs)) * kIdsPerMillisecond;
}

// Runs one DELETE batch in its own transaction; the number of messages it deleted.
std::int64_t deleteBatch(Connection& connection, Statement& batch, std::int64_t cutoff) {
    connection.execute("BEGIN IMMEDIATE", "prune the archive");
    try {
        batch.reset();
        batch.bindInt64(1, cutoff);
        batch.bindInt64(2, kPruneBatchRows);
        batch.step();
        const std::int64_t deleted = sqlite3_changes(connection.handle());
        connection.execute("COMMIT", "prune the archive");
        return deleted;
    } catch (...) {
        try {
            connection.execute("ROLLBACK", "prune the archive");
        } catch (const store::StoreError&) {
        }
        throw;
    }
}

} // namespace

// Messages past ArchiveDays without a hit. Primary key range; alert_hits_message for the check.
// The trigger takes their index entries and positions with them.
const char* const kPrunePlainSql =
    "DELETE FROM messages WHERE id IN (SELECT id FROM messages WHERE id < ?1 AND NOT EXISTS "
    "(SELECT 1 FROM alert_hits WHERE message_id = messages.id) ORDER BY id LIMIT ?2)";
// Every message past AlertKeepDays. Primary key range.
const char* const kPruneAllSql =
    "DELETE FROM messages WHERE id IN (SELECT id FROM messages WHERE id < ?1 ORDER BY id LIMIT ?2)";

PruneResult pruneMessages(Connection& connection, const Retention& retention, std::int64_t nowMs, int maxBatches) {
    PruneResult result;
    Statement plain(connection, kPrunePlainSql, "prune the archive");
    Statement all(connection, kPruneAllSql, "prune the archive");
    const auto run = [&](Statement& batch, std::int64_t cutoff) {
        while (result.batches < maxBatches) {
            const std::int64_t deleted = deleteBatch(connection, batch, cutoff);
            ++result.batches;
            result.messagesDeleted += deleted;
            if (deleted < kPruneBatchRows) {
                break;
            }
        }
    };
    if (retention.archiveDays > 0) {
        run(plain, cutoffId(nowMs, retention.archiveDays));
        if (retention.alertKeepDays > 0) {
            run(all, cutoffId(nowMs, std::max(retention.alertKeepDays, retention.archiveDays)));
        }
        // Index aircraft_last.
        Statement aircraft(connection, "DELETE FROM aircraft WHERE last_ms < ?1", "prune the aircraft list");
        aircraft.bindInt64(1, nowMs - static_cast<std::int64_t>(retention.archiveDays) * kMsPerDay);
        aircraft.step();
    }
    if (retention.statsDays > 0) {
        pruneStats(connection, nowMs - static_cast<std::int64_t>(retention.statsDays) * kMsPerDay);
    }
    return result;
}

bool mergeFullText(Connection& connection, bool acrossLevels) {
    // Pruned rows leave delete markers in the newest segments of the index; they go only when a
    // merge brings them together with the entries they delete, which sit in the oldest, largest
    // segment. 'merge' with a positive count does a bounded amount (pages) of the merging the
    // index does by itself as it grows; a negative count merges across levels, so that repeated
    // calls fold every segment, the largest included, into one, and the markers with the
    // entries they delete disappear. A call that changes nothing means there is nothing left.
    Statement merge(connection, "INSERT INTO messages_fts(messages_fts, rank) VALUES('merge', ?1)", "merge the index");
    for (int step = 0; step < kMergeStepsPerPass; ++step) {
        const int before = sqlite3_total_changes(connection.handle());
        merge.reset();
        merge.bindInt64(1, acrossLevels ? -kMergePagesPerStep : kMergePagesPerStep);
        merge.step();
        if (sqlite3_total_changes(connection.handle()) - before < 2) {
            return true;
        }
    }
    return false;
}

void checkpoint(Connection& connection) {
    // A reader inside a long query keeps its part of the WAL; the next checkpoint gets it.
    sqlite3_wal_checkpoint_v2(connection.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

std::int64_t countMessages(Connection& connection) {
    Statement statement(connection, "SELECT count(*) FROM messages", "count messages");
    return statement.step() ? statement.columnInt64(0) : 0;
}

} // namespace archive::detail
